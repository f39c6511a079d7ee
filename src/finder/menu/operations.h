#pragma once
// The file operations behind the tab's commands, as functions of their inputs
// so they run (and are tested) without a tab. The background ones return an
// Outcome: the undo record of what was done, also when a later item failed,
// and the failure's text. Nothing here replaces an item on disk: new names are
// claimed exclusively (mkdir, O_EXCL, link, rename without replace) and a name
// taken meanwhile moves on to the next free one or fails.
//
// Blocking file I/O: the *_op functions belong on the background pool; the
// rename and tag checks are short and run on the main thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "finder/menu/command.h"
#include "kestrin/result.h"
#include "listing/entry.h"

namespace fileops {
struct Progress;
}

namespace finder::menu {

// ---- background file commands ----
// "untitled folder" (or the next free name) in `folder`.
// The ops given a progress record stop with "Stopped." once its cancel flag
// is set: before they start, and before each item, leaving no hidden
// temporary item behind.
Outcome new_folder_op(const std::string& folder, fileops::Progress* progress = nullptr);
// A new folder in `folder`, then each item moved into it.
Outcome new_folder_with_op(const std::string& folder, const Paths& items, fileops::Progress* progress = nullptr);
// "{name} copy.ext" beside each item, one after the other.
Outcome duplicate_op(const Paths& items);
Outcome duplicate_op(const Paths& items, fileops::Progress& progress);
// A symbolic link "{name} alias" beside each item, pointing to it.
Outcome make_alias_op(const Paths& items, fileops::Progress* progress = nullptr);
// One zip archive of the items (archives::compress).
Outcome compress_op(const Paths& items);
Outcome compress_op(const Paths& items, fileops::Progress& progress);
// Each archive into `dest`, or beside itself without one.
Outcome extract_op(const Paths& archives, const std::optional<std::string>& dest);
Outcome extract_op(const Paths& archives, const std::optional<std::string>& dest, fileops::Progress& progress);

// ---- small helpers of the runner ----
// Whether any of the items lies in a browsed archive's copy. The copy is not
// the archive and goes with the cache cleaning: nothing is made, renamed,
// tagged, moved out or removed there, and the commands that would are greyed.
bool in_archive(const Paths& paths);
// The notice of a command that would change an archive's items anyway.
inline constexpr std::string_view archive_items_text = "Items in an archive can\u2019t be changed.";
// The paths as text (invalid UTF-8 replaced), one per line, no final line end.
std::string joined_pathnames(const Paths& paths);
// iCloud download (true) or eviction: always the platform's answer here.
std::optional<std::string> cloud_call(const std::string& path, bool download);

// ---- inline rename ----
inline constexpr std::string_view bad_name_text = "Names can't contain \u201c/\u201d or \u201c:\u201d.";
// "The name “name” is already taken. Please choose a different name."
std::string name_taken_text(const std::string& name);
// Why `name` can't be the new name of `path` in its folder (a "/" or ":",
// longer than the folder's file system allows, another item's name); none
// when it can.
std::optional<std::string> name_problem(const std::string& path, const std::string& name);
// Renames `path` to `name` in its folder without replacing anything (a
// letter-case change of the same file is allowed); the new path.
kestrin::Result<std::string> rename_item(const std::string& path, const std::string& name);
// The extension of a name by the rename rule: after the last "." that is not
// the first character; "" for a name ending in "."; none when there is no dot.
std::optional<std::string> rename_extension(const std::string& name);
// Whether renaming from `old_name` to `new_name` asks about the extension
// (the old name has one and the new one differs or drops it).
bool asks_about_extension(const std::string& old_name, const std::string& new_name);

// ---- tags ----
// The names after adding (at the end, once) or removing `tag` from `current`.
std::vector<std::string> edited_tags(const std::vector<std::string>& current, const std::string& tag, bool add);
// Adds or removes the tag on each item in order; stops at the first failure,
// which is returned (items before keep their new tags).
std::optional<std::string> tag_items(const Paths& paths, const std::string& tag, bool add);

// ---- opening ----
// What opening one file means after the safety checks.
enum class OpenHow : std::uint8_t {
    Default,   // hand it to the desktop's default application
    Ask,       // a program or desktop entry: run only after the user says so
    AsText,    // a script without the executable bit: open it as text
};
OpenHow how_to_open(const std::string& path);
// "“name” is a program. Run it?"
std::string run_question(const std::string& path);
// A server's address when its scheme is one of smb, afp, nfs, sftp, ftp,
// http and https (lower-cased), rebuilt from its host and port; none otherwise.
std::optional<std::string> safe_server_address(const std::string& address);

}  // namespace finder::menu
