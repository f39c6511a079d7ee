// Screens through Qt's screen list.

#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <algorithm>

#include "native/tl_screens.h"
#include "native/x11_connection.h"

namespace {

uint32_t id_of(const QScreen* screen) {
    return static_cast<uint32_t>(qHash(screen->name())) | 1u;
}

// Qt scales each screen about its top left corner, which keeps its place in
// the server's pixels.
QRectF in_pixels(const QScreen* screen) {
    const QRect g = screen->geometry();
    return QRectF(g.topLeft(), QSizeF(g.size()) * screen->devicePixelRatio());
}

// The screen whose frame (in pixels or in global coordinates) holds the point;
// else the one nearest to it.
const QScreen* screen_at(QPointF p, bool pixels) {
    const QScreen* best = nullptr;
    qreal best_distance = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRectF frame = pixels ? in_pixels(screen) : QRectF(screen->geometry());
        const qreal dx = std::max({frame.left() - p.x(), 0.0, p.x() - frame.right()});
        const qreal dy = std::max({frame.top() - p.y(), 0.0, p.y() - frame.bottom()});
        const qreal distance = dx * dx + dy * dy;
        if (!best || distance < best_distance)
            best = screen, best_distance = distance;
    }
    return best;
}

void convert(double* x, double* y, double* width, double* height, bool to_pixels) {
    const double cx = *x + *width / 2, cy = *y + *height / 2;
    const QScreen* screen = screen_at(QPointF(cx, cy), !to_pixels);
    if (!screen)
        return;
    const double ratio = to_pixels ? screen->devicePixelRatio() : 1.0 / screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    *x = origin.x() + (*x - origin.x()) * ratio;
    *y = origin.y() + (*y - origin.y()) * ratio;
    *width *= ratio;
    *height *= ratio;
}

}  // namespace

extern "C" {

uint32_t tl_screen_with_pointer(void) {
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? id_of(screen) : 0;
}

uint32_t tl_screen_with_front_window(void) {
    const auto frame = tl_x11::front_app_window();
    if (!frame)
        return 0;
    const QRectF window(frame->x, frame->y, frame->width, frame->height);
    const QScreen* best = nullptr;
    qreal best_area = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRectF common = window.intersected(in_pixels(screen));
        const qreal area = common.isEmpty() ? 0 : common.width() * common.height();
        if (area > best_area)
            best = screen, best_area = area;
    }
    return best ? id_of(best) : 0;
}

void tl_display_frame(uint32_t id, double* x, double* y, double* width, double* height) {
    QRect frame;
    for (const QScreen* screen : QGuiApplication::screens())
        if (id != 0 && id_of(screen) == id) {
            frame = screen->geometry();
            break;
        }
    if (x)
        *x = frame.x();
    if (y)
        *y = frame.y();
    if (width)
        *width = frame.width();
    if (height)
        *height = frame.height();
}

int32_t tl_screens(double* out, int32_t max) {
    int32_t n = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (n >= max)
            break;
        const QRect usable = screen->availableGeometry(), whole = screen->geometry();
        double* r = out + 8 * n;
        r[0] = usable.x(), r[1] = usable.y(), r[2] = usable.width(), r[3] = usable.height();
        r[4] = whole.x(), r[5] = whole.y(), r[6] = whole.width(), r[7] = whole.height();
        ++n;
    }
    return n;
}

void tl_frame_from_pixels(double* x, double* y, double* width, double* height) {
    convert(x, y, width, height, false);
}

void tl_frame_to_pixels(double* x, double* y, double* width, double* height) {
    convert(x, y, width, height, true);
}

}  // extern "C"
