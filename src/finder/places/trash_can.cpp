#include "finder/places/trash_can.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>

#include "fileops/fileops.h"
#include "finder/places.h"
#include "kestrin/log.h"
#include "kestrin/utf8.h"
#include "macos/files.h"
#include "native/tl_trash_info.h"

namespace trash {

namespace {

std::atomic<std::uint64_t>& counter() {
    static std::atomic<std::uint64_t> n{0};
    return n;
}

}  // namespace

std::uint64_t changes() {
    return counter().load(std::memory_order_acquire);
}

void count_change() {
    counter().fetch_add(1, std::memory_order_acq_rel);
}

bool contains(const std::string& path) {
    return tl_trash_contains(path.c_str()) != 0;
}

bool is_files_folder(const std::string& path) {
    if (!contains(path))
        return false;
    auto parent = finder::parent_of(path);
    return parent && finder::last_component(path) == "files" && !contains(*parent);
}

kestrin::Result<std::string> put(const std::string& path) {
    Batch batch;
    return batch.put(path);
}

std::optional<std::string> Batch::real_folder(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return std::nullopt;
    if (auto it = folders_.find(folder);
        it != folders_.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino)
        return it->second.real;
    char* canonical = ::realpath(folder.c_str(), nullptr);
    if (!canonical)
        return std::nullopt;
    Folder known{canonical, 0, 0};
    std::free(canonical);
    if (::stat(known.real.c_str(), &st) != 0)
        return std::nullopt;
    known.dev = st.st_dev;
    known.ino = st.st_ino;
    std::string real = known.real;
    if (folder.starts_with('/'))  // a relative name depends on the working folder
        folders_.insert_or_assign(folder, std::move(known));
    return real;
}

kestrin::Result<std::string> Batch::put(const std::string& path) {
    // A Trash can't hold itself: refuse the Trash folders and what holds them.
    if (!trash_folders_) {
        trash_folders_.emplace();
        if (char* list = tl_trash_folders()) {
            std::string_view rest = list;
            while (!rest.empty()) {
                size_t nl = rest.find('\n');
                trash_folders_->emplace_back(rest.substr(0, nl));
                rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
            }
            std::free(list);
        }
    }
    // The parent canonical, the item itself not followed (a link is trashed as a link).
    std::string real = path;
    auto parent = finder::parent_of(path);
    if (auto canonical = parent ? real_folder(*parent) : std::nullopt)
        real = *canonical + "/" + finder::last_component(path);
    for (const std::string& folder : *trash_folders_) {
        if (finder::at_or_below(folder, path) || finder::at_or_below(folder, real))
            return kestrin::Error(kestrin::ErrorCode::InvalidInput,
                                  "\u201c" + kestrin::utf8::lossy(finder::last_component(path)) +
                                      "\u201d can't be moved to the " + macos::trash_word() + ".");
    }
    auto moved = run_.put(path);
    count_change();
    // A Trash this batch made is refused to the items after it like the others.
    if (moved.ok()) {
        auto files = finder::parent_of(*moved);
        auto trash = files ? finder::parent_of(*files) : std::nullopt;
        if (trash && std::find(trash_folders_->begin(), trash_folders_->end(), *trash) == trash_folders_->end())
            trash_folders_->push_back(std::move(*trash));
    }
    return moved;
}

kestrin::Status move(const std::string& from, const std::string& to) {
    fileops::Progress progress;
    return move(from, to, progress);
}

kestrin::Status move(const std::string& from, const std::string& to, fileops::Progress& progress) {
    char* origin = tl_trash_origin(from.c_str());  // set only for an item directly in a Trash
    const bool has_info = origin != nullptr;
    std::free(origin);
    kestrin::Status moved = fileops::move_tracked(from, to, progress);
    if (has_info || contains(from) || contains(to))
        count_change();
    // After a partial move across devices the rest of the item is still in
    // the Trash and keeps its .trashinfo.
    if (moved.ok() && has_info) {
        if (char* err = tl_trash_forget(from.c_str())) {
            // The item is out; a stale .trashinfo only shows as a ghost entry.
            kestrin::log_line(std::string("couldn't remove the trash info of an item put back: ") + err);
            std::free(err);
        }
    }
    return moved;
}

}  // namespace trash
