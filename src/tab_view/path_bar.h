#pragma once
// The path bar above the status bar: the folders from the root down to the
// tab's folder or cursor item, one clickable segment each. Inside a browsed
// archive the segments run through the folders that hold the archive file,
// then the archive (named after its file) and the folders inside its copy.
//
// segment_paths is pure (any thread); path_segments reads the tab and asks
// archives::of (a status read at most); PathBar is a widget (main thread).

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archives/archives.h"
#include "listing/entry.h"

class QMimeData;

namespace finder {
class Finder;
}
namespace icons {
class Icons;
}

namespace tab_view {

// One segment: its path and the name shown for it.
struct SegmentPath {
    std::string path;
    std::string name;
    bool operator==(const SegmentPath&) const = default;
};

// The segments of `target`, root first; `source` is the browsed archive that
// holds it, if any. "/" is named `root_name`.
std::vector<SegmentPath> segment_paths(const std::string& target, const std::optional<archives::Source>& source,
                                       const std::string& root_name);

// The path the bar shows: the cursor item's, else the shown folder's while
// neither search results nor a place are shown; none for an empty bar.
std::optional<std::string> path_target(const finder::Finder& tab);

// The Trash's "files" folder that holds `path` (or is it); none outside a
// Trash. Reads the disk.
std::optional<std::string> trash_folder_of(const std::string& path);

// The segments as entries (folder flag set, the name in `name`); the last is
// the cursor item's own entry when there is a cursor (and it is no server).
// In a Trash the first segment is the Trash itself, named as the sidebar
// names it (its "files" folder's path, empty in the Trash place), followed by
// what lies below its "files" folder.
std::vector<listing::Entry> path_segments(const finder::Finder& tab);

// Makes `icons` run `ready` on the main thread, while `owner` lives, after
// it has stored the images its workers finished.
void on_icons_ready(QObject* owner, icons::Icons* icons, std::function<void()> ready);

// objectName "path-bar"; 26 points tall. Segment k is hit-tested by
// segment_at / segment_rect. Folder segments (not packages) open on a click
// and take dropped files like the sidebar's folder rows; the Trash's segment
// opens the Trash place and takes no drops.
class PathBar : public QWidget {
    Q_OBJECT
public:
    explicit PathBar(finder::Finder* tab, QWidget* parent = nullptr);
    ~PathBar() override;

    const std::vector<listing::Entry>& segments() const { return segments_; }
    QRectF segment_rect(std::size_t k) const;
    std::optional<std::size_t> segment_at(QPointF pos) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The folder segment a drop at `pos` goes into: only while a file-job
    // handler takes the tab's transfers.
    std::optional<std::size_t> drop_segment(QPointF pos, const QMimeData* mime) const;
    // The folder of a segment, else none.
    std::optional<std::string> segment_folder(std::optional<std::size_t> k) const;
    void refresh();
    void lay_out();
    bool clickable(std::size_t k) const;
    bool trash_segment(std::size_t k) const;

    finder::Finder* tab_;
    std::unique_ptr<icons::Icons> icons_;
    std::vector<listing::Entry> segments_;
    std::vector<QRectF> rects_;
    std::optional<std::size_t> drop_;
    bool has_trash_ = false;  // the first segment is the Trash
};

}  // namespace tab_view
