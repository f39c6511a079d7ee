#pragma once
// The Icons view of a file-manager tab: a grid of item cells, painted by one
// scroll area. A grouped listing of at most 3000 items shows its groups under
// headers ("grouped-icons"); otherwise every item stands in order in a
// virtual grid ("grid") whose rows are `icon_size` + 48 px high, only the
// visible rows are painted, the tab's `grid_rows` gets each item's row and
// the tab's scroll requests move it (the grouped grid ignores them).
//
// A cell is max(icon_size + 44, 90) px wide: the icon on a rounded backdrop
// when selected, then the tag dots, git badge and the name on at most two
// lines, on the selection colour when selected. Clicks follow the list's
// rules (item_views/clicks.h); a press on empty space clears the selection.
// While the tab renames an item inline, a text field ("rename-field") W - 8
// px wide and 20 px high stands in for the cell's name: Return commits,
// Escape runs the tab's Escape, losing the focus commits unless the window
// or a pop-up took it.
//
// Main thread only.

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "item_views/drag_drop.h"
#include "item_views/view_hooks.h"

namespace finder {
class Finder;
}

namespace item_views {

// The most items a grouped listing keeps its headers with in the Icons view.
inline constexpr std::size_t kMaxGroupedItems = 3000;

int grid_cell_width(float icon_size);  // max(icon_size + 44, 90)
int grid_row_height(float icon_size);  // icon_size + 48
// Cells per row in an area `width` wide: max(1, floor((width - 16) / cell width)).
std::size_t grid_column_count(float width, float icon_size);

// One group of the grouped grid: its header text and its top-level items.
struct GridGroup {
    std::string title;
    std::vector<std::size_t> items;
};
// Whether the grid shows groups: the listing is grouped and has at most
// kMaxGroupedItems items.
bool grid_is_grouped(const finder::Finder& tab);
// The groups of the tab's rows; items nested in expanded folders are left out.
std::vector<GridGroup> grid_groups(const finder::Finder& tab);

class IconGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    IconGrid(std::shared_ptr<ViewHooks> hooks, QWidget* parent = nullptr);

    // Re-reads the tab: grouping, column count, layout; writes `grid_rows`
    // for the ungrouped grid.
    void relayout();

    bool grouped() const { return grouped_; }
    std::size_t columns() const { return columns_; }
    // The total height of the grid's content.
    int content_height() const { return content_height_; }
    // The cell of an item in viewport coordinates; empty when not laid out.
    QRect item_rect(std::size_t index) const;
    // The item whose cell holds a viewport point.
    std::optional<std::size_t> item_at(QPoint pos) const;
    // The items painted by the last paint, in order.
    const std::vector<std::size_t>& painted() const { return painted_; }
    // The inline rename field, while one is open.
    QLineEdit* rename_field() const { return rename_; }
    // Opens, moves or closes the rename field after the tab's rename state.
    void place_rename_field();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::optional<dnd::DropZone::Target> drop_target_at(QPoint pos) const;
    // One line of the grouped layout: a header or a row of cells.
    struct Line {
        std::optional<std::string> header;
        std::vector<std::size_t> items;
        int top = 0, height = 0;
    };

    void update_scroll_range();
    void close_rename_field();
    void bring_row_into_view(int row);
    void paint_cell(QPainter& p, const QRect& cell, std::size_t index, bool focused, float scale);
    void paint_header(QPainter& p, const QRect& box, const std::string& title);

    std::shared_ptr<ViewHooks> hooks_;
    bool grouped_ = false;
    std::size_t columns_ = 1;
    int content_height_ = 0;
    std::vector<Line> lines_;                               // grouped layout
    std::unordered_map<std::size_t, QRect> grouped_cells_;  // grouped: item to content rect
    std::vector<std::size_t> painted_;
    ItemPointer pointer_;
    QPointer<QLineEdit> rename_;
    std::string rename_path_;
    std::unique_ptr<dnd::DropZone> drops_;
};

}  // namespace item_views
