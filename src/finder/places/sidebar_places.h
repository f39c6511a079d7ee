#pragma once
// The places of a tab's sidebar, as data: the Favorites rows (built-in places,
// the favourite folders of the settings, the Trash), the Locations rows (the
// root file system, the user's mounted volumes, Network) and the seven tag
// rows, grouped into titled sections; plus the favourite-list edits the rows
// make (reordering, adding folders) and the current-place rule.
//
// Linux sources: the built-in favourites are the home folder and the XDG user
// folders of user-dirs.dirs (localised names kept); volumes are the mounts of
// /proc/self/mountinfo under /media, /media/$USER, /run/media/$USER and /mnt,
// plus network file systems, ejectable when the platform layer says so. Every
// outside input comes through `Environment`, so tests feed their own files.
//
// Costs: building the rows reads nothing but the environment (no status
// queries); Environment::current() reads two small files and asks the
// platform layer once per volume. Main thread for the settings edits; the
// rest is pure and runs on any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finder/places.h"
#include "settings/settings.h"

namespace finder::places {

// One sidebar row. `favorite` is the row's index in favorite_list(), present
// exactly for rows made from that list. `name` is bytes (shown with invalid
// UTF-8 replaced); `icon` a symbol name; a non-zero `tag_color` draws a dot.
struct Place {
    std::optional<std::size_t> favorite;
    Loc loc;
    std::string name;
    std::string icon;
    bool ejectable = false;
    std::uint8_t tag_color = 0;
};

// One line of mountinfo: the mount point and source with escapes undone.
struct Mount {
    std::string point;
    std::string fstype;
    std::string source;
    bool operator==(const Mount&) const = default;
};

// The mounts of a mountinfo text, in its order; malformed lines are skipped.
std::vector<Mount> parse_mountinfo(std::string_view text);

// The folders of a user-dirs.dirs text by key ("DESKTOP", "DOWNLOAD", ...):
// "$HOME/x" and absolute values are taken, other lines skipped. A folder the
// user turned off stands as the home folder itself.
std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home);

// What the places are built from.
struct Environment {
    std::string home;                              // HOME, or "/" when unset
    std::string user;                              // USER, may be empty
    std::map<std::string, std::string> user_dirs;  // parse_user_dirs of the user's file
    std::vector<Mount> mounts;                     // parse_mountinfo of /proc/self/mountinfo
    std::string root_name;                         // the name of the "/" row
    // Whether the volume mounted at a point can be ejected.
    std::function<bool(const Mount&)> ejectable;
    // The GVfs FUSE root and the mount folders under it (servers connected
    // through GVfs; gvfs.h).
    std::string gvfs_root;
    std::vector<std::string> gvfs_mounts;
    // Whether computers on the network can be found and opened here (the
    // Network place's service runs); the Network row shows only then.
    bool network = true;
    // Whether a folder exists (symbolic links followed); by default the disk's answer.
    std::function<bool(const std::string&)> folder_exists = is_folder_on_disk;

    static bool is_folder_on_disk(const std::string& path);

    // The running system's (user-dirs.dirs from XDG_CONFIG_HOME or
    // ~/.config; the platform layer's ejectable flag).
    static Environment current();
};

// The user folder of a key: the user-dirs.dirs value, else home + `fallback`
// (the xdg-user-dirs default).
std::string user_dir(const Environment& env, const std::string& key, std::string_view fallback);

// The favourite list: the settings' `favorites` when present, else the
// built-in list (the desktop, downloads and documents folders that are not
// turned off and exist, then the home folder), all without names.
std::vector<settings::Favorite> favorite_list(const settings::Settings& s, const Environment& env);

// Rows of the Favorites section: Recents, the favourite list, the Trash.
std::vector<Place> favorites(const settings::Settings& s, const Environment& env);
// Rows of the Locations section: the root file system, the user's volumes,
// the servers mounted through GVfs (ejectable; the external disks switch),
// the cloud storage mounted through GVfs (ejectable; the cloud storage
// switch), Network (where the environment can browse it).
std::vector<Place> locations(const settings::Settings& s, const Environment& env);
// The seven tag rows: Red, Orange, Yellow, Green, Blue, Purple, Gray.
std::vector<Place> tag_places();

// The mounts shown as volumes, one per mount point (the last mount on a
// point is the one in effect), in mountinfo order: those right under /media,
// /media/USER, /run/media/USER and /mnt, and network file systems elsewhere
// unless they hold the home folder (such a home is no volume to eject).
std::vector<Mount> user_volumes(const std::vector<Mount>& mounts, const std::string& user, const std::string& home);

// A titled group of rows; `word` names the rows' element ids ("favorite",
// "icloud", "location", "tag").
struct Section {
    std::string title;
    std::string word;
    std::vector<Place> rows;
};
// The sidebar's sections in order: "Favorites", "Locations" (always, even
// when empty) and, while the `tags` switch is on, "Tags".
std::vector<Section> sections(const settings::Settings& s, const Environment& env);

// Whether two locations are the same place (paths by components).
bool same_loc(const Loc& a, const Loc& b);
// Whether a row is drawn as the tab's current place: never while search
// results are shown.
bool is_current(const Place& row, const Loc& here, bool searching);

// The list after dragging favourite `from` onto favourite `to`: the entry is
// taken out and put at `to` of the shortened list. None when an index is out
// of range or the two are equal (nothing changes).
std::optional<std::vector<settings::Favorite>> moved(std::vector<settings::Favorite> list, std::size_t from,
                                                     std::size_t to);
// The list with each path appended that it does not hold yet (by components).
std::vector<settings::Favorite> with_added(std::vector<settings::Favorite> list, const std::vector<std::string>& paths);
// The paths that are folders (symbolic links followed), in their order.
std::vector<std::string> folders_among(const std::vector<std::string>& paths);

// Settings edits (main thread; every tab's observer rebuilds its rows).
// Stores the moved list; nothing for a stale or equal index.
void move_favorite(std::size_t from, std::size_t to, const Environment& env);
// Stores the list with the paths added, even when none was new.
void add_to_sidebar(const std::vector<std::string>& paths, const Environment& env);

}  // namespace finder::places
