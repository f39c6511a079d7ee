#pragma once
// tab_view::ScopeBar: the bar under the toolbar while a tab searches
// ("scope-bar"). "Search:", then where the search looks ("scope-mac", the
// whole computer, or "scope-folder", the shown folder by name), what it
// matches ("by-name", "by-contents"), the filter chips, the search's status
// text and "Save" ("save-search", shown while results are shown). From a
// column 780 pixels wide the chips sit in the first row; narrower, they move
// to a second row. A first row too wide for the column drops "Search:", then
// cuts the folder's name in the middle (whole in its tool tip and accessible
// name); the other segments keep their whole words, and the status text takes
// what is left. Narrower still (a pane of a split window at a large scale),
// the status and Save move to a line below, then the match mode too, then
// each group has a line of its own, so every segment and Save stay whole
// inside the bar. A segment's "text" property is its text as shown. Each
// segment click sets the tab's scope or match mode and re-runs its search.
// A click takes no keyboard focus; Tab from the search field reaches the
// segments, the chips and Save, Space or Return presses the focused one,
// Left and Right press a segment's neighbour in its group, and Escape ends
// the search as in the field.
//
// Save keeps a search as a Smart Folder of the sidebar.
//
// Main thread only; the width rule and the shown rule are pure.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace finder {
class Finder;
}
class QHBoxLayout;
class QLabel;

namespace tab_view {

class FilterChip;

inline constexpr float kScopeBarWideFrom = 780;

// One row with the chips inline from 780 pixels on.
inline bool scope_bar_wide(float content_width) {
    return content_width >= kScopeBarWideFrom;
}
// Whether the tab body shows the bar: while results are shown, a chip is
// set, or the search field (or a segment of the bar) has the focus.
bool scope_bar_shown(const finder::Finder& tab, bool query_focused);

class ScopeBar : public QWidget {
    Q_OBJECT
public:
    ScopeBar(finder::Finder* tab, std::function<bool()> query_focused, QWidget* parent = nullptr);

    // Re-reads the tab: shown or not, layout, selected segments, texts.
    void sync();
    bool wide() const { return wide_; }
    QWidget* first_row() const { return row1_; }
    QWidget* second_row() const { return row2_; }
    QWidget* chip_group() const { return chips_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Segment;
    Segment* segment(QWidget* group, const char* id, const QString& text, bool may_cut = false);
    void fit_first_row();

    QPointer<finder::Finder> tab_;
    std::function<bool()> query_focused_;
    enum class Arrangement { Labelled, OneLine, SaveBelow, MatchAndSaveBelow, EachOnALine };

    QWidget* row1_;
    std::vector<QWidget*> more_lines_;
    Arrangement arrangement_ = Arrangement::Labelled;
    QWidget* scope_;
    QWidget* match_;
    QWidget* match_separator_;
    QWidget* tail_;
    QLabel* label_;
    QHBoxLayout* row1_layout_;
    QWidget* row2_;
    QWidget* chips_;
    QWidget* chips_separator_;
    Segment* mac_;
    Segment* folder_;
    Segment* by_name_;
    Segment* by_contents_;
    QWidget* status_;
    QWidget* save_;
    QLabel* save_text_;
    std::vector<FilterChip*> chip_widgets_;
    bool wide_ = true;
};

}  // namespace tab_view
