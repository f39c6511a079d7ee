#include "ui/screen_fit.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The frame a window manager typically draws (title bar above, thin borders),
// in device pixels: the guess until one of our windows has been framed.
const QMargins kTypicalFrame(6, 32, 6, 6);

bool managed(const QWidget* w) {
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
    case Qt::SplashScreen:
        return true;
    default:
        return false;
    }
}

bool framed(const QWidget* w) {
    return !(w->windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)) &&
           w->windowType() != Qt::SplashScreen;
}

QScreen* screen_of(const QWidget* w) {
    if (w->testAttribute(Qt::WA_Moved))
        if (QScreen* s = QGuiApplication::screenAt(w->geometry().center()))
            return s;
    if (QScreen* s = w->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

// The frame the window manager puts around `w`: what it put around another
// of our windows already on the screen, else the typical one.
QMargins frame_of(const QWidget* w, const QScreen* screen) {
    if (!framed(w))
        return {};
    static QMargins learned;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == w || !other->isVisible() || !managed(other) || !framed(other) || !other->windowHandle())
            continue;
        const QMargins m = other->windowHandle()->frameMargins();
        if (!m.isNull()) {
            learned = m;
            break;
        }
    }
    if (!learned.isNull())
        return learned;
    const qreal ratio = std::max<qreal>(1.0, screen->devicePixelRatio());
    auto dip = [ratio](int px) { return static_cast<int>(std::ceil(px / ratio)); };
    return {dip(kTypicalFrame.left()), dip(kTypicalFrame.top()), dip(kTypicalFrame.right()),
            dip(kTypicalFrame.bottom())};
}

QSize room(const QRect& available, const QMargins& frame) {
    return {std::max(1, available.width() - frame.left() - frame.right()),
            std::max(1, available.height() - frame.top() - frame.bottom())};
}

// The screen holding most of `frame`, else the one nearest to its centre.
QScreen* screen_for(const QRect& frame) {
    QScreen* best = nullptr;
    qint64 best_area = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->geometry().intersected(frame);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > best_area)
            best = s, best_area = area;
    }
    if (best)
        return best;
    const QPoint c = frame.center();
    qint64 best_distance = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qint64 dx = std::max({g.left() - c.x(), 0, c.x() - g.right()});
        const qint64 dy = std::max({g.top() - c.y(), 0, c.y() - g.bottom()});
        if (!best || dx * dx + dy * dy < best_distance)
            best = s, best_distance = dx * dx + dy * dy;
    }
    return best;
}

// A shown window whose frame no longer lies inside a screen (its screen went
// away or shrank) is moved, and shrunk if need be, into the screen holding
// most of it.
void bring_back(QWidget* window) {
    if (!window->isVisible() || !managed(window) || window->isMinimized() || window->isMaximized() ||
        window->isFullScreen())
        return;
    const QRect frame = window->frameGeometry();
    QScreen* screen = screen_for(frame);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (available.contains(frame))
        return;
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QRect fit = fitted(client, margins, available);
    if (fit != client)
        window->setGeometry(fit);
}

void bring_all_back() {
    for (QWidget* w : QApplication::topLevelWidgets())
        bring_back(w);
}

class Fitter : public QObject {
public:
    explicit Fitter(QObject* parent) : QObject(parent) {
        // The signals come while Qt is still taking the change in: the
        // windows are looked at once it is done.
        auto later = [this] { QTimer::singleShot(0, this, bring_all_back); };
        auto watch = [this, later](QScreen* s) { connect(s, &QScreen::geometryChanged, this, later); };
        for (QScreen* s : QGuiApplication::screens())
            watch(s);
        connect(qApp, &QGuiApplication::screenAdded, this, watch);
        connect(qApp, &QGuiApplication::screenRemoved, this, later);
    }

protected:
    // A window's Show event comes before it is mapped; a spontaneous one
    // (the window system showing it again) comes after.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && managed(w))
                fit_before_show(w);
        }
        return false;
    }
};

}  // namespace

QRect fitted(const QRect& client, const QMargins& frame, const QRect& available) {
    const QSize most = room(available, frame);
    const int w = std::min(client.width(), most.width()), h = std::min(client.height(), most.height());
    const int frame_w = w + frame.left() + frame.right(), frame_h = h + frame.top() + frame.bottom();
    const int x = std::clamp(client.x() - frame.left(), available.left(), available.left() + available.width() - frame_w);
    const int y = std::clamp(client.y() - frame.top(), available.top(), available.top() + available.height() - frame_h);
    return {x + frame.left(), y + frame.top(), w, h};
}

QSize room_for(const QWidget* window) {
    const QWidget* top = window ? window->window() : nullptr;
    QScreen* screen = top ? screen_of(top) : QGuiApplication::primaryScreen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return room(screen->availableGeometry(), top ? frame_of(top, screen) : QMargins());
}

void fit_before_show(QWidget* window) {
    if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen() || window->isMinimized())
        return;
    QScreen* screen = screen_of(window);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = frame_of(window, screen);
    const QSize most = room(available, frame);
    // A layout's minimum larger than the screen would keep the window larger.
    const QSize minimum = window->minimumSize();
    if (minimum.width() > most.width() || minimum.height() > most.height())
        window->setMinimumSize(minimum.boundedTo(most));
    const QRect now = window->geometry();
    if (window->testAttribute(Qt::WA_Moved)) {
        const QRect fit = fitted(now, frame, available);
        if (fit != now)
            window->setGeometry(fit);
    } else if (now.width() > most.width() || now.height() > most.height()) {
        // No place asked for: the window manager places it.
        window->resize(now.size().boundedTo(most));
    }
}

void move_frame(QWidget* window, const QPoint& frame_origin) {
    QScreen* screen = QGuiApplication::screenAt(frame_origin);
    if (!screen)
        screen = screen_of(window);
    const QMargins frame = screen ? frame_of(window, screen) : QMargins();
    window->setGeometry(QRect(frame_origin + QPoint(frame.left(), frame.top()), window->size()));
}

QScreen* working_screen() {
    if (const QWidget* active = QApplication::activeWindow())
        if (QScreen* screen = screen_for(active->frameGeometry()))
            return screen;
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

void center_frame(QWidget* window) {
    if (QScreen* screen = working_screen())
        move_frame(window, screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
}

void install_screen_fit() {
    static QPointer<Fitter> fitter;
    if (fitter || !qApp)
        return;
    fitter = new Fitter(qApp);
    qApp->installEventFilter(fitter);
}

}  // namespace ui
