#include "main/housekeeping.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace startup {

int prune_folder(const std::string& folder, size_t keep) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return 0;
    struct Entry {
        std::filesystem::path path;
        struct timespec mtime;
    };
    std::vector<Entry> entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        entries.push_back({it->path(), st.st_mtim});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.mtime.tv_sec != b.mtime.tv_sec)
            return a.mtime.tv_sec > b.mtime.tv_sec;
        return a.mtime.tv_nsec > b.mtime.tv_nsec;
    });
    int removed = 0;
    for (size_t i = keep; i < entries.size(); ++i)
        if (std::filesystem::remove(entries[i].path, ec))
            ++removed;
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
