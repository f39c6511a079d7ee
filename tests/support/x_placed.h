#pragma once
// Whether a widget's window is where Qt thinks it is. While the window
// manager takes a new window in, Qt's idea of its place can lag behind the X
// server's (it reads (0, 0), or the place asked for), and a point mapped to
// the screen then misses: tests wait for placed() before they point at a
// window they just showed or read its pixels.

#include <QRect>
#include <QWidget>
#include <QWindow>

#include "support/x_geometry.h"

namespace testing_support {

// The client area of the window `id` on the screen, as the X server has it;
// empty when xwininfo can't tell.
inline QRect server_rect(WId id) {
    return client_rect(QString::number(id));
}

// True once `w`'s window is exposed and Qt has it at the place and size the
// X server has it.
inline bool placed(const QWidget& w) {
    const QWidget* top = w.window();
    if (!top->windowHandle() || !top->windowHandle()->isExposed())
        return false;
    return server_rect(top->winId()) == top->geometry();
}

}  // namespace testing_support
