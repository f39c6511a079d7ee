// Folder sizes: from the index where it can answer, else (and for the rows
// the tab watches itself) by walking the folder on disk, one folder at a
// time; stale sizes re-read a second later.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "finder/finder.h"
#include "kestrin/fs.h"

namespace finder {

std::pair<std::uint64_t, std::uint64_t> folder_size(const std::string& dir, const std::atomic<bool>& stop) {
    std::uint64_t bytes = 0, count = 0;
    std::vector<std::string> work{dir};
    while (!work.empty()) {
        if (stop.load(std::memory_order_acquire))
            break;
        std::string current = std::move(work.back());
        work.pop_back();
        int fd = ::open(current.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            continue;
        }
        while (dirent* ent = ::readdir(d)) {
            std::string_view name = ent->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(d), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            ++count;
            std::string child = current == "/" ? "/" + std::string(name) : current + "/" + std::string(name);
            if (S_ISDIR(st.st_mode))
                work.push_back(std::move(child));
            else
                bytes += static_cast<std::uint64_t>(st.st_size);
        }
        ::closedir(d);
    }
    return {bytes, count};
}

namespace {

// The names directly in a folder that don't start with ".", up to `limit`.
std::uint64_t count_names(const std::string& dir, std::uint64_t limit) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return 0;
    }
    std::uint64_t count = 0;
    while (dirent* ent = ::readdir(d)) {
        if (ent->d_name[0] == '.')
            continue;
        if (++count >= limit)
            break;
    }
    ::closedir(d);
    return count;
}

}  // namespace

void Finder::count_items() {
    watch_rows();
    // Folders no longer shown are counted again when they are.
    const std::vector<std::string> shown = shown_folders();
    const std::unordered_set<std::string> showing(shown.begin(), shown.end());
    std::erase_if(item_counts, [&](const auto& kv) { return !showing.count(kv.first); });
    std::vector<std::string> list;
    for (const auto& dir : shown)
        if (!item_counts.count(dir))
            list.push_back(dir);
    if (list.empty())
        return;
    ui::spawn(
        this,
        [list](const ui::StopFlag& stop) {
            std::vector<std::uint64_t> counts;
            for (const auto& dir : list) {
                if (stop.stopped())
                    break;
                counts.push_back(count_names(dir, 1'000'000));
            }
            return counts;
        },
        [this, list](std::vector<std::uint64_t> counts) {
            for (std::size_t i = 0; i < counts.size(); ++i)
                item_counts[list[i]] = counts[i];
            changed_all_items();
        })
        .detach();
}

void Finder::store_size(const std::string& dir, std::uint64_t bytes) {
    sizes[dir] = bytes;
}

namespace {

bool by_size(listing::SortKey sort, settings::GroupBy group) {
    return sort == listing::SortKey::Size || group == settings::GroupBy::Size;
}

}  // namespace

void Finder::work_out_sizes() {
    watch_rows();
    sizes_stop->store(true);
    sizes_stop = std::make_shared<std::atomic<bool>>(false);
    auto stop = sizes_stop;
    // The index may not know what came into a row the tab watches itself:
    // such rows are walked.
    const std::vector<std::string> own = row_watches();
    std::vector<std::string> list, own_rows;
    for (auto& dir : shown_folders()) {
        if (!sizes.count(dir))
            (std::binary_search(own.begin(), own.end(), dir) ? own_rows : list).push_back(std::move(dir));
    }
    auto port = search;
    ui::spawn(
        this,
        [list, port](const ui::StopFlag&) {
            std::vector<std::optional<std::uint64_t>> answers;
            if (!list.empty() && port)
                answers = port->folder_sizes(list);
            answers.resize(list.size());
            return answers;
        },
        [this, list, own_rows = std::move(own_rows), stop](std::vector<std::optional<std::uint64_t>> answers) {
            std::vector<std::string> walk = own_rows;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (answers[i])
                    store_size(list[i], *answers[i]);
                else
                    walk.push_back(list[i]);
            }
            if (by_size(sort, group))
                refresh_rows();
            else
                changed_all_items();
            if (!stop->load())
                walk_sizes(std::move(walk), stop);
        })
        .detach();
}

void Finder::walk_sizes(std::vector<std::string> list, std::shared_ptr<std::atomic<bool>> stop) {
    if (list.empty() || stop->load())
        return;
    std::string dir = list.front();
    list.erase(list.begin());
    ui::spawn(
        this, [dir, stop](const ui::StopFlag&) { return folder_size(dir, *stop).first; },
        [this, dir, stop, list = std::move(list)](std::uint64_t bytes) mutable {
            if (stop->load())
                return;
            store_size(dir, bytes);
            if (by_size(sort, group)) {
                refresh_rows();
            } else {
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (items[i].path == dir)
                        Q_EMIT items_changed(static_cast<int>(i), static_cast<int>(i));
                }
            }
            walk_sizes(std::move(list), stop);
        })
        .detach();
}

void Finder::update_sizes(const std::vector<std::string>& dirs) {
    bool start = stale_sizes.empty();
    stale_sizes.insert(dirs.begin(), dirs.end());
    if (!start)
        return;
    ui::after(this, std::chrono::milliseconds(1000), [this] {
        // The index may not know a row the tab watches itself: such rows are
        // walked again, as are those the index can't answer for.
        const std::vector<std::string> own = row_watches();
        std::vector<std::string> list, walk;
        for (const auto& dir : stale_sizes)
            (search && !std::binary_search(own.begin(), own.end(), dir) ? list : walk).push_back(dir);
        stale_sizes.clear();
        walk_sizes(std::move(walk), sizes_stop);
        if (list.empty())
            return;
        auto port = search;
        size_update_task_ = ui::spawn(
            this, [list, port](const ui::StopFlag&) { return port->folder_sizes(list); },
            [this, list](std::vector<std::optional<std::uint64_t>> answers) {
                bool any = false;
                std::vector<std::string> walk;
                for (std::size_t i = 0; i < list.size(); ++i) {
                    if (i >= answers.size() || !answers[i]) {
                        walk.push_back(list[i]);
                        continue;
                    }
                    auto it = sizes.find(list[i]);
                    if (it != sizes.end() && it->second == *answers[i])
                        continue;
                    store_size(list[i], *answers[i]);
                    any = true;
                }
                walk_sizes(std::move(walk), sizes_stop);
                if (!any)
                    return;
                if (by_size(sort, group))
                    refresh_rows();
                else
                    changed_all_items();
            });
    });
}

}  // namespace finder
