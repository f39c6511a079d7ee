#pragma once
// The menu bar as data: seven menus with their exact titles, items, the
// action each item dispatches, the standard editing role of five Edit items,
// and each item's default keys (informative: the keys shown come from the key
// map, these stand in for bindings not made yet).
//
// Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace menus {

inline constexpr std::string_view kProduct = "Tolvane";

enum class Role { None, Undo, Redo, Copy, Paste, SelectAll };

struct Item {
    enum class Kind { Separator, Action, Services };
    Kind kind = Kind::Separator;
    std::string title;
    std::string action;
    Role role = Role::None;
    std::vector<std::string> keys;  // keystroke texts, e.g. "cmd-shift-n"
    std::string context;            // of those keys; "" for none
};

struct Menu {
    std::string title;
    std::vector<Item> items;
};

// The application menu, "File", "Edit", "View", "Go", "Window" and "Help".
// `trash_word` is "Trash" or "Rubbish".
std::vector<Menu> menu_bar(std::string_view trash_word);

// The key bindings made by the menu module itself: cmd-m, cmd-h, cmd-alt-h.
struct KeyRow {
    std::string keystroke, action, context;
};
std::vector<KeyRow> menu_keys();
// The two application bindings: cmd-q closes all windows, cmd-w closes a
// utility window.
std::vector<KeyRow> application_keys();

}  // namespace menus
