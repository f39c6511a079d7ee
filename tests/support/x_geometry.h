#pragma once
// Where a window is on the screen and what the screen shows, as the X server
// has them: for windows of other processes (the real program, a peer),
// whose own idea of their place the test can't ask. Window ids are xdotool's
// (decimal); the display is the one the test's X server set.

#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

#include "support/x_server.h"

namespace testing_support {

// The client area of the window `id` on the screen; empty when xwininfo
// can't tell.
inline QRect client_rect(const QString& id) {
    const QString text = XServer::run("xwininfo", {"-id", id});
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

// The numbers of an X property as xprop prints them for these arguments
// ({"-root", "_NET_WORKAREA"}); none when it isn't set.
inline std::vector<int> property_numbers(const QStringList& xprop_args) {
    std::vector<int> out;
    const QString text = XServer::run("xprop", xprop_args).section('=', 1);
    static const QRegularExpression number("-?\\d+");
    for (auto it = number.globalMatch(text); it.hasNext();)
        out.push_back(it.next().captured().toInt());
    return out;
}

// The window `id` with the frame the window manager draws around it
// (_NET_FRAME_EXTENTS); its client area alone while it has no frame (not
// taken in yet, or a menu); empty when xwininfo can't tell.
inline QRect frame_rect(const QString& id) {
    const std::vector<int> e = property_numbers({"-id", id, "_NET_FRAME_EXTENTS"});
    const QRect client = client_rect(id);
    if (e.size() < 4 || client.isEmpty())
        return client;
    return client.adjusted(-e[0], -e[2], e[1], e[3]);
}

// The colour of the screen's pixel at `at` as "#RRGGBB" (ImageMagick's
// import); empty when it can't be read.
inline QString screen_pixel(QPoint at) {
    const QString text = XServer::run(
        "import",
        {"-window", "root", "-crop", QStringLiteral("1x1+%1+%2").arg(at.x()).arg(at.y()), "-depth", "8", "txt:-"});
    static const QRegularExpression hex("#[0-9A-Fa-f]{6}\\b");
    return hex.match(text).captured().toUpper();
}

// ImageMagick's `format` of the screen's pixels in `area`.
inline QString screen_area(const QRect& area, const char* format) {
    return XServer::run("import",
                        {"-window", "root", "-crop",
                         QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                         "+repage", "-format", format, "info:"})
        .trimmed();
}

// Whether something is drawn in `area` of the screen: its pixels aren't all
// of one colour (a name's letters, an icon).
inline bool drawn(const QRect& area) {
    bool ok = false;
    const double deviation = screen_area(area, "%[fx:standard_deviation]").toDouble(&ok);
    return ok && deviation > 0;
}

// A digest of the screen's pixels in `area`, to tell when what is drawn
// there changes; empty when they can't be read.
inline QString screen_digest(const QRect& area) {
    return screen_area(area, "%#");
}

}  // namespace testing_support
