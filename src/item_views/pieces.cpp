#include "item_views/pieces.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "listing/format.h"

namespace item_views {

std::optional<Badge> git_badge(std::uint8_t status) {
    struct Row {
        std::uint8_t bit;
        char letter;  // 0: no badge
        unsigned rgb;
    };
    static constexpr Row kRows[] = {
        {0x80, '!', 0xFF453A}, {0x20, 'U', 0x30D158}, {0x40, 0, 0},          {0x01, 'M', 0xFF9F0A},
        {0x04, 'A', 0x30D158}, {0x08, 'R', 0x0A84FF}, {0x10, 'D', 0xFF453A}, {0x02, 'S', 0x30D158},
    };
    for (const Row& row : kRows) {
        if (!(status & row.bit))
            continue;
        if (!row.letter)
            return std::nullopt;
        return Badge{row.letter, style::hex(row.rgb)};
    }
    return std::nullopt;
}

namespace {

std::string_view without_trailing_slashes(std::string_view p) {
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    return p;
}

}  // namespace

std::string location(std::string_view path, std::string_view home) {
    path = without_trailing_slashes(path);
    std::string_view folder = path;
    if (auto slash = path.rfind('/'); slash != std::string_view::npos)
        folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    home = without_trailing_slashes(home);
    if (folder == home)
        return "~";
    if (home != "/" && folder.size() > home.size() && folder.substr(0, home.size()) == home &&
        folder[home.size()] == '/')
        return "~/" + std::string(folder.substr(home.size() + 1));
    return std::string(folder);
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home || ::access(home, R_OK) != 0)
        return "/";
    return home;
}

int row_height(float text_size) {
    return std::max(static_cast<int>(std::lround(text_size)) + 7, 20);
}

std::vector<settings::ColumnWidth> fitting_columns(float area_width, const std::vector<settings::ColumnWidth>& columns,
                                                   bool location_shown) {
    float left = area_width - kNameReserve - (location_shown ? kLocationWidth : 0) - kRowPadding - kScrollReserve;
    std::vector<settings::ColumnWidth> out;
    for (const auto& c : columns) {
        if (left - c.width < 0)
            break;
        left -= c.width;
        out.push_back(c);
    }
    return out;
}

std::string column_title(settings::Column column) {
    switch (column) {
        case settings::Column::DateModified:
            return "Date Modified";
        case settings::Column::DateCreated:
            return "Date Created";
        case settings::Column::DateAdded:
            return "Date Added";
        case settings::Column::DateLastOpened:
            return "Date Last Opened";
        case settings::Column::Size:
            return "Size";
        case settings::Column::Kind:
            return "Kind";
        case settings::Column::Tags:
            return "Tags";
    }
    return {};
}

std::optional<listing::SortKey> column_sort_key(settings::Column column) {
    if (column == settings::Column::Tags)
        return std::nullopt;
    return static_cast<listing::SortKey>(static_cast<int>(column) + 1);
}

std::string cell_text(const listing::Entry& entry, settings::Column column, const listing::FolderSizes& sizes,
                      const listing::FolderSizes& item_counts) {
    switch (column) {
        case settings::Column::DateModified:
            return listing::date_label(entry.modified).str();
        case settings::Column::DateCreated:
            return listing::date_label(entry.created).str();
        case settings::Column::DateAdded:
            return entry.added > 0 ? listing::date_label(entry.added).str() : "--";
        case settings::Column::DateLastOpened:
            return entry.last_opened > 0 ? listing::date_label(entry.last_opened).str() : "--";
        case settings::Column::Size:
            if (entry.is_dir) {
                if (auto it = sizes.find(entry.path); it != sizes.end())
                    return listing::human_size(it->second);
                // No size worked out: how many items the folder holds.
                if (auto it = item_counts.find(entry.path); it != item_counts.end())
                    return it->second == 1 ? std::string("1 item") : listing::thousands(it->second) + " items";
            }
            return entry.size_label().str();
        case settings::Column::Kind:
            return entry.kind_label().str();
        case settings::Column::Tags: {
            std::string out;
            for (const auto& tag : entry.tags) {
                if (!out.empty())
                    out += ", ";
                out += tag.name.str();
            }
            return out;
        }
    }
    return {};
}

RunEdges run_edges(std::size_t index, std::size_t count, const std::function<bool(std::size_t)>& is_selected) {
    if (index >= count || !is_selected(index))
        return {};
    return RunEdges{index == 0 || !is_selected(index - 1), index + 1 >= count || !is_selected(index + 1)};
}

}  // namespace item_views
