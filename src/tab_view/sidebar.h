#pragma once
// The sidebar column of a tab: a rounded panel with a window-drag strip on
// top, the place sections (Favorites, Locations, Tags) and a footer with the
// index status. One painted widget draws every header and row, so no row is
// a widget. Rows open their place on a click; a favourite can be dragged onto
// another to reorder; files dropped on the Trash row go to the Trash, folders
// dropped on the "Favorites" header are added to the favourites; files
// dropped on a folder row are copied or moved only while a file-job handler
// listens to the tab's transfer requests (otherwise the row accepts nothing).
// Ejectable volumes show an eject button (its tool tip "Eject {}"), which
// ejects in the background and shows a failure as the tab's notice.
// Tab reaches the rows from the tab: Up/Down, Home/End move a ring over
// them, Return or Space opens the ringed place, the Menu key or Shift+F10
// shows its menu, and Escape hands the keys back to the tab.
//
// Main thread only. dropped_paths is pure.

#include <QByteArray>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "finder/places/sidebar_places.h"

class QLabel;
class QMimeData;

namespace finder {
class Finder;
}

namespace tab_view {

// The local paths of a text/uri-list, as bytes: file: URLs with no host or
// "localhost", percent-escapes undone byte for byte; comments and other
// schemes are skipped.
std::vector<std::string> dropped_paths(const QByteArray& uri_list);

// Where the rows' outside facts (home, user folders, mounts) come from:
// Environment::current() unless a test gives its own source.
void set_places_environment(std::function<finder::places::Environment()> source);
finder::places::Environment places_environment();

// The MIME type of a dragged favourite: "index\nname".
inline constexpr const char* kFavoriteMime = "application/x-tolvane-favorite";

// The painted list of sections and rows (objectName "sidebar-places"'s content).
class PlacesList : public QWidget {
    Q_OBJECT
public:
    explicit PlacesList(finder::Finder* tab, QWidget* parent = nullptr);

    // A row's element id: its section word and index.
    struct RowId {
        std::string word;
        std::size_t index = 0;
        bool operator==(const RowId&) const = default;
    };
    const std::vector<finder::places::Section>& sections() const { return sections_; }
    // Geometry of the layout, for hit tests: a row, its eject button, a
    // section header by title.
    QRectF row_rect(const RowId& id) const;
    QRectF eject_rect(const RowId& id) const;
    QRectF header_rect(const std::string& title) const;
    std::optional<RowId> row_at(QPointF pos) const;
    const finder::places::Place* place(const RowId& id) const;
    // Whether a row is drawn as the current place.
    bool is_current(const RowId& id) const;
    // The row the keyboard ring is on, none before the list had the focus.
    std::optional<RowId> key_row() const { return key_row_; }

    // Builds the rows again from the settings and the system.
    void rebuild();
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Slot {
        RowId id;
        QRectF rect;
    };
    // What a drag over `pos` would do.
    enum class DropKind { None, Favorites, Trash, Folder, Reorder };
    struct DropAt {
        DropKind kind = DropKind::None;
        std::optional<RowId> row;
    };
    DropAt drop_at(QPointF pos, const QMimeData* mime) const;
    // The folder of a drop on a folder row, else none.
    std::optional<std::string> drop_folder(const DropAt& at) const;
    void lay_out();
    void open(const RowId& id);
    void eject(const RowId& id);
    bool jobs_listen() const;
    // Whether the list handles `event` itself (its keys beat the tab's bindings).
    static bool own_key(const QKeyEvent* event);
    void move_key_row(std::optional<RowId> to);

    finder::Finder* tab_;
    std::vector<finder::places::Section> sections_;
    std::vector<Slot> rows_;
    std::vector<std::pair<std::string, QRectF>> headers_;
    int height_ = 0;
    std::optional<RowId> pressed_;
    QPointF press_pos_;
    bool on_eject_ = false;
    std::optional<RowId> hover_eject_;
    DropAt drop_;
    std::optional<RowId> key_row_;
};

// The whole column (objectName "sidebar" on the panel).
class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(finder::Finder* tab, QWidget* parent = nullptr);
    ~Sidebar() override;
    PlacesList* places() const { return places_; }
    QString footer_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh_footer();

    finder::Finder* tab_;
    QWidget* top_;  // the window drag strip, only for a window without the window manager's title bar
    PlacesList* places_;
    QLabel* footer_;
    std::uint64_t settings_observer_ = 0;
};

}  // namespace tab_view
