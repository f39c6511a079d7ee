#pragma once
// The menu bar as data: seven menus with their exact titles, items, the
// action each item dispatches, the standard editing role of six Edit items,
// and each item's default keys (informative: the keys shown come from the key
// map, these stand in for bindings not made yet).
//
// Pure; any thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace menus {

inline constexpr std::string_view kProduct = "Tolvane";

enum class Role { None, Undo, Redo, Cut, Copy, Paste, SelectAll };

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

// What this computer has that some rows lead to; a row whose target is
// missing is left out rather than shown greyed.
struct Offers {
    bool updater = false;  // an updater of our own (Linux: the package manager updates)
    bool sending = false;  // a way to send files to a device nearby (AirDrop's place)
    bool network = false;  // a way to find computers on the network (Avahi)
};

// The application menu, "File", "Edit", "View", "Go", "Window" and "Help".
// `trash_word` is "Trash" or "Rubbish". The Go menu has no rows for places
// Linux doesn't have (iCloud Drive, Utilities, Library), nor AirDrop and
// Network without what they need.
std::vector<Menu> menu_bar(std::string_view trash_word, const Offers& offers = {});

// The menu bar's titles with a mnemonic marked the Qt way ("&File"): each
// title marks its first letter that no title before it marked and that
// `taken` (an Alt+letter key held by a binding) leaves free; a title with no
// such letter stays unmarked. A literal "&" is doubled.
std::vector<std::string> mnemonic_titles(const std::vector<Menu>& bar, const std::function<bool(char)>& taken);

// The rows' mnemonics within one menu (Alt+menu letter, then the row's
// letter): ui::mnemonic_letters of the rows' titles, '\0' for separators.
std::vector<char> row_mnemonics(const Menu& menu);
// The title with `letter` marked the Qt way ("&Open"): ui::with_mnemonic.
std::string marked(std::string_view title, char letter);

// The key bindings made by the menu module itself: cmd-m, cmd-h, cmd-alt-h,
// and f10, which opens the first menu of the active window's menu bar.
struct KeyRow {
    std::string keystroke, action, context;
};
std::vector<KeyRow> menu_keys();
// The two application bindings: cmd-q quits (Ctrl+Q, as in other Linux
// applications), cmd-w closes a utility window.
std::vector<KeyRow> application_keys();

}  // namespace menus
