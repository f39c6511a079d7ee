#pragma once
// Emptying the Trash and deleting items at once.
//
// erase_trash empties every Trash folder of this user (tl_trash_folders: the
// home trash and the checked top-directory trashes of mounted file systems):
// each item of "files" is removed with fileops::remove_tree (never following a
// link, never leaving the item's device), then the .trashinfo of every item
// that is gone, and the "directorysizes" cache. Items that could not be removed
// keep their .trashinfo and their Put Back record; all other records are
// dropped. At most one error text comes back, the last.
//
// Blocking file I/O: erase_trash belongs on a background thread (the tab's
// empty_trash and start_emptying_thread put it there); delete_items runs on
// the calling thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace finder::places {

// Empties the Trash; none, or the last failure's text.
std::optional<std::string> erase_trash();

// The Trash folders erase_trash empties (tl_trash_folders). Tests install a
// list of their own so that no real volume's Trash is touched; an empty
// function restores the system's. Set it before any emptying starts.
using TrashFolders = std::function<std::vector<std::string>()>;
void set_trash_folders(TrashFolders source);
// The Trash folders of this user: the installed list, else the system's.
std::vector<std::string> trash_folders();

// Starts a detached thread that empties the Trash and writes
// "couldn't empty the Trash: {text}" to standard error on failure.
void start_emptying_thread();

// Deletes each path at once (a folder with everything in it; a link itself),
// dropping the .trashinfo of items that were in a Trash. Every path is tried;
// none, or the last failure's text.
std::optional<std::string> delete_items(const std::vector<std::string>& paths);

}  // namespace finder::places
