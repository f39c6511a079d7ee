#pragma once
// Moving items to the Trash from a tab, and putting them back, as functions
// of their inputs so they run without a tab; finder::Finder::trash and
// finder::Finder::put_back apply the results (records, undo, cursor, reload).
//
// Trash goes item by item and stops at the first failure (or when stopped);
// what moved before stays moved and is reported like a whole batch. Put Back goes on after a
// failure and never replaces an item found at the original place. Blocking
// file I/O on the calling thread (the tab's, or a job's for big batches).

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileops/fileops.h"
#include "finder/places/trash_records.h"
#include "kestrin/result.h"
#include "listing/entry.h"

namespace finder::trash_cmd {

using Trasher = std::function<kestrin::Result<std::string>(const std::string&)>;
using Mover = std::function<kestrin::Status(const std::string& from, const std::string& to)>;

struct Trashed {
    std::vector<places::TrashedPair> moved;  // (source as given, path in the Trash), in input order
    std::optional<std::string> error;        // the first failure's text; the rest was not tried
};

// Trashes the paths in order with `put` (trash::put by default). With a
// progress record: `total` is set to the number of paths, `done` counts the
// items moved, and a raised cancel flag stops before the next item with the
// "Stopped." error.
Trashed trash_items(const std::vector<std::string>& paths, const Trasher& put = {},
                    fileops::Progress* progress = nullptr);

// The item that gets the cursor after `gone` left the shown `entries`:
// none when no shown entry was trashed (the pending selection stays); else
// the entry after the last trashed one that was not trashed, or the nearest
// such entry before it, or an empty path list when every entry went.
std::optional<std::vector<std::string>> next_selection(const std::vector<listing::Entry>& entries,
                                                       const std::vector<std::string>& gone);

struct PutBack {
    std::vector<std::pair<std::string, std::string>> moved;  // (path in the Trash, original path)
    std::optional<std::string> notice;                       // the last failure's text
};

// Puts each trashed path back where `records` (or its .trashinfo) says it
// came from, making missing parent folders first; `move` never replaces
// anything (trash::move by default, which also drops the .trashinfo). An item
// of a volume's Trash whose recorded place lies outside that volume (a ".."
// in its relative path, or a link on the way) stays where it is. With a
// progress record: `total` is set to the number of paths, `done` counts the
// items tried, and a raised cancel flag stops before the next item with the
// "Stopped." notice.
PutBack put_back_items(const std::vector<std::string>& paths, const places::Records& records, const Mover& move = {},
                       fileops::Progress* progress = nullptr);

// "Tolvane doesn't know where “name” came from (it was trashed elsewhere)."
std::string unknown_origin_text(const std::string& path);
// "“name” can't be put back: the place recorded for it lies outside its volume."
std::string outside_volume_text(const std::string& path);

}  // namespace finder::trash_cmd
