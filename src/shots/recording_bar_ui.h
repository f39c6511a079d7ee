#pragma once
// The bar that shows a running screen recording where no tray shows the
// status item: a red dot, the time recorded and a Stop button, in a small
// window above other windows that never takes the keyboard. It sits at the
// top of the screen, outside the recorded area where the screen leaves room
// (a whole-screen recording shows it, as it would the menu-bar clock).
//
// Main thread; needs a QApplication.
//
//   shots::recording_bar::show(QRect(40, 30, 320, 240));  // after a start
//   shots::recording_bar::hide();                         // once it ended

#include <QRect>

class QWidget;

namespace shots::recording_bar {

// Shows the bar for a recording of `recorded` (logical screen coordinates);
// it follows the recorder's time until the recording ends.
void show(const QRect& recorded);
void hide();
// Puts the keyboard on the bar (the key that reaches the corner's cards,
// when none shows): Return or Space stops the recording, Escape gives the
// keyboard back. False without a bar.
bool focus();
// The bar while it shows; null otherwise.
QWidget* shown();

// Where a bar of `size` goes on a screen of `screen` beside `recorded`: top
// centre, 8 from the edge, unless that covers the recorded area; then just
// below the area, or just above it; top centre when neither fits.
QRect place(const QRect& screen, const QRect& recorded, QSize size);

}  // namespace shots::recording_bar
