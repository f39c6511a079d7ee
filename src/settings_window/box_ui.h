#pragma once
// The one drawn element of the Settings window: a box with an optional fill,
// a 1-pixel border and rounded corners, that runs a callback when clicked.
// Rows, chips, tiles, cards and buttons are boxes with a layout inside.
//
// Main thread only.

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace settings_window {

class Box : public QWidget {
    Q_OBJECT
public:
    explicit Box(QWidget* parent = nullptr);

    void set_fill(std::optional<QColor> fill);
    void set_border(std::optional<QColor> border);
    void set_radius(qreal radius);
    // Drawn while the pointer is over the box.
    void set_hover_fill(std::optional<QColor> fill);
    // Runs on a left click released over the box; the box may be gone after it.
    // The box is a Tab stop that Space and Return click, unless it is one row
    // of a list that takes the keys itself (`tab_stop` false).
    void on_click(std::function<void()> click, bool tab_stop = true);
    // Draws the focus ring while the list the box is a row of has the keys.
    void set_ring(bool ring);

    std::optional<QColor> fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QColor> fill_;
    std::optional<QColor> border_;
    std::optional<QColor> hover_fill_;
    qreal radius_ = 0;
    bool ring_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    std::function<void()> click_;
};

}  // namespace settings_window
