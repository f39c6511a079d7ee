#include "ui/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace ui {

namespace {

// How long the window manager may take to frame a new window before the
// second fit.
constexpr int kFramedAfterMs = 150;

bool managed(const QWidget* w) {
    if (!w->isWindow() || (w->windowFlags() & Qt::X11BypassWindowManagerHint))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

QScreen* screen_of(const QWidget* w) {
    if (QScreen* s = QGuiApplication::screenAt(w->geometry().center()))
        return s;
    if (QScreen* s = w->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

class Fitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Resize) || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!managed(w))
            return false;
        if (type == QEvent::Resize) {
            // A window that grows while it shows (a taller page) stays on
            // the screen too.
            if (w->isVisible())
                QMetaObject::invokeMethod(
                    w, [window = QPointer<QWidget>(w)] { fit_on_screen(window); }, Qt::QueuedConnection);
            return false;
        }
        fit_on_screen(w);
        QTimer::singleShot(kFramedAfterMs, w, [window = QPointer<QWidget>(w)] {
            if (window && window->isVisible())
                fit_on_screen(window);
        });
        return false;
    }
};

}  // namespace

QRect fitted(const QRect& client, const QMargins& frame, const QRect& available) {
    const int max_w = std::max(1, available.width() - frame.left() - frame.right());
    const int max_h = std::max(1, available.height() - frame.top() - frame.bottom());
    const int w = std::min(client.width(), max_w), h = std::min(client.height(), max_h);
    const int frame_w = w + frame.left() + frame.right(), frame_h = h + frame.top() + frame.bottom();
    const int x = std::clamp(client.x() - frame.left(), available.left(), available.left() + available.width() - frame_w);
    const int y = std::clamp(client.y() - frame.top(), available.top(), available.top() + available.height() - frame_h);
    return QRect(x + frame.left(), y + frame.top(), w, h);
}

void fit_on_screen(QWidget* window) {
    if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen())
        return;
    QScreen* screen = screen_of(window);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize minimum = window->minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height())
        window->setMinimumSize(minimum.boundedTo(room));
    const QRect now = window->geometry();
    const QRect fit = fitted(now, frame, available);
    if (fit != now)
        window->setGeometry(fit);
}

void install_screen_fit() {
    static QPointer<Fitter> fitter;
    if (fitter || !qApp)
        return;
    fitter = new Fitter(qApp);
    qApp->installEventFilter(fitter);
}

}  // namespace ui
