#pragma once
// Showing a tab's context menus: show_menu builds the menu of a target (a
// sidebar row, the selected items, the empty area of the shown folder) from
// the tab's state, and pop_up shows it 30 ms later, modal, at the pointer or
// (for a menu asked for by key) at the given point,
// then runs the chosen row's command on the tab (finder::Finder::run), unless
// the tab was closed meanwhile. The rows of a waiting submenu (Open With) are
// read on a pool thread from the moment pop_up is called; they go into the
// menu when they arrive, before or while it is shown, and nowhere once it
// closed.
//
// The rows are drawn by macos::popup_menu on a QMenu (check marks, greyed
// rows, tag dots, file icons, key labels after a tab character; alternate
// rows take the place of the row above them while Alt is held). Rows whose
// command has no runner in this build are greyed out.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "finder/menu/context_menu.h"
#include "finder/menu/menu_model.h"
#include "macos/menu.h"

namespace finder {
class Finder;
}

namespace tab_view {

// What shows the rows and answers the chosen tag; macos::popup_menu unless a
// test installs its own. An empty function restores the default. The point is
// where the menu goes; none: at the pointer.
using MenuShower =
    std::function<std::optional<std::int32_t>(const std::vector<macos::MenuItem>&, std::optional<macos::ScreenPoint>)>;
void set_menu_shower(MenuShower shower);

// The services the item menu asks; ItemServices::system() unless a test
// installs its own.
void set_item_services(std::optional<finder::menu::ItemServices> services);

// Drops trailing separators, starts reading the rows of waiting submenus,
// then 30 ms later shows the menu and runs the chosen command on `tab` when
// the tab still exists. Returns at once.
void pop_up(finder::menu::Menu menu, finder::Finder* tab, std::optional<macos::ScreenPoint> at = std::nullopt);

// The tab's state as the menus read it.
finder::menu::TabState tab_state(const finder::Finder& tab);
// The chosen terminal and editor of the settings.
finder::menu::ToolNames tool_names();
// The folder of the other pane's active tab when the tab's window is split
// and that tab shows a plain folder outside the Trash.
std::optional<std::string> other_pane_folder(const finder::Finder& tab);

// Builds the target's menu and pops it up; an empty selection shows nothing.
void show_menu(finder::Finder& tab, finder::menu::Target target, std::optional<macos::ScreenPoint> at = std::nullopt);

// Lets right presses in the item views open the menus (idempotent).
void install_menu_requests();

}  // namespace tab_view
