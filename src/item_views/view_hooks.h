#pragma once
// What the grid, gallery and column views of a tab share: the tab, its icon
// cache, the tab's focus state and how to give the tab the keyboard focus,
// and a click counter (Qt reports double clicks but no counts of three or
// more, so presses are counted here by time and distance).
//
// Main thread only.

#include <QDateTime>
#include <QGuiApplication>
#include <QPoint>
#include <QStyleHints>
#include <cstddef>
#include <functional>
#include <optional>

class QMouseEvent;
class QWidget;

namespace finder {
class Finder;
}
namespace icons {
class Icons;
}

namespace item_views {

struct ViewHooks {
    finder::Finder* tab = nullptr;
    icons::Icons* icons = nullptr;
    std::function<bool()> focused;    // the tab's root holds the focus
    std::function<void()> focus_tab;  // give the tab the keyboard focus

    bool is_focused() const { return focused && focused(); }
    void take_focus() const {
        if (focus_tab)
            focus_tab();
    }
};

// Counts successive presses on one target within the platform's double-click
// interval and drag distance.
class ClickCounter {
public:
    // A press on `target` at `pos`; returns the count of this press (1, 2, 3…).
    int press(long target, QPoint pos) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto* hints = QGuiApplication::styleHints();
        const bool again = last_ == target && now - last_ms_ <= hints->mouseDoubleClickInterval() &&
                           (pos - last_pos_).manhattanLength() <= hints->startDragDistance();
        count_ = again ? count_ + 1 : 1;
        last_ = target;
        last_ms_ = now;
        last_pos_ = pos;
        return count_;
    }
    int count() const { return count_; }

private:
    std::optional<long> last_;
    qint64 last_ms_ = 0;
    QPoint last_pos_;
    int count_ = 0;
};

// The pointer on a view of items: a left press on empty space clears the
// selection, a right press (or a left press with Meta) is a context press, a
// left press and release on the same item is a click (item_views/clicks.h)
// with the counted click count. Every press gives the tab the focus.
class ItemPointer {
public:
    // A press over `item` (none: empty space); `view` is repainted.
    void press(const ViewHooks& hooks, QMouseEvent* event, std::optional<std::size_t> item, QWidget* view);
    // A release over `item`: clicks the pressed item when it is the same.
    void release(const ViewHooks& hooks, QMouseEvent* event, std::optional<std::size_t> item, QWidget* view);
    // A move with the left button held: once it went far enough from the
    // press on an item, drags that item out (drag_drop.h) instead of a click.
    void move(const ViewHooks& hooks, QMouseEvent* event, QWidget* view);

private:
    std::optional<std::size_t> pressed_;
    QPoint press_pos_;
    ClickCounter clicks_;
};

}  // namespace item_views
