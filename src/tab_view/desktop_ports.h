#pragma once
// The desktop side of the tab commands that leave the tab: opening items in
// the chosen terminal or code editor, showing an item in a window of its
// folder, showing a folder in the other pane, and adding folders to or
// removing one from the sidebar's favourites.
//
// Main thread only.

#include "finder/menu/command.h"

namespace tab_view {

// Fills those ports of `ports`; the others are left as they are.
void add_desktop_ports(finder::menu::Ports& ports);

}  // namespace tab_view
