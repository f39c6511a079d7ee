// Screens through Qt's screen list.

#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include "native/tl_screens.h"
#include "native/x11_connection.h"

namespace {

uint32_t id_of(const QScreen* screen) {
    return static_cast<uint32_t>(qHash(screen->name())) | 1u;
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
    const QRect window(frame->x, frame->y, frame->width, frame->height);
    const QScreen* best = nullptr;
    qint64 best_area = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = window.intersected(screen->geometry());
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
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

}  // extern "C"
