#pragma once
// What the launcher view shows for a row, as values: its one-line title, the
// footer's Enter label and second key, the symbols of the ⌘K list, the right
// label of a row, the ghost completion of the query, and the details of a
// clip's preview.
//
// Pure functions over the panel's rows; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quick_panel/act.h"
#include "quick_panel/item.h"

namespace quick_panel {

// The row's one-line title.
std::string title(const Item& item);
// A clip's title: the first non-blank line of a text (trimmed, at most 200
// characters), a link as is, "{} Files" or the one file's name, or an image's
// date ("3 Jan, 14:05:09" from a "Screenshot …" name) or size.
std::string clip_title(const clips::Clip& clip);

// What the footer needs to know beyond the row.
struct FooterFacts {
    const Items* items = nullptr;
    std::size_t selected = 0;
    std::optional<std::size_t> actions_at;
    std::optional<std::size_t> confirming;
    const std::vector<Action>* actions = nullptr;  // the selected row's ⌘K list
    std::optional<std::string> front_app;
    bool paste_on_return = true;
    bool is_package_folder = false;  // the selected File row is a package
};
struct Footer {
    std::string enter;                                             // empty: no Enter label
    std::optional<std::pair<std::string, std::string>> secondary;  // label, key text
    bool operator==(const Footer&) const = default;
};
Footer footer(const FooterFacts& facts);

// The Enter label of a row alone (the table of the footer).
std::string enter_label(const Item& item, const FooterFacts& facts);

// The symbol a row draws on its tinted tile, with the tile's 0xRRGGBB tint:
// answers, hint rows, waiting rows, cards and commands with a symbol icon.
// None for rows drawn from a file's icon, a clip, an emoji or a repository.
struct Tile {
    std::string_view symbol;
    std::uint32_t tint = 0;
    bool operator==(const Tile&) const = default;
};
std::optional<Tile> tile(const Item& item);

// The symbol of a ⌘K entry, and whether it is drawn in red.
std::string_view action_symbol(Act act);
bool destructive(Act act);

// The label at a row's right.
std::string right_label(const Item& item, bool is_package_folder);

// The ghost completion for the selected row (normal mode only, no ⌘K list,
// no composition): the preset hint when set, else the rest of the selected
// application's or command's title, or of a file's path when the query starts
// with "/" or "~" (folders end in "/").
struct GhostFacts {
    uint8_t mode = 0;
    bool actions_open = false;
    bool composing = false;
    std::string_view query;
    std::optional<std::string> hint;
    const Items* items = nullptr;
    std::size_t selected = 0;
    std::string_view home;
    bool is_package_folder = false;  // the selected File row is a package
};
std::optional<std::string> ghost(const GhostFacts& facts);
// The candidate's characters after the query's, when the candidate starts
// with the query ignoring case; none when nothing is left.
std::optional<std::string> rest_of(std::string_view candidate, std::string_view query);

// The preview's details of a clip: (label, value) in order. `ago` is the
// clip's age as text; `taken` names the time row "Taken" (screenshots).
std::vector<std::pair<std::string, std::string>> clip_details(const clips::Clip& clip, const std::string& ago,
                                                              bool taken);

}  // namespace quick_panel
