#pragma once
// tab_view::FilterChip: one of the three search filter chips of the scope bar
// ("filter-kind", "filter-date", "filter-size"). Unset, it shows its name and
// a chevron; set, the value's symbol and label in the accent colour and a
// remove button ("filter-kind-1", ...). A left press on the chip opens its
// menu ("Any Kind", a separator, the values), and so do Space and Return on
// the chip when Tab brought the focus there; a press on the remove button
// sets the chip back to "any" and never opens the menu. Each change marks the
// window title and re-runs the tab's search.
//
// The menu is shown through a replaceable runner (tests answer for the
// user). Main thread only.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "finder/filters.h"

namespace finder {
class Finder;
}
class QLabel;

namespace tab_view {

class SymbolButton;

// Shows the menu items at a global point; the chosen item's tag or none when
// the menu was dismissed.
using ChipMenuRunner =
    std::function<std::optional<int>(const std::vector<finder::filters::MenuItem>& items, QPoint at)>;
// Replaces the menu (null puts the QMenu back).
void set_chip_menu_runner(ChipMenuRunner runner);

// Applies a menu answer to the tab: none changes nothing; a tag sets the
// chip (value_for_tag), marks the title and re-runs the search.
void apply_chip_choice(finder::Finder& tab, finder::filters::Chip chip, std::optional<int> tag);
// Sets the chip back to "any", marks the title and re-runs the search.
void remove_chip(finder::Finder& tab, finder::filters::Chip chip);

class FilterChip : public QWidget {
    Q_OBJECT
public:
    FilterChip(finder::Finder* tab, finder::filters::Chip chip, QWidget* parent = nullptr);

    // Shows the tab's current value.
    void sync();
    SymbolButton* remove_button() const { return remove_; }

Q_SIGNALS:
    void filters_changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The chip's menu at `at` (global), and the value picked from it.
    void choose(QPoint at);
    // Delete or Backspace without modifiers, which take off a set filter.
    bool is_remove_key(const QKeyEvent* event) const;
    void remove();

    QPointer<finder::Finder> tab_;
    finder::filters::Chip chip_;
    SymbolButton* icon_;
    QLabel* label_;
    SymbolButton* chevron_;
    SymbolButton* remove_;
    bool hover_ = false;
};

}  // namespace tab_view
