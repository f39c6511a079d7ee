#pragma once
// The cleanup pages of the Disk Usage window: Free Up Space (one card per
// list) and the list page of one list with its ticked lines. Main thread only.

#include <QtWidgets/QWidget>
#include <string>
#include <vector>

#include "disk_usage/clean.h"
#include "disk_usage/paint_ui.h"
#include "style/palette.h"

namespace disk_usage {

class Window;

namespace clean {

// A glass pill holding a text; drawn at 40 % when disabled, when it ignores clicks.
class TextPill : public QWidget {
public:
    TextPill(const char* name, std::function<void()> clicked, QWidget* parent);
    void set(const std::string& label, const style::Palette& palette, bool enabled = true,
             std::optional<QColor> text = std::nullopt);
    bool enabled() const { return enabled_; }
    const std::string& label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> clicked_;
    std::string label_;
    style::Palette palette_;
    bool enabled_ = true;
    std::optional<QColor> text_;
};

class SpacePage : public QWidget {
public:
    explicit SpacePage(Window* window);
    void render();

private:
    Window* window_;
};

// The lines of a list page, painted (only those in view). Tab reaches them:
// Up and Down light one, Space or Return ticks it (Keep Oldest on a group's
// head), the menu key or Shift+F10 shows its menu.
class Lines : public look::HotRows {
public:
    static constexpr int kRow = 40;

    explicit Lines(Window* window);
    // Takes the open page's lines anew.
    void sync();
    QRect row_rect(std::size_t i) const;
    const std::vector<Line>& rows() const { return rows_; }
    // What a file line shows under its name: the folder that holds the file,
    // cut in the middle to its room. Empty for a group's head.
    QString folder_text(std::size_t row) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    int row_at(QPoint pos) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    std::vector<std::string> chips(const Line& line, const cleanup::Found& f) const;
    // The right edge of a file line's name and folder in row `r`.
    int texts_right(const QRect& r, const std::vector<std::string>& chips) const;
    // What a click on the line does: tick or untick a file, or keep the
    // oldest copy of a group.
    void press(int row);

    Window* window_;
    std::vector<Line> rows_;
    List shown_ = List::Space;
};

class ListPage : public QWidget {
public:
    explicit ListPage(Window* window);
    void render();

private:
    Window* window_;
};

}  // namespace clean
}  // namespace disk_usage
