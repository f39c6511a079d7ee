#pragma once
// Keeps the application's windows on the screen they open on: whatever size
// or place a window asks for (its default, a restored frame, a large scale
// factor), it shows inside the available area of its screen, title bar
// included, so its title bar, menus and toolbar stay in reach.
//
// Main thread only.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace ui {

// The client rectangle of a window whose client area is `client` and whose
// frame adds `frame` around it, moved and shrunk as little as needed so that
// the frame lies inside `available`.
QRect fitted(const QRect& client, const QMargins& frame, const QRect& available);

// Fits one top-level window to the available area of the screen under its
// centre (its own screen, else the primary one): size, place, and a minimum
// size that no longer exceeds that area.
void fit_on_screen(QWidget* window);

// Fits every managed top-level window as it shows, once more when the window
// manager has framed it, and whenever it is resized while shown (popups,
// tool tips and override-redirect overlays keep their place).
void install_screen_fit();

}  // namespace ui
