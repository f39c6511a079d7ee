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
// mapped the request waits; once mapped it is activated unless another
// application's window has the focus that the user chose meanwhile: one that
// wasn't active when asked (while none of ours was), or one that took the
// focus from this window after the window manager gave it. A window already
// mapped, or minimized (unmapped until brought back), is activated at once.
// Asking again before the map changes nothing.
void activate_new_window(QWidget* window);
// Shows `window`, a new top-level window, and activates it as above, going
// by the focus before it was shown (the window manager can map it before
// activate_new_window is reached).
void show_new_window(QWidget* window);

}  // namespace ui
