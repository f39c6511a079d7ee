#pragma once
// The model of Get Info windows: which windows open for a set of items and
// where, the single-item facts (locked, created, default application,
// permissions, comment), the size line, the background load (extra facts and
// sizes, abandoned through a stop flag), and the name and comment edits.
//
// Model code (std + QtCore). The load runs on a background thread; everything
// else on the main thread. The window itself draws from this state.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrin/result.h"
#include "listing/entry.h"

namespace info {

// One Get Info window per entry below this count, one window for all from it.
inline constexpr size_t kOneWindowFrom = 6;
// Window size and cascade.
inline constexpr int kWindowWidth = 320;
inline constexpr int kWindowHeight = 640;
inline constexpr int kCascadeOrigin = 120;
inline constexpr int kCascadeStep = 30;
inline constexpr int kCascadeCount = 6;

// The lists of entries to open one window each for.
std::vector<std::vector<listing::Entry>> window_lists(const std::vector<listing::Entry>& entries);
// "Inspector", "<name> Info" or "<n> items Info".
std::string window_title(const std::vector<listing::Entry>& entries, bool inspector);
// Top-left corner of a new window when `open_windows` windows are open.
int window_origin(size_t open_windows);

// "Read & Write", "Read only", "Write only" or "No Access".
const char* access_text(bool read, bool write);

// The three rows (owner, group, everyone) of a status's ids and mode. The
// owner is marked " (Me)" only when it is `me`.
std::vector<std::pair<std::string, std::string>> permission_rows(unsigned uid, unsigned gid, unsigned mode,
                                                                 unsigned me);

// What Get Info shows of one item, read with a handful of system calls.
struct Facts {
    bool locked = false;
    bool extension_hidden = false;
    std::optional<std::uint64_t> created;    // birth time; none when unknown or before 1970
    std::optional<std::string> default_app;  // desktop entry file; none for folders and until the load read it
    std::vector<std::pair<std::string, std::string>> permissions;
    std::string name;
    std::string comment;
};
// Everything but the default application, which reads every desktop entry
// and so comes with the background load.
Facts single_item_facts(const listing::Entry& entry);

// "999 bytes", "Zero bytes", or "1,234,567 bytes (1.2 MB)".
std::string bytes_text(std::uint64_t bytes);

// The size line: one file's bytes (with ", <n> on disk" when a file of at
// least 1 MiB uses less than 90 % of it), else "Calculating size…" until the
// total is known, then "<bytes> for <n> items". `blocks` is the file's
// 512-byte block count, none when its status can't be read.
std::string size_text(const std::vector<listing::Entry>& entries,
                      const std::optional<std::pair<std::uint64_t, std::uint64_t>>& size,
                      std::optional<std::uint64_t> blocks);
// The same, reading the single file's block count itself.
std::string size_text(const std::vector<listing::Entry>& entries,
                      const std::optional<std::pair<std::uint64_t, std::uint64_t>>& size);

// Bytes of everything below a folder that is not a folder, and the number of
// items below it (folders included), without following links and skipping
// what can't be read. Checks `stop` before each folder and returns the sums
// so far once it is set.
std::pair<std::uint64_t, std::uint64_t> folder_total(const std::string& folder, const std::atomic<bool>& stop);

// The background load: extra facts and the default application (when
// `default_app` is given) for one item, and the total size when there are
// several items or one folder.
struct Loaded {
    std::vector<std::pair<std::string, std::string>> more_info;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> size;
    std::optional<std::string> default_app;
};
// The desktop entry file of the application that opens a file by default.
using DefaultApp = std::function<std::optional<std::string>(const std::string& path)>;
using MoreInfo = std::function<std::vector<std::pair<std::string, std::string>>(const std::string& path)>;
// The index's (bytes, items) of a folder when it knows it.
using IndexedSize = std::function<std::optional<std::pair<std::uint64_t, std::uint64_t>>(const std::string& folder)>;
Loaded load(const std::vector<std::string>& paths, bool measure, const std::atomic<bool>& stop,
            const MoreInfo& more_info, const IndexedSize& indexed = {}, const DefaultApp& default_app = {});

// Renames the single item to `text` (trimmed). None when nothing was to be
// done; else the renamed entry, or the message to show ("That name can't be
// used here." for "/" or ":" or a name already taken, the too-long notice of
// fileops::name_too_long for a name longer than the folder's file system
// takes, else the system's text).
// An item that appears at the new name in between is never replaced.
struct RenameResult {
    std::optional<listing::Entry> entry;  // set after a rename
    std::optional<std::string> message;   // set on failure
};
RenameResult rename_item(const listing::Entry& entry, const std::string& text);

// Writes the comment ("" removes it); none or the message to show.
std::optional<std::string> commit_comment(const std::string& path, const std::string& text);

// Fresh entries for the paths still there, in order.
std::vector<listing::Entry> reload(const std::vector<listing::Entry>& entries);

}  // namespace info
