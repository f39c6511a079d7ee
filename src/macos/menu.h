#pragma once
// Pop-up menus from a flat list of items (see native/tl_menu.h for how the
// list becomes a menu). Callers give each item its index in their own list of
// commands as its tag and map the answer back.
//
// Main thread only; popup_menu and PopupMenu::exec block until the menu closes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/tl_menu.h"

class QMenu;

namespace macos {

struct MenuItem {
    std::optional<std::string> title;  // none: a separator
    std::optional<std::filesystem::path> icon;
    std::vector<std::filesystem::path> share;
    std::string key;  // "" for none
    uint64_t modifiers = 0;
    int32_t tag = 0;  // negative: heads a submenu
    bool in_submenu = false;
    bool enabled = true;
    bool checked = false;
    bool alternate = false;
    uint8_t tag_color = 0;
    std::optional<std::filesystem::path> import_folder;

    static MenuItem separator() { return MenuItem{}; }
};

// The layer's records for `items`, with the strings they point into. A title
// holding a NUL byte becomes "" (an empty item, not a separator); an icon or
// import folder holding one becomes null; a key holding one becomes "".
class MenuRecords {
public:
    explicit MenuRecords(const std::vector<MenuItem>& items);
    const std::vector<tl_menu_item>& records() const { return records_; }

private:
    std::vector<std::unique_ptr<std::string>> strings_;
    std::vector<tl_menu_item> records_;
};

// A point on the screen, in the desktop's global coordinates.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Shows the menu at `at` (its top-left corner), else at the pointer; the
// chosen tag, or none when dismissed.
std::optional<int32_t> popup_menu(const std::vector<MenuItem>& items, std::optional<ScreenPoint> at = std::nullopt);

// A pop-up menu whose submenus may get their rows while it is open (from
// events the open menu's loop runs).
class PopupMenu {
public:
    explicit PopupMenu(const std::vector<MenuItem>& items);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Shows the menu at `at` (its top-left corner), else at the pointer, and
    // waits; the chosen tag, or none when dismissed.
    std::optional<int32_t> exec(std::optional<ScreenPoint> at = std::nullopt);
    // Puts `rows` in place of the rows of the submenu headed by the row
    // tagged `header`; no rows hide the submenu.
    void fill(int32_t header, const std::vector<MenuItem>& rows);
    // Puts `items` in place of every row of the menu.
    void refill(const std::vector<MenuItem>& items);

private:
    std::unique_ptr<QMenu> menu_;
};

}  // namespace macos
