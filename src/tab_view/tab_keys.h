#pragma once
// The keyboard of a tab's root: handlers for the tab actions that move the
// cursor and the selection (Up/Down, Left/Right, Home/End, Shift-Up/Down,
// Select All, expand and collapse all, the tag shortcuts, Quick Look) and
// the key-down listener for type-to-select and Space. Every one acts only
// while the root itself has the keyboard focus, so keys typed in the search
// or rename field never move the selection.
//
// Main thread only. The handlers live as long as `root`.

class QWidget;

namespace finder {
class Finder;
}

namespace tab_view {

void install_tab_keys(QWidget* root, finder::Finder* tab);

}  // namespace tab_view
