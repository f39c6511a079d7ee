#include "ui/focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

const char* const kControlProperty = "tolvane_keyboard_control";

// Turns the press keys on a control into its press. Space on a button is
// left to the button, which shows itself down until the key comes up.
class PressKeys : public QObject {
public:
    PressKeys(QWidget* control, std::function<void()> press) : QObject(control), press_(std::move(press)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A control draws its own ring: gaining or losing the focus repaints it.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            static_cast<QWidget*>(watched)->update();
            return false;
        }
        if (event->type() != QEvent::KeyPress || !is_press_key(static_cast<QKeyEvent*>(event)))
            return false;
        if (press_) {
            const auto press = press_;  // the press may draw the form anew
            press();
            return true;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            return false;
        button->click();
        return true;
    }

private:
    std::function<void()> press_;
};

}  // namespace

void keyboard_control(QWidget* control, Qt::FocusPolicy policy, std::function<void()> press) {
    control->setFocusPolicy(policy);
    if (is_keyboard_control(control))
        return;
    control->setProperty(kControlProperty, true);
    control->installEventFilter(new PressKeys(control, std::move(press)));
}

bool is_keyboard_control(const QWidget* w) {
    return w && w->property(kControlProperty).toBool();
}

bool shows_focus_ring(const QWidget* w) {
    return w && w->hasFocus() && w->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint_focus_ring(QPainter& painter, const QRectF& shape, qreal radius, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 2));
    const QRectF ring = shape.adjusted(1, 1, -1, -1);
    const qreal r = std::max<qreal>(0, std::min({radius, ring.width() / 2, ring.height() / 2}));
    painter.drawRoundedRect(ring, r, r);
    painter.restore();
}

bool is_press_key(const QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    return mods == Qt::NoModifier && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

FocusByName::FocusByName(const QWidget* area) {
    if (!area)
        return;
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != area->window())
        focus = area->window()->focusWidget();
    if (!focus || !area->isAncestorOf(focus))
        return;
    name_ = focus->objectName();
    keyboard_ = area->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool FocusByName::restore(QWidget* area) const {
    if (!area || name_.isEmpty())
        return false;
    for (QWidget* w : area->findChildren<QWidget*>(name_)) {
        if (!w->isVisibleTo(area) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            continue;
        w->setFocus(Qt::OtherFocusReason);
        // The ring stays as it was: the control is the same to the user.
        if (keyboard_)
            w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        return true;
    }
    return false;
}

}  // namespace ui
