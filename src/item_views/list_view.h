#pragma once
// The List view of a file-manager tab: a header of sortable, resizable and
// reorderable columns ("header") over a virtual list of equal-height rows
// ("rows"). Rows are painted by a delegate from the tab's items: stripes,
// rounded selection runs, disclosure triangles, the icon, the name with tag
// dots and git badge, one cell per fitted column and the Location cell of
// search results. Only visible rows are painted, so a folder of 100,000
// items costs what a screenful costs.
//
// The list never takes the keyboard focus: presses give it to the tab root
// (the `focus_tab` callback), and the tab's `focused` state picks the active
// or inactive selection colour.
//
// Main thread only.

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "item_views/drag_drop.h"
#include "settings/settings.h"

namespace finder {
class Finder;
class ItemsModel;
}  // namespace finder
namespace icons {
class Icons;
}

namespace item_views {

class ListHeader;
class RowList;

// What header and rows share for one layout.
struct ListLayout {
    finder::Finder* tab = nullptr;
    icons::Icons* icons = nullptr;
    std::vector<settings::ColumnWidth> columns;  // fitted columns, in order
    bool location = false;                       // the Location column is shown
    bool disclosure = false;                     // folders get a disclosure triangle
    int content_width = 0;                       // width rows are laid out in
    std::string home;                            // the home folder, for Location texts
    std::function<bool()> focused;               // the tab's root holds the focus
    std::function<void()> focus_tab;             // give the tab the keyboard focus
};

// The narrowest a column is drawn: its title with the sort indicator in the
// header font, and for Size and the dates the widest text they write in the
// rows' font, each with the cell's padding. Configured widths below it widen.
float column_floor(settings::Column column, const QFont& cells, const QFont& header);
// The width the text of a cell `width` wide gets, padding taken off.
int cell_text_room(float width);

class ListView : public QWidget {
    Q_OBJECT
public:
    ListView(finder::Finder* tab, icons::Icons* icons, QWidget* parent = nullptr);
    ~ListView() override;

    void set_focus_callbacks(std::function<bool()> focused, std::function<void()> focus_tab);
    // Re-reads the settings, the tab's state and the width.
    void relayout();

    RowList* rows() const { return rows_; }
    ListHeader* header() const { return header_; }
    finder::ItemsModel* model() const { return model_; }
    const ListLayout& layout_state() const { return *layout_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<ListLayout> layout_;
    finder::ItemsModel* model_;
    ListHeader* header_;
    RowList* rows_;
    std::uint64_t settings_observer_ = 0;
};

// The column header.
class ListHeader : public QWidget {
    Q_OBJECT
public:
    ListHeader(std::shared_ptr<ListLayout> layout, QWidget* parent = nullptr);

    // The header cell under x: -1 the Name cell, 0.. a fitted column, none elsewhere.
    std::optional<int> cell_at(int x) const;
    // The x of a fitted column's left border.
    int column_left(int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::optional<int> handle_at(int x) const;
    void click_cell(int cell);

    std::shared_ptr<ListLayout> layout_;
    std::optional<settings::Column> resizing_;
    float resize_from_ = 0, resize_width_ = 0;
    std::optional<int> pressed_cell_;
    std::optional<settings::Column> dragging_;  // the column a header drag carries
    std::unique_ptr<dnd::DragLabel> drag_label_;  // its image under the pointer
    std::optional<int> drop_over_;
    QPoint press_pos_;
};

// The rows: a virtual list with a painting delegate and the item clicks.
// Items drag out from here (drag_drop.h); a drop lands in the folder row
// under the pointer, or elsewhere in the tab's folder.
// While the tab renames an item inline, one text field ("rename-field") lies
// over that row's name: at least 120 px wide, two pixels lower than the row.
// Presses inside it stay there; Return commits, Escape runs the tab's Escape,
// and losing the focus commits unless the window or a pop-up took it.
class RowList : public QListView {
    Q_OBJECT
public:
    RowList(std::shared_ptr<ListLayout> layout, finder::ItemsModel* model, QWidget* parent = nullptr);

    // The rectangle of a row's disclosure box (for hit tests).
    QRect disclosure_rect(int row) const;
    // The inline rename field, while one is open.
    QLineEdit* rename_field() const { return rename_; }
    // Opens, moves or closes the rename field after the tab's rename state.
    void place_rename_field();

    // Rows inserted or removed: the rows are laid out again as usual, but
    // only the part of the viewport from the first changed row down is
    // painted again; the rows above it stand where they stood.
    void reset() override;
    void doItemsLayout() override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void press(QMouseEvent* event);
    std::optional<dnd::DropZone::Target> drop_target_at(QPoint pos) const;
    void close_rename_field();

    std::shared_ptr<ListLayout> layout_;
    finder::ItemsModel* model_;
    std::optional<std::size_t> press_item_;
    QPoint last_press_pos_;
    std::optional<std::size_t> last_press_item_;
    qint64 last_press_ms_ = 0;
    int click_count_ = 0;
    QPointer<QLineEdit> rename_;
    std::string rename_path_;
    std::unique_ptr<dnd::DropZone> drops_;
    std::optional<int> changed_from_;  // first row inserted or removed since the last layout
};

// Whether a tab shows the Location column (search results, or a virtual
// place other than the Trash) and disclosure triangles (a plain folder).
bool shows_location(const finder::Finder& tab);
bool shows_disclosure(const finder::Finder& tab);

}  // namespace item_views
