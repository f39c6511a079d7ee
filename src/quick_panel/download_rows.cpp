#include "quick_panel/download_rows.h"

#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quick_panel {
namespace {
constexpr std::size_t kLatest = 6;
}  // namespace

bool downloads_asked(std::string_view query) {
    const std::string t =
        QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())).trimmed().toLower().toStdString();
    static constexpr std::string_view kPhrases[] = {
        "my downloads",    "last download",   "new downloads",   "last downloads",   "latest download",
        "newest download", "recent download", "last downloaded", "latest downloads", "recent downloads"};
    return std::find(std::begin(kPhrases), std::end(kPhrases), t) != std::end(kPhrases);
}

std::vector<std::string> latest_in(const std::string& folder) {
    struct Found {
        std::string path;
        std::int64_t sec;
        std::int64_t nsec;
    };
    std::vector<Found> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.empty() || name.front() == '.' || name.ends_with(".download") || name.ends_with(".crdownload") ||
            name.ends_with(".part"))
            continue;
        struct stat st {};
        // The item itself, never what a link points to.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        found.push_back({folder + "/" + std::string(name), st.st_ctim.tv_sec, st.st_ctim.tv_nsec});
    }
    ::closedir(dir);
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.sec != b.sec)
            return a.sec > b.sec;
        if (a.nsec != b.nsec)
            return a.nsec > b.nsec;
        return a.path < b.path;
    });
    std::vector<std::string> out;
    for (auto& f : found) {
        if (out.size() >= kLatest)
            break;
        out.push_back(std::move(f.path));
    }
    return out;
}

std::string download_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
}

}  // namespace quick_panel
