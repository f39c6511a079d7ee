#pragma once
// Archives: which names are archives, unpacking them with libarchive in this
// process, extracting one archive as one tidy item, and the cache of unpacked
// archives that lets a tab browse an archive like a folder.
//
// Unpacking never trusts the archive: entries are checked one by one before
// anything is written (no absolute names, no "..", no devices, FIFOs or
// sockets, hard links only to earlier entries of the same run, nothing written
// through a symbolic link the archive made) and the run stops once the
// expanded bytes or the entry count pass their caps. Every removal goes
// through fileops::remove_tree, which never follows a symbolic link.
//
// unpack, extract and open_for_browsing block on disk I/O for as long as the
// archive takes: call them on the background executor only. stem and the
// cache key are pure; of takes one short lock and may read one small file.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/result.h"

namespace archives {

// Texts the user sees.
inline constexpr std::string_view not_an_archive_text = "That isn't an archive Tolvane can open.";
inline constexpr std::string_view too_big_text = "That archive is too big to look inside: Extract it instead.";

// The name of `path` without its archive suffix (".tar.gz", ".zip", ... tested
// case-insensitively in a fixed order), or none when the last component is no
// plain name, has no known suffix, or is only a suffix (".zip"). Invalid UTF-8
// in the name becomes U+FFFD.
std::optional<std::string> stem(std::string_view path);

// Caps on one unpacking run, checked while the data is written.
struct Limits {
    std::uint64_t max_bytes = 0;    // expanded bytes of all entries together
    std::uint64_t max_entries = 0;  // entries read, skipped ones included
    bool by_free_space = false;     // max_bytes is the room left on the destination
    // Asked before each entry and each block of data; true stops the run
    // with "Stopped.".
    std::function<bool()> stopped;
};

// The default caps for an archive of `archive_size` bytes unpacked into
// `dest`: the smaller of 20 GiB and 50 times the archive size (but at least
// 64 MiB), and never more than the free space of dest less a margin (64 MiB,
// or a sixteenth of the free space when that is less); 200,000 entries.
// Passing the free-space cap fails with "there isn't enough free space for it".
Limits default_limits(std::uint64_t archive_size, const std::string& dest);

// Unpacks `archive` into the folder `dest`, creating it and its missing
// parents (0777 less the umask). What was written before a failure stays.
// Errors: "“name” couldn't be unpacked: why" (or "“name” couldn't be
// unpacked." when there is no why), or a system error.
kestrin::Status unpack(const std::string& archive, const std::string& dest);
kestrin::Status unpack(const std::string& archive, const std::string& dest, const Limits& limits);

// Extracts `archive` into the folder `dest` as one item: the archive's only
// item under its own name, or a folder named after the archive's stem that
// holds several items; free names are taken when a name is in use ("Docs 2").
// Works in a hidden folder of its own inside dest, which is gone when this
// returns; the result is moved into place without replacing anything.
// Returns the path of the new item.
kestrin::Result<std::string> extract(const std::string& archive, const std::string& dest);
kestrin::Result<std::string> extract(const std::string& archive, const std::string& dest, const Limits& limits);

// What the Extract command did with a list of archives: the items made, in
// archive order, and the error that stopped it, if one did. Archives before
// the failing one stay extracted, so a caller can still record and select them.
struct Extracted {
    std::vector<std::string> made;
    std::optional<kestrin::Error> error;
};

// Extracts each archive in order into `dest`, or beside itself when there is
// no dest ("no enclosing folder" for an archive without one); stops at the
// first failure, or with "Stopped." once `stopped` (when given) says so: the
// archive being extracted then leaves nothing behind.
Extracted extract_each(const std::vector<std::string>& archives, const std::optional<std::string>& dest,
                       const std::function<bool()>& stopped = {});

// ---- The cache of browsed archives ----
//
// Layout, directly in the cache folder, for an archive with key K:
//   K          folder: the unpacked contents a tab browses
//   K.source   file: the archive's path, its bytes exactly, no line end
//   K.partial  folder: only while unpacking, or after a failed unpacking

// Archives bigger than this are not unpacked for browsing (exactly this is fine).
inline constexpr std::uint64_t browse_size_limit = std::uint64_t{2} << 30;
// A cached copy whose K.source is older than this is removed by clean_cache.
inline constexpr std::int64_t cache_lifetime_seconds = 86'400;

// The 64-bit FNV-1a hash of `bytes`.
std::uint64_t fnv1a64(std::string_view bytes);

// The 64-bit FNV-1a hash of "path|size|mtime" (path as text with invalid
// UTF-8 replaced, mtime in whole seconds, 0 before 1970), as 16 lower-case
// hex digits.
std::string cache_key(std::string_view archive_path, std::uint64_t size, std::int64_t mtime_seconds);

// Where the cache would be now: "Archives" in the data folder when
// TOLVANE_SETTINGS is set, else $XDG_CACHE_HOME/tolvane/Archives (with
// $HOME/.cache standing in for an unset or relative XDG_CACHE_HOME).
std::string cache_location();
// The cache folder, fixed at the first call for the life of the process:
// cache_location(), created 0700 and made canonical. Any thread.
const std::string& cache();

// The background step of browsing `archive`: unpacks it once into the cache
// (K.partial, then renamed to K), writes K.source, records K -> archive and
// returns K's path; an unchanged archive whose K and K.source exist is reused
// and its K.source rewritten. Two calls for one key never run at once.
kestrin::Result<std::string> open_for_browsing(const std::string& archive);
kestrin::Result<std::string> open_for_browsing(const std::string& cache_folder, const std::string& archive);

// An unpacked archive: the archive's path and the root folder (cache/K) of its copy.
struct Source {
    std::string archive;
    std::string root;
    bool operator==(const Source&) const = default;
};

// The archive whose unpacked copy holds `path` (the root itself included), or
// none when `path` is not inside the cache. Looks in the process-wide map of
// sources first, then reads K.source (without following a symbolic link) and
// remembers the answer. Any thread.
std::optional<Source> of(const std::string& path);
std::optional<Source> of(const std::string& cache_folder, const std::string& path);

// Whether `path` is the cache folder or lies inside it, whether or not the
// copy it names still exists. Any thread.
bool in_cache(const std::string& path);
bool in_cache(const std::string& cache_folder, const std::string& path);

// Records root -> archive in the process-wide map (replacing an older entry).
void remember_source(const std::string& root, const std::string& archive);

// The start-up cleaning: removes every K.partial and every pair K, K.source
// whose K.source was last changed more than a day before `now`. Future or
// unreadable times keep the pair; other entries are left alone; errors are
// ignored. Never follows a symbolic link. Skips a key another thread is
// unpacking.
void clean_cache();
void clean_cache(const std::string& cache_folder, std::time_t now);

}  // namespace archives
