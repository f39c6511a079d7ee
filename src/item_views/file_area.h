#pragma once
// item_views::FileArea: the part of a file-manager tab between its bars
// ("space"). It shows a one-line message when there is nothing to list
// ("Loading…", "Folder is empty", "Only hidden items here", "No results",
// "Looking…", the tab's listing note; drops on it go to the shown folder),
// the AirDrop page on that place (airdrop_page.h), and otherwise the view of
// the tab's view mode: List, Icons, Columns or Gallery (Columns shows as
// List for search results and virtual places). It owns the tab's icon cache
// and feeds finished icons back to the shown view.
//
// Main thread only.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/enums.h"

class QLabel;
class QStackedLayout;

namespace finder {
class Finder;
}
namespace icons {
class Icons;
}

namespace item_views {

class ListView;
class IconGrid;
class GalleryView;
class ColumnView;
class AirDropPage;
struct ViewHooks;
namespace dnd {
class DropZone;
}

// The AirDrop page's line: where to drop files, or that sending isn't
// available here.
std::string airdrop_text(const finder::Finder& tab);
// Whether the area shows the AirDrop page.
bool shows_airdrop(const finder::Finder& tab);
// The message the area shows instead of items, or none.
std::optional<std::string> area_message(const finder::Finder& tab);
// The view the area shows: the tab's, except that Columns shows as List while
// searching or on a virtual place.
settings::ViewKind effective_view(const finder::Finder& tab);

class FileArea : public QWidget {
    Q_OBJECT
public:
    explicit FileArea(finder::Finder* tab, QWidget* parent = nullptr);
    ~FileArea() override;

    // The tab's focus state and how to give it the focus (the tab root).
    void set_focus_callbacks(std::function<bool()> focused, std::function<void()> focus_tab);

    ListView* list() const { return list_; }
    IconGrid* grid() const { return grid_; }
    GalleryView* gallery() const { return gallery_; }
    ColumnView* columns() const { return columns_; }
    // The widget shown now (the message label or one of the views).
    QWidget* shown() const;
    QLabel* message_label() const { return message_; }
    AirDropPage* airdrop_page() const { return airdrop_; }
    icons::Icons* icon_cache() const { return icons_.get(); }

    // Re-reads what to show.
    void refresh();

    // Where item `index` is drawn in the shown view, in global coordinates;
    // none when that view doesn't show it in its visible part.
    std::optional<QRect> item_frame(std::size_t index) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void take_icons();
    void selection_changed();
    // Repaints the shown view (new icons, a focus change).
    void repaint_view();

    finder::Finder* tab_;
    std::unique_ptr<icons::Icons> icons_;
    QStackedLayout* stack_;
    QLabel* message_;
    ListView* list_;
    std::shared_ptr<ViewHooks> hooks_;
    IconGrid* grid_;
    GalleryView* gallery_;
    ColumnView* columns_;
    AirDropPage* airdrop_;
    // Drops on the message page ("Folder is empty", "Loading…") go to the
    // shown folder.
    std::unique_ptr<dnd::DropZone> drops_;
};

}  // namespace item_views
