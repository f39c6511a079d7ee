#pragma once
// Activating a window that was only just shown. The window manager maps it a
// moment later (a busy machine, much later), and Qt holds an activation asked
// for an unmapped window until the map: by then the user may have gone to
// another window, which must keep the focus.
//
// Main thread only. Two short X11 connections per new window (one when asked,
// one when mapped).

class QWidget;

namespace ui {

// Raises and activates `window`, a top-level window just shown. Until it is
// mapped the request waits; once mapped it is activated only if the window
// manager didn't do that itself and the focus didn't move to another
// application's window since the request (it stayed put, or was ours when
// asked: the user was working here). A window already mapped, or minimized
// (unmapped until brought back), is activated at once. Asking again before
// the map changes nothing.
void activate_new_window(QWidget* window);

}  // namespace ui
