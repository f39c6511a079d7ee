#include "main/housekeeping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace startup {

namespace {

struct Entry {
    std::filesystem::path path;
    struct timespec mtime;
};

// The folder's entries that `take` accepts (given their lstat), newest first;
// none when the folder can't be read.
template <typename Take>
std::vector<Entry> newest_first(const std::string& folder, Take take) {
    std::vector<Entry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0 || !take(it->path(), st))
            continue;
        entries.push_back({it->path(), st.st_mtim});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.mtime.tv_sec != b.mtime.tv_sec)
            return a.mtime.tv_sec > b.mtime.tv_sec;
        return a.mtime.tv_nsec > b.mtime.tv_nsec;
    });
    return entries;
}

}  // namespace

int prune_folder(const std::string& folder, size_t keep) {
    const std::vector<Entry> entries =
        newest_first(folder, [](const std::filesystem::path&, const struct stat&) { return true; });
    std::error_code ec;
    int removed = 0;
    for (size_t i = keep; i < entries.size(); ++i)
        if (std::filesystem::remove(entries[i].path, ec))
            ++removed;
    return removed;
}

bool capture_name(std::string_view name) {
    // "Screenshot " YYYY-MM-DD " at " HH.MM.SS [" (" N ")"] ".png"
    static constexpr std::string_view kPattern = "Screenshot dddd-dd-dd at dd.dd.dd";
    if (name.size() < kPattern.size() + 4 || !name.ends_with(".png"))
        return false;
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const char p = kPattern[i], c = name[i];
        if (p == 'd' ? !(c >= '0' && c <= '9') : c != p)
            return false;
    }
    std::string_view rest = name.substr(kPattern.size(), name.size() - kPattern.size() - 4);
    if (rest.empty())
        return true;
    if (!rest.starts_with(" (") || !rest.ends_with(')') || rest.size() < 4)
        return false;
    const std::string_view number = rest.substr(2, rest.size() - 3);
    return number.front() != '0' &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int prune_captures(const std::string& folder, size_t keep, const std::set<std::string>& pinned) {
    const std::vector<Entry> entries = newest_first(folder, [](const std::filesystem::path& path, const struct stat& st) {
        return capture_name(path.filename().string()) && S_ISREG(st.st_mode);
    });
    int removed = 0;
    for (size_t i = keep; i < entries.size(); ++i) {
        if (pinned.contains(entries[i].path.lexically_normal().string()))
            continue;
        if (::unlink(entries[i].path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

DrawablesObserver::DrawablesObserver(bool lean, std::function<void(int)> apply)
    : lean_(lean), apply_(std::move(apply)) {
    apply_(lean_ ? 2 : 3);
}

void DrawablesObserver::changed(bool lean) {
    if (lean == lean_)
        return;
    lean_ = lean;
    apply_(lean_ ? 2 : 3);
}

}  // namespace startup
