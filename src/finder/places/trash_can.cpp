#include "finder/places/trash_can.h"

#include <stdlib.h>

#include <atomic>
#include <cstdlib>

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
    // A Trash can't hold itself: refuse the Trash folders and what holds them.
    if (char* list = tl_trash_folders()) {
        std::string folders(list);
        std::free(list);
        // The parent canonical, the item itself not followed (a link is trashed as a link).
        std::string real = path;
        auto parent = finder::parent_of(path);
        if (char* canonical = parent ? ::realpath(parent->c_str(), nullptr) : nullptr) {
            real = std::string(canonical) + "/" + finder::last_component(path);
            std::free(canonical);
        }
        size_t start = 0;
        while (start <= folders.size()) {
            size_t nl = folders.find('\n', start);
            std::string folder = folders.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            if (finder::at_or_below(folder, path) || finder::at_or_below(folder, real))
                return kestrin::Error(kestrin::ErrorCode::InvalidInput,
                                      "\u201c" + kestrin::utf8::lossy(finder::last_component(path)) +
                                          "\u201d can't be moved to the " + macos::trash_word() + ".");
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
    }
    auto moved = macos::trash(path);
    count_change();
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
