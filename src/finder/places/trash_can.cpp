#include "finder/places/trash_can.h"

#include <cstdlib>

#include "fileops/fileops.h"
#include "kestrin/log.h"
#include "macos/files.h"
#include "native/tl_trash_info.h"

namespace trash {

bool contains(const std::string& path) {
    return tl_trash_contains(path.c_str()) != 0;
}

kestrin::Result<std::string> put(const std::string& path) {
    return macos::trash(path);
}

kestrin::Status move(const std::string& from, const std::string& to) {
    char* origin = tl_trash_origin(from.c_str());  // set only for an item directly in a Trash
    const bool has_info = origin != nullptr;
    std::free(origin);
    fileops::Progress progress;
    kestrin::Status moved = fileops::move_tracked(from, to, progress);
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
