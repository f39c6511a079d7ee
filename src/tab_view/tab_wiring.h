#pragma once
// The tab's command handlers for everything besides cursor movement: going
// places, opening and revealing, view modes and layout switches, the file
// commands run through finder::Finder::run, Undo/Redo, Escape and Enter.
// Each runs in the bubble phase on the tab's root and holds the tab weakly.
// "Focused" handlers act only while the root itself has the keyboard focus
// (not the search field or a rename field); commands that make or paste
// items act only while a plain folder is shown (no place, no search).
//
// Main thread only. The handlers live as long as `root`.

#include <functional>

class QWidget;

namespace finder {
class Finder;
}

namespace tab_view {

void install_tab_wiring(QWidget* root, finder::Finder* tab);

// What the tab's Quick Open command calls with its window and tab; unset
// leaves the command without a handler (its menu item greyed).
using QuickOpenPort = std::function<void(QWidget* window, finder::Finder* tab)>;
void set_quick_open(QuickOpenPort port);

}  // namespace tab_view
