#pragma once
// Small value types the tab is built from: the virtual places a tab can show
// instead of a folder, a history location, a row of the list, the modal sheet
// kinds, the search filter chips (filters.h) and component-wise path tests.
// Header of plain values; places.cpp holds the few functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finder/filters.h"
#include "listing/shared_text.h"

namespace finder {

namespace places {

// A place shown instead of a folder. `arg` is the tag's name for Tag and the
// saved-search file's path for SavedSearch; empty for the others.
enum class VirtualKind : std::uint8_t { Recents = 0, Tag = 1, SavedSearch = 2, Network = 3, Trash = 4, AirDrop = 5 };

struct Virtual {
    VirtualKind kind = VirtualKind::Recents;
    std::string arg;

    bool operator==(const Virtual&) const = default;
};

}  // namespace places

// One history location: a virtual place or a folder.
struct Loc {
    std::optional<places::Virtual> place;  // none: the folder
    std::string folder;                    // the folder's path when `place` is none

    static Loc of_folder(std::string path) { return Loc{std::nullopt, std::move(path)}; }
    static Loc of_place(places::Virtual v) { return Loc{std::move(v), {}}; }
    bool is_folder() const { return !place.has_value(); }
};

// One row of a grouped list: a group header, or an item (index into items).
struct Line {
    std::optional<listing::SharedText> header;
    std::size_t item = 0;

    bool is_header() const { return header.has_value(); }
};

namespace sheets {
// The tab's modal sheet.
enum class Sheet : std::uint8_t {
    GoToFolder,
    Connect,
    ViewOptions,
    CustomizeToolbar,
    EmptyTrash,
    DeleteNow,
    ChangeExtension,
    FullDiskAccess,
    RenameItems,
};
}  // namespace sheets


// Path tests by whole components: repeated separators, a trailing separator
// and "." components make no difference; "/a/bc" does not lie below "/a/b".
bool same_path(std::string_view a, std::string_view b);
// True when `path` equals `folder` or lies below it.
bool at_or_below(std::string_view path, std::string_view folder);
// The path without its last component; none for "/" and for a bare name.
std::optional<std::string> parent_of(std::string_view path);
// The text without white space at both ends.
std::string trimmed(std::string_view text);

// The last component ("" for "/").
std::string last_component(std::string_view path);

// The folder a tab shows for `path`: made absolute with symbolic links, "."
// and ".." resolved; `path` itself when that fails.
std::string resolved_folder(const std::string& path);
// An item to select in a folder shown by its resolved path: its folder
// resolved the same way, the item itself not followed (a link is selected as
// the link).
std::optional<std::string> resolved_item(std::optional<std::string> item);

// The mount points of the user's volumes (places::user_volumes of
// /proc/self/mountinfo), sorted: the sidebar rebuilds its volume rows when
// they change.
std::vector<std::string> volume_names();

// The name shown for a folder: "File System" for "/", else its last component.
std::string display_name(std::string_view folder);

}  // namespace finder
