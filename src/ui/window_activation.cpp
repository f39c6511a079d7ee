#include "ui/window_activation.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdint>

#include "native/tl_windows.h"

namespace ui {

namespace {

// The active window (0: none) and whether it is one of ours.
struct ActiveWindow {
    uint32_t window = 0;
    bool ours = false;
};

ActiveWindow focus_now() {
    int ours = 0;
    const uint32_t window = tl_active_window(&ours);
    return {window, ours != 0};
}

// The wait of one new window for its map, a child of its QWindow.
class PendingActivation : public QObject, public QAbstractNativeEventFilter {
public:
    PendingActivation(QWindow* handle, QWidget* window, const ActiveWindow& before)
        : QObject(handle),
          window_(window),
          id_(static_cast<uint32_t>(handle->winId())),
          before_(before.window),
          before_was_ours_(before.ours) {
        handle->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PendingActivation() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    // The server's events reach this filter as they are read, before Qt hands
    // the expose they cause to the window: a FocusIn read in the same batch
    // as the map (the window manager activated the window, and the user may
    // have left it since) is known when the expose comes.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_FOCUS_IN)
            return false;
        const auto* in = static_cast<const xcb_focus_in_event_t*>(message);
        if (in->event == id_ && in->detail != XCB_NOTIFY_DETAIL_POINTER)
            focused_ = true;
        return false;
    }

protected:
    // Decides as the window is first exposed, before it is painted (a first
    // paint can take a while, and the user goes on meanwhile).
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_)
            return false;
        if (event->type() == QEvent::FocusIn)
            finish();
        else if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            decide();
        return false;
    }

private:
    // Another application's window keeps the focus when the user went there:
    // it isn't the one active when asked (unless ours was: closing our panel
    // hands the focus on), or it took the focus from this window.
    void decide() {
        if (window_ && window_->isVisible() && !window_->isActiveWindow()) {
            const ActiveWindow now = focus_now();
            if (now.window == 0 || now.ours || (!focused_ && (before_was_ours_ || now.window == before_))) {
                window_->raise();
                window_->activateWindow();
            }
        }
        finish();
    }
    void finish() {
        done_ = true;
        deleteLater();
    }

    QPointer<QWidget> window_;
    uint32_t id_ = 0;
    uint32_t before_ = 0;
    bool before_was_ours_ = false;
    bool focused_ = false;
    bool done_ = false;
};

// Activates `window` now when it is mapped or minimized, else once it is
// mapped; `before` is taken when asked (once per window).
template <typename Before>
void activate_when_mapped(QWidget* window, Before before) {
    QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed() || window->isMinimized()) {
        window->raise();
        window->activateWindow();
        return;
    }
    if (!handle->findChild<PendingActivation*>(QString(), Qt::FindDirectChildrenOnly))
        new PendingActivation(handle, window, before());
}

}  // namespace

void activate_new_window(QWidget* window) {
    if (window)
        activate_when_mapped(window, focus_now);
}

void show_new_window(QWidget* window) {
    if (!window)
        return;
    // Taken before the window can be mapped.
    const ActiveWindow before = focus_now();
    window->show();
    activate_when_mapped(window, [&] { return before; });
}

}  // namespace ui
