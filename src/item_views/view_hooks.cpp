#include "item_views/view_hooks.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "finder/finder.h"
#include "item_views/clicks.h"
#include "item_views/drag_drop.h"

namespace item_views {

void ItemPointer::press(const ViewHooks& hooks, QMouseEvent* event, std::optional<std::size_t> item, QWidget* view) {
    finder::Finder* tab = hooks.tab;
    pressed_.reset();
    if (!tab)
        return;
    if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
        event->ignore();  // the tab body steps through its history
        return;
    }
    const bool left = event->button() == Qt::LeftButton;
    if (!item) {
        if (left) {
            tab->select_only(std::nullopt);
            hooks.take_focus();
            view->update();
        } else if (event->button() == Qt::RightButton) {
            hooks.take_focus();
            background_press(*tab);
        }
        return;
    }
    if (event->button() == Qt::RightButton || (left && (event->modifiers() & Qt::MetaModifier))) {
        context_press(*tab, *item);
        hooks.take_focus();
        view->update();
        return;
    }
    if (!left)
        return;
    clicks_.press(static_cast<long>(*item), event->position().toPoint());
    pressed_ = item;
    press_pos_ = event->position().toPoint();
}

void ItemPointer::move(const ViewHooks& hooks, QMouseEvent* event, QWidget* view) {
    if (!hooks.tab || !pressed_ || !(event->buttons() & Qt::LeftButton) ||
        !dnd::drag_distance(press_pos_, event->position().toPoint()))
        return;
    const std::size_t item = *pressed_;
    pressed_.reset();
    dnd::start_drag(view, *hooks.tab, item, hooks.icons);
}

void ItemPointer::release(const ViewHooks& hooks, QMouseEvent* event, std::optional<std::size_t> item, QWidget* view) {
    finder::Finder* tab = hooks.tab;
    if (!tab || event->button() != Qt::LeftButton || !pressed_)
        return;
    const auto pressed = *pressed_;
    pressed_.reset();
    if (item != pressed)
        return;
    Click click;
    click.count = clicks_.count();
    click.command = event->modifiers() & Qt::ControlModifier;
    click.shift = event->modifiers() & Qt::ShiftModifier;
    const QPointer<QWidget> alive(view);
    const bool take_focus = click_item(*tab, pressed, click);
    if (take_focus)
        hooks.take_focus();
    if (alive)
        alive->update();
}

}  // namespace item_views
