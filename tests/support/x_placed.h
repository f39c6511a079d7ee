#pragma once
// Whether a widget's window is where Qt thinks it is. While the window
// manager takes a new window in, Qt's idea of its place can lag behind the X
// server's (it reads (0, 0), or the place asked for), and a point mapped to
// the screen then misses: tests wait for placed() before they point at a
// window they just showed or read its pixels.

#include <QRect>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include "support/x_server.h"

namespace testing_support {

// The client area of the window `id` on the screen, as the X server has it;
// empty when xwininfo can't tell.
inline QRect server_rect(WId id) {
    const QString text = XServer::run("xwininfo", {"-id", QString::number(id)});
    auto value = [&](const char* key, int& out) {
        const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(key)));
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch())
            out = m.captured(1).toInt();
        return m.hasMatch();
    };
    int x = 0, y = 0, width = 0, height = 0;
    if (!value("Absolute upper-left X", x) || !value("Absolute upper-left Y", y) || !value("Width", width) ||
        !value("Height", height))
        return {};
    return QRect(x, y, width, height);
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
