#include "ui/window_activation.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdint>

#include "native/tl_windows.h"

namespace ui {

namespace {

// The wait of one new window for its map, a child of its QWindow.
class PendingActivation : public QObject {
public:
    PendingActivation(QWindow* handle, QWidget* window) : QObject(handle), window_(window) {
        int ours = 0;
        before_ = tl_active_window(&ours);
        before_was_ours_ = ours != 0;
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_)
            return false;
        if (event->type() == QEvent::FocusIn) {
            finish();  // the window manager activated it
        } else if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && !deciding_) {
            // A turn later: a FocusIn sent right after the map comes first.
            deciding_ = true;
            QTimer::singleShot(0, this, [this] { decide(); });
        }
        return false;
    }

private:
    void decide() {
        if (done_)
            return;
        if (window_ && window_->isVisible() && !window_->isActiveWindow() &&
            (before_was_ours_ || tl_focus_unmoved(before_))) {
            window_->raise();
            window_->activateWindow();
        }
        finish();
    }
    void finish() {
        done_ = true;
        deleteLater();
    }

    QPointer<QWidget> window_;
    uint32_t before_ = 0;
    bool before_was_ours_ = false;
    bool deciding_ = false;
    bool done_ = false;
};

}  // namespace

void activate_new_window(QWidget* window) {
    if (!window)
        return;
    QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed() || window->isMinimized()) {
        window->raise();
        window->activateWindow();
        return;
    }
    if (!handle->findChild<PendingActivation*>(QString(), Qt::FindDirectChildrenOnly))
        new PendingActivation(handle, window);
}

}  // namespace ui
