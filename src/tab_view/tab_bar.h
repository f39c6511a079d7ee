#pragma once
// tab_view::TabBar: the row of tabs of one pane of a file-manager window
// ("tab-bar"), drawn by the pane's active tab when the pane holds two or more
// tabs: one button per tab with its title and a close mark shown while the
// pointer is over the tab, and a new-tab button ("new-tab"). A press on a
// close mark closes that tab without activating it; a click on a tab
// activates it; the new-tab button opens a tab on the shown tab's folder.
//
// Main thread only.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "browser/browser.h"

namespace tab_view {

class TabBar : public QWidget {
    Q_OBJECT
public:
    TabBar(browser::Browser* browser, bool right, QWidget* parent = nullptr);

    void set_right(bool right);
    // The number of tabs of the pane (0 when the window or pane is gone).
    std::size_t count() const;
    // Geometry for hit tests: a tab's button, its close mark, the new-tab button.
    QRectF tab_rect(std::size_t index) const;
    QRectF close_rect(std::size_t index) const;
    QRectF new_tab_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<browser::Browser> browser_;
    bool right_;
    QPointF hover_{-1, -1};
    std::optional<std::size_t> pressed_tab_;
    bool pressed_new_ = false;
};

}  // namespace tab_view
