#pragma once
// settings::Settings: the whole user configuration, one plain value whose
// fields are the keys of settings.json in file order. A default-constructed
// record holds every default; a copy is a deep copy (hand copies, never
// references, to background work).
//
// Reading and writing the JSON form: settings/json.h. The file, the global and
// its observers: settings/store.h and settings/global.h.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/sort_key.h"
#include "settings/enums.h"
#include "settings/shots.h"

namespace settings {

// Which sections the sidebar shows.
struct Sidebar {
    bool recents = true;
    bool airdrop = true;
    bool icloud = true;
    bool cloud_storage = true;
    bool external_disks = true;
    bool network = true;
    bool tags = true;
    bool trash = true;

    bool operator==(const Sidebar&) const = default;
};

// How one folder is shown.
struct FolderView {
    ViewKind view = ViewKind::List;
    listing::SortKey sort = listing::SortKey::Name;
    bool ascending = true;
    GroupBy group = GroupBy::None;
    float icon_size = 64;  // points
    float text_size = 13;  // points

    bool operator==(const FolderView&) const = default;
};

// One sidebar favourite; without a name the sidebar derives its label from the path.
struct Favorite {
    std::string path;  // bytes
    std::optional<std::string> name;

    bool operator==(const Favorite&) const = default;
};

// A launcher quicklink; "{query}" in `link` stands for the typed text, a
// leading "~" for the home folder.
struct Quicklink {
    std::string name;
    std::string keyword;
    std::string link;

    bool operator==(const Quicklink&) const = default;
};

// A text snippet: typing `keyword` anywhere replaces it with `text`.
struct Snippet {
    std::string name;
    std::string keyword;
    std::string text;

    bool operator==(const Snippet&) const = default;
};

// A list-view column after the name column, with its width in points.
struct ColumnWidth {
    Column column;
    float width;

    bool operator==(const ColumnWidth&) const = default;
};

std::vector<Tool> default_toolbar();
std::vector<ColumnWidth> default_columns();
std::vector<Quicklink> default_quicklinks();
std::vector<Snippet> default_snippets();

struct Settings {
    bool show_all_extensions = false;
    std::optional<std::string> new_window_folder;  // path; nothing or a non-folder means the home folder
    bool folders_on_top = true;
    bool warn_extension_change = true;
    bool warn_empty_trash = true;
    bool search_this_mac = false;
    bool typing_searches = false;
    bool calculate_sizes = false;
    Sidebar sidebar;
    std::optional<std::vector<Favorite>> favorites;  // nothing: the sidebar's built-in favourites
    std::vector<Tool> toolbar = default_toolbar();
    std::vector<ColumnWidth> columns = default_columns();
    FolderView default_view;
    std::map<std::string, FolderView> folder_views;  // keyed by folder path; look up with view_for
    bool show_sidebar = true;
    bool show_path_bar = true;
    bool show_status_bar = true;
    bool show_preview_pane = false;
    std::optional<std::array<float, 4>> window_frame;  // x, y, width, height in device pixels
    std::vector<std::string> recent_servers;
    std::vector<std::string> recent_folders;  // paths
    bool asked_full_disk_access = false;
    bool take_finder_windows = false;
    std::optional<std::string> terminal;  // desktop-file id; nothing: the first installed known terminal
    std::optional<std::string> editor;    // desktop-file id; nothing: the first installed known editor
    std::string quick_open_shortcut = "cmd-space";
    QuickOpenScreen quick_open_screen = QuickOpenScreen::Pointer;
    std::string quick_open_font = "system";
    float quick_open_text_size = 22;  // points
    bool clipboard_history = true;
    std::uint64_t clipboard_keep = 200;
    bool paste_on_return = true;
    std::optional<std::string> clipboard_shortcut;
    std::optional<std::string> emoji_shortcut;
    std::optional<std::string> selection_shortcut;
    std::map<std::string, std::string> window_shortcuts;  // placement id -> shortcut, byte order
    float window_gap = 0;                                 // points
    std::vector<Quicklink> quicklinks = default_quicklinks();
    std::vector<Snippet> snippets = default_snippets();
    bool snippet_expansion = true;
    bool onboarded = false;
    bool dual_pane = false;
    bool lean_drawing = true;
    Shots shots;

    // The view settings of `folder`: the entry of folder_views whose key is
    // the same path (compared by components, see same_path), else default_view.
    FolderView view_for(std::string_view folder) const;

    bool operator==(const Settings&) const = default;
};

// Whether two paths name the same path component by component: repeated
// separators, a trailing separator and "." components inside the path do not
// matter; letter case does; ".." is not resolved; a leading "./" and a leading
// "/" are significant.
bool same_path(std::string_view a, std::string_view b);
// One spelling of a path by the same rule: same_path(a, b) exactly when
// path_key(a) == path_key(b). "/a//b/." and "/a/b/" both give "/a/b".
std::string path_key(std::string_view path);

}  // namespace settings
