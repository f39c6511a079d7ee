#pragma once
// tab_view::DragArea: a piece of a tab's own chrome that acts as the window's
// title bar. A left press remembers where it went down; moving more than
// 3 pixels (straight-line distance) from there starts an interactive window
// move (QWindow::startSystemMove) once, and a release forgets the press. A
// double click of the mouse toggles the window between maximised and normal,
// the title-bar double-click action of Linux desktops. A plain click does
// nothing. The toolbar's title ("title") and the strip above the sidebar
// ("sidebar-top") are drag areas.
//
// DragTracker is the press/move rule alone. Main thread only.

#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

namespace tab_view {

inline constexpr float kDragThreshold = 3;

class DragTracker {
public:
    // Left button down at `at` (window pixels).
    void press(QPointF at) { start_ = at; }
    // Left button up.
    void release() { start_.reset(); }
    // The pointer moved to `at`: true when the window move starts now (the
    // press is then forgotten, so later moves don't start it again).
    bool move(QPointF at);
    bool pending() const { return start_.has_value(); }
    // Whether a click runs the title-bar double-click action.
    static bool double_click_acts(int click_count, bool from_mouse) { return from_mouse && click_count == 2; }

private:
    std::optional<QPointF> start_;
};

class DragArea : public QWidget {
    Q_OBJECT
public:
    using WindowAction = std::function<void(QWidget* window)>;

    explicit DragArea(const QString& id, QWidget* parent = nullptr);

    // Replaces the window move and the double-click action (tests; null puts
    // the platform's back).
    void set_window_actions(WindowAction start_move, WindowAction double_click);
    const DragTracker& tracker() const { return tracker_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    DragTracker tracker_;
    WindowAction start_move_;
    WindowAction double_click_;
};

// The platform's title-bar double-click action: maximise, or back to normal.
void toggle_maximised(QWidget* window);

}  // namespace tab_view
