#pragma once
// The Keyboard Shortcuts window: every global shortcut (the launcher's four,
// the eight screenshot actions, the 23 window places) with a recorder field.
// It stands in for the settings window's shortcut pages while that window
// doesn't exist. Main thread only.

class QWidget;

namespace hotkeys {

// Opens the window (one per process), or brings it forward.
QWidget* open_shortcuts_window();

}  // namespace hotkeys
