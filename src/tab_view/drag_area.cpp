#include "tab_view/drag_area.h"

#include <QMouseEvent>
#include <QWindow>
#include <cmath>

namespace tab_view {

bool DragTracker::move(QPointF at) {
    if (!start_)
        return false;
    const QPointF d = at - *start_;
    if (std::hypot(d.x(), d.y()) <= kDragThreshold)
        return false;
    start_.reset();
    return true;
}

void toggle_maximised(QWidget* window) {
    if (!window)
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

DragArea::DragArea(const QString& id, QWidget* parent) : QWidget(parent) {
    setObjectName(id);
}

void DragArea::set_window_actions(WindowAction start_move, WindowAction double_click) {
    start_move_ = std::move(start_move);
    double_click_ = std::move(double_click);
}

void DragArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        tracker_.press(event->scenePosition());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DragArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        tracker_.release();
    QWidget::mouseReleaseEvent(event);
}

void DragArea::mouseMoveEvent(QMouseEvent* event) {
    if (!tracker_.move(event->scenePosition())) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    QWidget* win = window();
    if (start_move_) {
        start_move_(win);
    } else if (QWindow* handle = win ? win->windowHandle() : nullptr) {
        handle->startSystemMove();
    }
}

void DragArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The second press of a double click starts a press like any other.
    tracker_.press(event->scenePosition());
    const bool from_mouse = event->source() == Qt::MouseEventNotSynthesized;
    if (!DragTracker::double_click_acts(2, from_mouse))
        return;
    if (double_click_)
        double_click_(window());
    else
        toggle_maximised(window());
}

}  // namespace tab_view
