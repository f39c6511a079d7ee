#pragma once
// Whether a widget's window is where Qt thinks it is. While the window
// manager takes a new window in, Qt's idea of its place can lag behind the X
// server's (it reads (0, 0), or the place asked for), and a point mapped to
// the screen then misses: tests wait for placed() before they point at a
// window they just showed or read its pixels.

#include <QRect>
#include <QScreen>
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
// X server has it (whose pixels Qt scales down about the screen's top left
// corner, rounding).
inline bool placed(const QWidget& w) {
    const QWidget* top = w.window();
    if (!top->windowHandle() || !top->windowHandle()->isExposed())
        return false;
    const QScreen* screen = top->screen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const QRect server = server_rect(top->winId());
    const QRect scaled(origin + (server.topLeft() - origin) / ratio, server.size() / ratio);
    return !server.isEmpty() && scaled == top->geometry();
}

}  // namespace testing_support
