#pragma once
// Listing the virtual places a tab shows instead of a folder: Recents, a tag,
// a Smart Folder, Network and the Trash (AirDrop is never listed). The tab
// (finder::Finder::show_virtual) runs `list_place` on the background pool and
// applies the newest result only.
//
// Sources on Linux:
//   Recents      recently-used.xbel ($XDG_DATA_HOME, else ~/.local/share):
//                files of the home folder opened in the last 30 days, newest
//                first, at most 500; files that are gone are left out.
//   a tag        user.xdg.tags of the indexed items under the home folder and
//                the user's volumes (hidden folders skipped), at most 2000, in
//                index order. Without an engine: nothing.
//   Smart Folder the saved query evaluated on kestrin (metadata_query.h).
//   Network      file servers announced on the local network (network.h).
//   Trash        the "files" folders of this user's Trash folders (home trash,
//                then checked top-directory trashes); a folder that is a link
//                or not owned by the user is skipped. Sorted by lower-cased name.
// Listings never fail: what can't be read only makes the list shorter.
// Blocking file I/O and index reads: background threads only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finder/places.h"
#include "listing/entry.h"

namespace kestrin::engine {
class Engine;
}

namespace finder::places {

// Caps of the listings.
inline constexpr std::size_t kPlaceLimit = 2000;
inline constexpr std::size_t kRecentsLimit = 500;
inline constexpr int kRecentDays = 30;

// One bookmark of the recently-used list: the file's path (bytes, percent
// escapes undone) and when it was last used (Unix seconds).
struct RecentFile {
    std::string path;
    std::int64_t opened = 0;
    bool operator==(const RecentFile&) const = default;
};

// The local files of a recently-used.xbel text, in document order, each path
// once with its newest time (the bookmark's visited and modified dates and
// those of its applications). Malformed XML gives what was read before it.
std::vector<RecentFile> read_recently_used(std::string_view xbel);

// $XDG_DATA_HOME/recently-used.xbel, else ~/.local/share/recently-used.xbel.
std::string recently_used_file();

// The recently-used text with `path` marked as opened at `now` (Unix
// seconds): its bookmark's visited and modified dates set, or a new bookmark
// with the file's MIME type and this application added at the end. Other
// bookmarks stay as they are. An empty text starts a new list; nullopt when
// the text isn't a list that can be read (it is left alone then).
std::optional<std::string> with_opened(std::string_view xbel, const std::string& path, const std::string& mime,
                                       std::int64_t now);

// Marks a file the user opened in recently-used.xbel, as desktop
// applications do, so that Recents and "last opened" show it, unless the
// desktop's privacy settings keep no such list. The file is replaced
// atomically; failures are ignored.
void remember_opened(const std::string& path);

// The Recents entries of a recently-used list: files (not folders) in `home`
// opened on or after the local midnight 30 days before `now`, newest first
// (stable), at most 500, each with its last-opened time.
std::vector<listing::Entry> recents(std::vector<RecentFile> files, const std::string& home, std::int64_t now);

// The items of the Trash folders (each holding "files"), sorted by name
// compared in lower case; hidden items left out.
std::vector<listing::Entry> trash_listing(const std::vector<std::string>& trash_folders);

// The indexed items under `roots` carrying the tag `name` (exact), at most
// `limit`, in index order. Asks `stopped` now and then and gives up when it
// says so.
using Stopped = std::function<bool()>;
std::vector<std::string> tagged(const kestrin::engine::Engine& engine, std::string_view name,
                                const std::vector<std::string>& roots, std::size_t limit, const Stopped& stopped = {});

// What a listing reads besides the disk.
struct ListingSources {
    std::shared_ptr<kestrin::engine::Engine> engine;  // null: search is off
    std::string home;                                 // HOME, or "/" when unset
    std::int64_t now = 0;                             // Unix seconds
};

// The entries of a place. `stopped` ends long listings early (the result is
// then dropped by the caller anyway).
std::vector<listing::Entry> list_place(const Virtual& place, const ListingSources& sources,
                                       const Stopped& stopped = {});

// The message shown when a place's list is empty ("" for AirDrop).
std::string empty_message(VirtualKind kind);

// "found in {} ms" for a duration in milliseconds, rounded to a whole number.
std::string found_note(double ms);

}  // namespace finder::places
