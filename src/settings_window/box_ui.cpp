#include "settings_window/box_ui.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/focus.h"

namespace settings_window {

Box::Box(QWidget* parent) : QWidget(parent) {}

void Box::set_fill(std::optional<QColor> fill) {
    fill_ = fill;
    update();
}

void Box::set_border(std::optional<QColor> border) {
    border_ = border;
    update();
}

void Box::set_radius(qreal radius) {
    radius_ = radius;
    update();
}

void Box::set_hover_fill(std::optional<QColor> fill) {
    hover_fill_ = fill;
    setAttribute(Qt::WA_Hover, fill.has_value());
}

void Box::on_click(std::function<void()> click, bool tab_stop) {
    click_ = std::move(click);
    setCursor(click_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!click_ || !tab_stop) {
        setFocusPolicy(Qt::NoFocus);
        return;
    }
    // Tab reaches every box that can be clicked; Space or Return clicks it.
    ui::keyboard_control(this, Qt::StrongFocus, [this] {
        if (auto click = click_)
            click();
    });
}

void Box::set_ring(bool ring) {
    if (ring == ring_)
        return;
    ring_ = ring;
    update();
}

void Box::paintEvent(QPaintEvent*) {
    std::optional<QColor> fill = hovered_ && hover_fill_ ? hover_fill_ : fill_;
    const bool ring = ring_ || ui::shows_focus_ring(this);
    if (!fill && !border_ && !ring)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    if (fill)
        p.fillPath(path, *fill);
    if (border_) {
        p.setPen(QPen(*border_, 1));
        p.drawPath(path);
    }
    if (ring)
        ui::paint_focus_ring(p, QRectF(rect()), radius_, palette().color(QPalette::Highlight));
}

void Box::mousePressEvent(QMouseEvent* event) {
    if (click_ && event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Box::mouseReleaseEvent(QMouseEvent* event) {
    if (click_ && pressed_ && event->button() == Qt::LeftButton) {
        pressed_ = false;
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            // The click may render the page anew, which deletes this box later.
            auto click = click_;
            click();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Box::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    if (hover_fill_)
        update();
    QWidget::enterEvent(event);
}

void Box::leaveEvent(QEvent* event) {
    hovered_ = false;
    if (hover_fill_)
        update();
    QWidget::leaveEvent(event);
}

}  // namespace settings_window
