#pragma once
// Windows open inside the screen they open on, at any scale factor: before a
// top-level window is first mapped (and before each later showing), its size
// is bounded by the screen's available area less the window manager's frame,
// and a window that was given a position is moved just enough that its
// frame, title bar included, lies inside that area. A window that fits keeps
// the size and place it asked for (a saved frame); one without a position is
// left for the window manager to place. Once a window is on the screen the
// window manager and the user own its place, until a screen goes away or
// shrinks: a window then left outside the screens is moved, as little as
// needed, into the screen holding most of it.
//
// Sizes are in device-independent pixels, as QWidget geometry is.
//
// Main thread only.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace ui {

// The client rectangle of a window whose client area is `client` and whose
// frame adds `frame` around it, shrunk and moved as little as needed so that
// the frame lies inside `available`.
QRect fitted(const QRect& client, const QMargins& frame, const QRect& available);

// The largest client size `window` can have with its frame on its screen.
QSize room_for(const QWidget* window);

// Fits `window` to its screen as described above. Meant for a window about
// to be shown; install_screen_fit calls it for every window.
void fit_before_show(QWidget* window);

// Places a window that has not been shown yet with its frame's top-left
// corner at `frame_origin`, as QWidget::move does for a window without a
// frame, but as a client rectangle below the frame the window manager is
// expected to add. fit_before_show reads a window's geometry as its client
// rectangle: a window moved before its first showing would otherwise come
// out lower than fitted by its title bar's height.
void move_frame(QWidget* window, const QPoint& frame_origin);

// The screen the user works on: the one holding most of the application's
// active window, else the one under the pointer, else the primary screen.
// New windows open there.
QScreen* working_screen();

// Places a window that has not been shown yet, as move_frame does, in the
// middle of the working screen's available area.
void center_frame(QWidget* window);

// Fits every managed top-level window (not menus, tool tips or drag images)
// as it is about to be shown, and again when the screens change.
void install_screen_fit();

}  // namespace ui
