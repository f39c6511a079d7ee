#pragma once
// Typed calls over the platform layer's file toolbox (native/tl_files.h):
// Trash, tags, comments, the locked flag, aliases (symbolic links), volume
// facts and the applications that open a file.
//
// Paths are bytes and stay bytes: a path that comes back (trash, alias
// target, application entry) is never re-encoded. A path or text holding a NUL
// byte is never sent; the call then answers as its comment says. Any thread;
// the application calls run child processes or read many files and belong on
// background threads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrin/result.h"

struct tl_trash_run;

namespace macos {

// One tag as stored on an item: its name and colour number (0 none, 1 gray,
// 2 green, 3 purple, 4 blue, 5 yellow, 6 red, 7 orange).
struct Tag {
    std::string name;
    std::uint8_t color = 0;

    bool operator==(const Tag&) const = default;
};

// Moves the item to the Trash; gives where it went. "bad path" for a NUL byte.
kestrin::Result<std::string> trash(const std::string& path);

// Moves items to the Trash one call at a time, as trash() does, looking the
// Trash folders and the items' folders up once for all of them. One thread
// at a time.
class TrashRun {
public:
    TrashRun();
    ~TrashRun();
    TrashRun(const TrashRun&) = delete;
    TrashRun& operator=(const TrashRun&) = delete;

    kestrin::Result<std::string> put(const std::string& path);

private:
    tl_trash_run* run_;
};

// A symbolic link's final target; the path itself when it is no link; none
// when dangling or missing (or for a NUL byte).
std::optional<std::string> resolve_alias(const std::string& path);
// Makes `alias_path` a symbolic link to `target`; none or the error text.
std::optional<std::string> make_alias(const std::string& target, const std::string& alias_path);

// The item's tags in stored order; empty when it has none or can't be read.
std::vector<Tag> tags(const std::string& path);
// Replaces the item's tags; none on success, else the error text.
std::optional<std::string> set_tags(const std::string& path, const std::vector<std::string>& names);
// Parses the platform layer's tag lines ("name\tcolour"); lines without a tab
// are skipped and an unreadable colour gives 0.
std::vector<Tag> parse_tags(const std::string& lines);

std::optional<std::string> comment(const std::string& path);
std::optional<std::string> set_comment(const std::string& path, const std::string& comment);

bool is_locked(const std::string& path);
std::optional<std::string> set_locked(const std::string& path, bool locked);

bool has_hidden_extension(const std::string& path);
std::optional<std::string> set_hidden_extension(const std::string& path, bool hidden);

// 0 not a cloud item (always, on Linux), 1 downloaded, 2 cloud only, 3
// downloading, 4 uploading.
int cloud_state(const std::string& path);

// Bit 0: a mount point; bit 1: ejectable (removable or network). 0 for a NUL byte.
int volume_flags(const std::string& path);

// The desktop entry file that opens the item by default.
std::optional<std::string> default_app(const std::string& path);
// Desktop entry files that can open it: the default first, then by name.
std::vector<std::string> apps_for(const std::string& path);
// Starts the application on the file; false when it didn't start (also for
// a NUL byte).
bool open_with(const std::string& path, const std::string& app);
std::optional<std::string> set_default_app(const std::string& path, const std::string& app);

// The saved search of a saved-search file: the query, then the scope folders.
std::optional<std::string> saved_search(const std::string& path);
std::optional<std::string> write_saved_search(const std::string& path, const std::string& query,
                                              const std::string& scope);

// Unmounts and powers off the volume mounted at the path; none or the error.
// Blocks up to 30 s: call it off the main thread.
std::optional<std::string> eject(const std::string& path);

std::optional<std::string> set_wallpaper(const std::string& path);

// "Trash", or "Rubbish" for British English; fixed for the process.
const char* trash_word();

}  // namespace macos
