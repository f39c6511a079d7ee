#pragma once
// The cleanup categories and their rules: what the Disk Usage window offers
// to move to the Trash. Installers and old downloads from the Downloads
// folder, application caches from the cache folder, large files from the
// whole disk, and the rule that keeps system places, the Trash, container
// stores and tool folders out of every list.
//
// Dates: Linux keeps no "date added", so a download's age is its
// modification time; "last opened" comes from recently-used.xbel only, as
// this application's own reads would bump access times.
//
// All functions block on the file system; any thread. Nothing here moves or
// deletes anything.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace search {
class Search;
}

namespace cleanup {

enum class Kind : std::uint8_t { Installers = 0, OldDownloads = 1, Backups = 2, Caches = 3 };
inline constexpr Kind kKinds[] = {Kind::Installers, Kind::OldDownloads, Kind::Backups, Kind::Caches};
// "Installers", "OldDownloads", "Backups", "Caches".
std::string_view name(Kind kind);

inline constexpr std::int64_t kOld = 15'724'800;           // 182 days
inline constexpr std::uint64_t kCacheMinimum = 1'048'576;  // 1 MiB
inline constexpr std::uint64_t kLarge = 104'857'600;       // 100 MiB
inline constexpr std::uint64_t kCopyMinimum = 1'048'576;   // 1 MiB

struct Found {
    std::optional<std::int64_t> last_opened;
    std::string path;
    std::optional<std::string> device;
    std::uint64_t bytes = 0;
    std::uint64_t frees = 0;
    std::int64_t modified = 0;
    bool app_data = false;
    // The file as it was measured, so a move can tell it has changed since.
    dev_t dev = 0;
    ino_t ino = 0;
    // Its status change time in nanoseconds then (0: unknown): a write keeps
    // the inode and may keep the modification time, but always moves this.
    std::int64_t stamp = 0;
    friend bool operator==(const Found&, const Found&) = default;
};

// What the rules ask of the file-name index; built over search::Search, or
// by tests over a fixture.
struct Index {
    struct File {
        std::string path;
        std::uint64_t size = 0;
        std::uint32_t modified = 0;
    };
    // Indexed files below a folder of at least `minimum` bytes; none when no index is loaded.
    std::function<std::optional<std::vector<File>>(const std::string& folder, std::uint64_t minimum)> files_at_least;
    // A folder's size from the index; none where it can't answer.
    std::function<std::optional<std::uint64_t>(const std::string& folder)> folder_size;
    // Whether the index is still being built (a first run lists the whole
    // disk): files_at_least answers none until it is done. Unset: it never will be.
    std::function<bool()> loading;

    static Index of(std::shared_ptr<const search::Search> search);
};

// (search root, home): "/" and $HOME, or both $TOLVANE_CLEANUP_ROOT when
// $TOLVANE_SETTINGS is set too.
std::pair<std::string, std::string> roots();
// $HOME, or "/".
std::string home_folder();

// When each file of the recently-used list was last opened.
using Opened = std::map<std::string, std::int64_t, std::less<>>;
Opened recently_opened();

// The size rule: a file's length below 64 MiB, else the smaller of its
// length and its allocated blocks; a folder's size from the index or a walk.
std::uint64_t folder_bytes(const Index& index, const std::string& folder);
std::optional<Found> item(const Index& index, const std::string& path, const std::string& home);
// Hidden files and folders directly in home (a tool's dot-folder) and
// everything below them.
bool app_data(std::string_view path, std::string_view home);
// A status change time in nanoseconds, as Found::stamp keeps it.
std::int64_t stamp_of(const struct stat& st);
// The exclusion rule; `strict` (the duplicate finder) also leaves out the
// configuration, data and cache folders of home and tool folders.
bool left_out(std::string_view path, std::string_view home, bool strict);
// Whether a swap file of /proc/swaps is at `path`.
bool active_swap(std::string_view path);
// The same for the text of /proc/swaps given (its file names written with
// \ooo for blanks and backslashes).
bool active_swap(std::string_view path, std::string_view swaps);

// The extension as the rules see it: lower case, none for a leading-dot-only name.
std::optional<std::string> extension(std::string_view path);

// A category's list, largest first. `now` in Unix seconds. An old download
// or a cache that is or holds a mount point (another volume, or a bind mount
// of another folder) is never listed.
std::vector<Found> category(Kind kind, const Index& index, const std::string& home, std::int64_t now,
                            const Opened& opened);
// Files of 100 MiB or more below the search root, largest first.
std::vector<Found> large(const Index& index, const std::string& root, const Opened& opened);

}  // namespace cleanup
