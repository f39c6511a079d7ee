#pragma once
// The Columns view of a file-manager tab ("columns"): a horizontal strip of
// 230-px columns from the tab's `column_root` down to its folder, painted by
// one scroll area. The current column (the tab's folder) lists the tab's
// items with their selection; the others list their cached listings
// (Finder::column_entries, listed in the background) with the next folder of
// the chain marked. When exactly one item is selected, a folder gets one more
// column with its contents and any other item a 270-px preview card. The
// strip scrolls to its newest column when the deepest column or its chosen
// item changes; each column scrolls up and down on its own.
//
// Clicks: a row of the current column becomes the only selection (a second
// click opens it); a row of another column makes that column current with
// the row chosen (Finder::column_into); a press on another column's empty
// space makes it current with nothing chosen; a press beside the columns
// clears the selection. Moving a pressed row drags it out: in the current
// column with the selection it belongs to, in another column on its own.
// Element names: "column-" + folder for a column, "col-" + folder + "-" +
// row for a row (column_id, row_id).
//
// Main thread only.

#include <QAbstractScrollArea>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "item_views/clicks.h"
#include "item_views/drag_drop.h"
#include "item_views/view_hooks.h"
#include "listing/entry.h"

namespace finder {
class Finder;
}

namespace item_views {

inline constexpr int kColumnWidth = 230;
inline constexpr int kColumnRowHeight = 22;
inline constexpr int kColumnPad = 4;  // above the first row, and row margins left and right
inline constexpr int kPreviewCardWidth = 270;

// One column of the strip.
struct Col {
    std::string folder;
    std::vector<listing::Entry> entries;  // empty for the current column, which shows the tab's items
    std::optional<std::string> chosen;    // the entry that is the next column's folder
    bool current = false;
};

// The strip as the tab stands: the chain's columns, then the extra column of
// a single selected folder, or the item shown on a preview card.
struct ColumnStrip {
    std::vector<Col> columns;
    std::optional<std::size_t> preview;  // index into the tab's items
};

// Builds the strip: moves `column_root` to the tab's folder when the folder
// no longer lies under it, and starts the listings of uncached columns.
ColumnStrip column_strip(finder::Finder& tab);

std::string column_id(const std::string& folder);
std::string row_id(const std::string& folder, std::size_t row);

// What a point of the strip hits.
struct ColumnHit {
    std::size_t column = 0;
    std::optional<std::size_t> row;  // none: the column's empty space
};

class ColumnView : public QAbstractScrollArea {
    Q_OBJECT
public:
    ColumnView(std::shared_ptr<ViewHooks> hooks, QWidget* parent = nullptr);

    // Rebuilds the strip from the tab and scrolls to the newest column when
    // it changed.
    void refresh();

    const ColumnStrip& strip() const { return strip_; }
    // A column's box and a row's box in viewport coordinates.
    QRect column_rect(std::size_t column) const;
    QRect row_rect(std::size_t column, std::size_t row) const;
    // The preview card's box; empty without one.
    QRect preview_rect() const;
    std::optional<ColumnHit> hit(QPoint pos) const;
    // Rows in a column (the tab's items for the current column).
    std::size_t row_count(std::size_t column) const;
    // Scrolls a column so that a row is fully visible.
    void bring_into_view(std::size_t column, std::size_t row);
    // The inline rename field, while one is open on a row of the current column.
    QLineEdit* rename_field() const { return rename_->field(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A drop on a folder row goes into that folder, elsewhere in a column
    // into the column's folder.
    std::optional<dnd::DropZone::Target> drop_target_at(QPoint pos) const;
    const listing::Entry* entry_at(std::size_t column, std::size_t row) const;
    int column_offset(std::size_t column) const;
    void set_column_offset(std::size_t column, int offset);
    void update_scroll_range();
    void press(QMouseEvent* event);
    void paint_column(QPainter& p, std::size_t column, bool focused, float scale);
    void paint_preview(QPainter& p, float scale);

    std::shared_ptr<ViewHooks> hooks_;
    ColumnStrip strip_;
    std::map<std::string, int> offsets_;  // vertical scroll of each column, by folder
    std::optional<std::pair<std::string, std::optional<std::string>>> shown_;
    std::optional<ColumnHit> press_;
    QPoint press_pos_;
    ClickCounter clicks_;
    std::unique_ptr<dnd::DropZone> drops_;
    RenameSpot* rename_ = nullptr;
};

}  // namespace item_views
