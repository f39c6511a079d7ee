#pragma once
// Dragging items of a tab and dropping files on its folders, through Qt's
// drag and drop (XDND on X11). A drag carries the items as text/uri-list
// (file URLs whose bytes are percent-encoded, so any file name survives),
// offering copy and move; other applications take it like a file manager's
// drag. Drops come from this application or any other that offers file URLs,
// and go to the tab's copy and move (Finder::transfer):
//
//   Ctrl copies, Shift moves, both copy; without a key an item moves on its
//   own device and copies across devices. A source that doesn't offer
//   moving always gets a copy.
//
// A folder never takes itself or what holds it; nothing is dropped into a
// Trash or a browsed archive's copy. DropZone is the drop half for one view: it keeps the folder under
// the pointer, which the view paints as highlighted, and arms the tab's
// spring for it while items of this application hover it (Finder::spring_over:
// 900 ms over a folder opens it).
//
// Main thread only.

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <Qt>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QPainter;

namespace finder {
class Finder;
}
namespace icons {
class Icons;
}
namespace listing {
struct Entry;
}

namespace item_views::dnd {

// The paths a drag that starts on item `item` carries: the whole selection
// (display order) when the item is part of a selection of two or more items,
// else the item alone. The selection is not changed.
std::vector<std::string> dragged_paths(const finder::Finder& tab, std::size_t item);

// The drag's data: text/uri-list of the paths as file URLs.
QMimeData* mime_for(const std::vector<std::string>& paths);
// The local paths a drop carries: file URLs on this host, bytes kept as they
// are; other URLs are left out.
std::vector<std::string> local_paths(const QMimeData* mime);

// The transfer mode of a drop (finder/transfer/transfer.h numbers).
std::uint8_t drop_mode(Qt::KeyboardModifiers keys, Qt::DropActions offered);
// True when `folder` can take the paths: it is none of them and lies inside
// none of them, and it is neither in a Trash nor in a browsed archive's copy.
bool takes(const std::string& folder, const std::vector<std::string>& paths);

// Answers a drag over a target for `folder`: accepted with the action of
// its keys when the folder takes the dragged paths (and the tab takes
// transfers), else ignored. Returns whether it was accepted.
bool answer(QDropEvent* event, const finder::Finder* tab, const std::string& folder);
// Drops the event's paths into `folder` by the same rules, as an action of
// the dragging tab when there is one; false (and the event ignored) when the
// folder doesn't take them.
bool drop_into(QDropEvent* event, finder::Finder* tab, const std::string& folder);

// Keeps the tab's spring in step with the folder a drag hovers: `before`
// (none: no folder) is disarmed when the drag moved off it, `now` armed for
// items of this application (`event` from this application's drag). Leaving
// and dropping pass no event and no `now`.
void spring_hover(finder::Finder* tab, const std::optional<std::string>& before, const std::optional<std::string>& now,
                  const QDropEvent* event);

// The image under the pointer while items are dragged: the icon of the item
// the drag started on (when given) and its name, or "n items", on the
// selection colour, drawn for a screen of `scale`.
QPixmap drag_image(const std::vector<std::string>& paths, const QImage& icon, qreal scale);

// Starts the drag of `item` from `source` (returns when it ended); the drag
// image takes the item's icon from `icons` when given.
void start_drag(QWidget* source, finder::Finder& tab, std::size_t item, icons::Icons* icons);
// Starts a drag of `paths` that began on `entry` (its icon and name make the
// drag image), for items that aren't among the tab's shown ones: the rows of
// the column view's other columns.
void start_drag(QWidget* source, finder::Finder& tab, const listing::Entry& entry, std::vector<std::string> paths,
                icons::Icons* icons);
// The tab whose items are being dragged now (a drag of this application
// runs inside start_drag), else null. A drop of them is the user's action in
// that tab: its undo record goes there, where the focus and Ctrl+Z stayed.
finder::Finder* dragging_tab();

// The image that follows the pointer while a list header cell is dragged to
// another place among the columns: the column's title on a dark box. A
// frameless window above the others that takes no input.
class DragLabel : public QWidget {
public:
    explicit DragLabel(const QString& text);
    const QString& text() const { return text_; }
    // Puts the label beside the pointer at `global`.
    void follow(QPoint global);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// Takes a drag into the widget without taking a drop where it entered: Qt
// sends no moves to a widget that ignored a drag's enter, so a drag that
// enters over a spot that refuses it (the dragged folder's own row, a gap
// between places) could never reach a spot further on that takes it. The
// moves then answer spot by spot.
void stay_in(QDragEnterEvent* event);

// True when the press at `from` moved far enough to start a drag.
bool drag_distance(QPoint from, QPoint to);

// The drop half of a view.
class DropZone {
public:
    // folder_at: the folder a drop at a point of the view goes to (a folder
    // row, else the view's own folder), with the rectangle to highlight.
    struct Target {
        std::string folder;
        QRect area;
        bool row = false;  // a folder row (else the background)
    };
    using TargetAt = std::function<std::optional<Target>(QPoint)>;

    DropZone(QWidget* view, finder::Finder* const* tab, TargetAt target_at);

    void enter(QDragEnterEvent* event);
    void move(QDragMoveEvent* event);
    void leave(QDragLeaveEvent* event);
    void drop(QDropEvent* event);

    // The hovered target, while a drag that it takes is over the view.
    const std::optional<Target>& hovered() const { return hovered_; }
    // Paints the hovered row or background.
    void paint(QPainter& painter) const;

private:
    bool accept_at(QDropEvent* event);
    void set_hovered(std::optional<Target> target);

    QWidget* view_;
    finder::Finder* const* tab_;
    TargetAt target_at_;
    std::optional<Target> hovered_;
};

}  // namespace item_views::dnd
