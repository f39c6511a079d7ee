#pragma once
// The small pieces every item view of a file-manager tab draws: git badges,
// the Location text of a search result, the row height, the list columns that
// fit a width, the text of a list cell, and the runs of adjacent selected rows.
// Pure functions; any thread (cell_text reads the time zone for dates).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/entry.h"
#include "listing/sort.h"
#include "listing/sort_key.h"
#include "settings/enums.h"
#include "settings/settings.h"
#include "style/color.h"

namespace item_views {

// A git status badge: its letter and its colour.
struct Badge {
    char letter = 0;
    style::Hsla color;
    bool operator==(const Badge&) const = default;
};

// The badge of a status byte, by precedence: conflict "!", untracked "U",
// ignored (none), modified "M", added "A", renamed "R", deleted "D", staged
// "S". None for 0 and for ignored items.
std::optional<Badge> git_badge(std::uint8_t status);

// The Location text of a search result: "~" for an item directly in `home`,
// "~/" and the rest for one below it, else the parent folder's full path
// (invalid UTF-8 kept as given; the view shows it lossily).
std::string location(std::string_view path, std::string_view home);
// The home folder for location(): HOME, or "/" when unset or unreadable.
std::string home_folder();

// Height of every list row for a text size: max(text + 7, 20) pixels.
int row_height(float text_size);

// Space the list keeps for the name column, the row paddings and the scroll
// bar when fitting columns.
inline constexpr float kNameReserve = 180, kLocationWidth = 220, kRowPadding = 38, kScrollReserve = 24;

// The configured columns that fit a file area `area_width` wide: a prefix of
// `columns`, ended by the first that does not fit.
std::vector<settings::ColumnWidth> fitting_columns(float area_width, const std::vector<settings::ColumnWidth>& columns,
                                                   bool location_shown);

// Column titles ("Date Modified", ...) and the sort key a header click sets
// (none for Tags).
std::string column_title(settings::Column column);
std::optional<listing::SortKey> column_sort_key(settings::Column column);

// The text of a list cell; `sizes` holds computed folder sizes.
std::string cell_text(const listing::Entry& entry, settings::Column column, const listing::FolderSizes& sizes,
                      const listing::FolderSizes& item_counts = {});

// Whether a selected item starts or ends a run of adjacent selected items
// (index order); an unselected item both starts and ends one.
struct RunEdges {
    bool starts = true;
    bool ends = true;
};
RunEdges run_edges(std::size_t index, std::size_t count, const std::function<bool(std::size_t)>& is_selected);

}  // namespace item_views
