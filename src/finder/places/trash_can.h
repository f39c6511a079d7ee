#pragma once
// The freedesktop Trash as the file operations use it: putting an item in
// (tl_trash: the .trashinfo is reserved first, then the item is renamed into
// "files"), telling whether a path lies in a Trash, and taking an item out
// again so that its .trashinfo does not stay behind as a ghost entry.
//
// Taking out moves with the no-clobber primitive (fileops::move_tracked): an
// item already at the destination is never replaced. Blocking file I/O; any
// thread.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fileops/fileops.h"
#include "kestrin/result.h"
#include "macos/files.h"

namespace trash {

// True when `path` is a Trash's "files" folder or lies below it.
bool contains(const std::string& path);
// True when `path` is a Trash's "files" folder itself (not a folder in it).
bool is_files_folder(const std::string& path);

// Moves the item to the Trash of its device; gives its new path there, or an
// error whose text is shown as it is. A Trash folder and the folders that
// hold one are refused ("“x” can't be moved to the Trash.").
kestrin::Result<std::string> put(const std::string& path);

// put() for the items of one job: the Trash folders, the items' folders and
// their volumes are looked up once for the batch (a folder again when its
// name leads to another directory), not once per item. One thread at a time.
class Batch {
public:
    kestrin::Result<std::string> put(const std::string& path);

private:
    struct Folder {
        std::string real;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    std::optional<std::string> real_folder(const std::string& folder);

    std::optional<std::vector<std::string>> trash_folders_;  // read on first use
    std::unordered_map<std::string, Folder> folders_;        // canonical forms by the folder as given
    macos::TrashRun run_;
};

// Moves `from` to `to` without replacing anything at `to` (across devices by
// copying). When `from` is an item directly in a Trash, its .trashinfo is
// removed once the item has left.
kestrin::Status move(const std::string& from, const std::string& to);
kestrin::Status move(const std::string& from, const std::string& to, fileops::Progress& progress);

// How often this process has changed a Trash: put, move out of or into one,
// empty it, delete in it. A reader that kept the count knows the Trash may
// have changed when it differs. Any thread.
std::uint64_t changes();
void count_change();

}  // namespace trash
