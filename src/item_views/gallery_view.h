#pragma once
// The Gallery view of a file-manager tab ("gallery"): a large preview of the
// item under the cursor, its caption (name; kind, size and modification
// date), and a horizontal strip of 66-px thumbnails at a pitch of 70 px
// ("gallery-strip"). The strip is as wide as all thumbnails together but
// paints only a window of them around the visible part, so a folder of any
// size costs a screenful per frame. Opening the view with no cursor selects
// the first item; when the cursor moves to a thumbnail outside the visible
// part, the strip centres it, otherwise it stays where the user scrolled it.
// A thumbnail drags its item out, with the selection it belongs to.
//
// Main thread only.

#include <QAbstractScrollArea>
#include <QWidget>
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

inline constexpr int kStripPitch = 70;   // px from one thumbnail to the next
inline constexpr int kThumbSize = 66;    // thumbnail square
inline constexpr int kThumbInset = 8;    // from the strip's top and start
inline constexpr int kStripHeight = 88;  // the strip's height

// The thumbnails a strip builds: first up to end - 1.
struct StripWindow {
    std::size_t first = 0, end = 0;
    bool operator==(const StripWindow&) const = default;
};
// The window for a strip scrolled `scrolled` px to the right (>= 0) in a
// view `width` px wide: from two thumbnails before the first visible one,
// ceil(width / 70) + 4 thumbnails, ending at `count`.
StripWindow strip_window(int scrolled, int width, std::size_t count);
// Where to scroll the strip so that thumbnail `index` shows: none when it is
// fully visible at `scrolled`, else the scroll that centres it (0 near the start).
std::optional<int> strip_scroll_for(std::size_t index, int scrolled, int width);
// The caption's detail line: kind, size (not for a folder that is not a
// package) and "Modified …" when the modification time is known, joined by " · ".
std::string gallery_detail(const listing::Entry& entry);

class GalleryStrip : public QAbstractScrollArea {
    Q_OBJECT
public:
    GalleryStrip(std::shared_ptr<ViewHooks> hooks, QWidget* parent = nullptr);

    void relayout();
    // Brings the thumbnail of the cursor into view when the cursor moved.
    void follow_cursor(std::size_t index);
    int scrolled() const;
    // A thumbnail's square in viewport coordinates.
    QRect thumb_rect(std::size_t index) const;
    std::optional<std::size_t> item_at(QPoint pos) const;
    const std::vector<std::size_t>& painted() const { return painted_; }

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
    // A folder's thumbnail takes a drop into it, the rest of the strip into
    // the shown folder.
    std::optional<dnd::DropZone::Target> drop_target_at(QPoint pos) const;

    std::shared_ptr<ViewHooks> hooks_;
    std::unique_ptr<dnd::DropZone> drops_;
    std::optional<std::size_t> shown_;  // the cursor the strip was last brought to
    std::vector<std::size_t> painted_;
    ItemPointer pointer_;
};

class GalleryView : public QWidget {
    Q_OBJECT
public:
    GalleryView(std::shared_ptr<ViewHooks> hooks, QWidget* parent = nullptr);

    // Re-reads the tab: selects the first item when there is no cursor and
    // follows the cursor with the strip.
    void refresh();
    GalleryStrip* strip() const { return strip_; }
    // The item shown in the preview and caption.
    std::optional<std::size_t> current() const;
    // The preview's box and the caption's two lines, for tests.
    QRect preview_rect() const;
    QString caption_name() const;
    QString caption_detail() const;
    // The inline rename field, while one is open on the shown item's name.
    QLineEdit* rename_field() const { return rename_->field(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int caption_height() const;

    std::shared_ptr<ViewHooks> hooks_;
    GalleryStrip* strip_;
    RenameSpot* rename_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace item_views
