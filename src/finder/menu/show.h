#pragma once
// Showing a built Menu as a pop-up: the rows of its waiting submenus and
// rows (Menu::later) are read on pool threads from the moment show_menu is
// called and go into the menu when they arrive, before or while it is shown,
// and nowhere once it closed. The chosen row's command goes to the caller.
//
// Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "finder/menu/menu_model.h"
#include "macos/menu.h"

class QObject;

namespace finder::menu {

// What shows the rows and answers the chosen tag instead of a
// macos::PopupMenu (tests); the point is where the menu goes, none: at the pointer.
using Shower =
    std::function<std::optional<std::int32_t>(const std::vector<macos::MenuItem>&, std::optional<macos::ScreenPoint>)>;

// Drops trailing separators, starts reading the waiting rows, then `delay`
// later shows the menu (through `shower` when set) and gives `chosen` the
// chosen row's command, unless `owner` is gone by then. Returns at once; an
// empty menu shows nothing.
void show_menu(Menu menu, QObject* owner, std::optional<macos::ScreenPoint> at, std::chrono::milliseconds delay,
               Shower shower, std::function<void(const Command&)> chosen);

}  // namespace finder::menu
