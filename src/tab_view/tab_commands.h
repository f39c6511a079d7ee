#pragma once
// The file commands of a tab's root: handlers for the tab actions that build
// a finder::menu::Command and run it (New Folder, New Folder with Selection,
// Duplicate, Rename, Move to Trash, Copy, Copy as Pathname, Paste, Move Item
// Here, Open, Show Original, Tidy Up, the view modes, hidden files, Undo and
// Redo) and the desktop side of the command ports (clipboard, default
// applications, the question before running a program).
//
// Main thread only. The handlers live as long as `root`.

class QWidget;

namespace finder {
class Finder;
}

namespace tab_view {

void install_tab_commands(QWidget* root, finder::Finder* tab);

}  // namespace tab_view
