#pragma once
// The cleanup pages of the Disk Usage window: Free Up Space (one card per
// list) and the list page of one list with its ticked lines. Main thread only.

#include <QtWidgets/QWidget>
#include <string>

#include "disk_usage/clean.h"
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

class ListPage : public QWidget {
public:
    explicit ListPage(Window* window);
    void render();

private:
    Window* window_;
};

}  // namespace clean
}  // namespace disk_usage
