#pragma once
// Picking a window to capture: the screens frozen as they were, dimmed, with
// the window under the pointer shown bright and outlined; a click picks it,
// Escape or a right press cancels. Windows are the window manager's clients
// in stacking order, with their decorations.
//
// Main thread only; needs a QApplication on X11.

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace shots {

// The outer frames (decorations included, X screen pixels) of the viewable
// client windows, bottom of the stack first. Empty without X11.
std::vector<QRect> window_frames();

// The topmost frame holding a point; none when no window is there.
std::optional<QRect> frame_at(const std::vector<QRect>& frames, QPoint point);

// Shows the picker over every screen: `frozen` is the whole X screen `root`
// (native pixels) as it was, `hint` the line that says what the window is
// for (also the overlays' accessible name). Answers the picked window's
// frame, or none. A pick still open is cancelled first.
void pick_window(QImage frozen, QRect root, QString hint, std::function<void(std::optional<QRect>)> done);

}  // namespace shots
