#pragma once
// info::InfoWindow: the Get Info window (and the Inspector), a Qt Widgets
// view over info::InfoState. It lays out the header, tag dots, General, More
// Info, Name & Extension, Comments, Open with, Preview and Sharing &
// Permissions, forwards clicks to the state and runs the load (the default
// application among it) and the default-application change on the background
// pool. The application chooser opens at once and gets its rows from a pool
// thread (finder::menu::show_menu). The items of a browsed archive's copy
// are shown read-only: their edits are greyed.
//
// The window draws with its own style::Palette, built for the application's
// light or dark appearance when it opens and rebuilt when the application
// palette changes (the appearance follows the system). An item renamed
// elsewhere (in a tab, by another program) is shown under its new name: the
// window watches the items' folders, and looks again when it is activated.
// Fact values and long paths are shortened in the middle; the title line at
// its end.
//
// Main thread only. Widgets carry the element ids as object names ("info",
// "locked", "choose-app", "change-all", "paste-icon", "clear-icon", the tag
// names, "name", "comment", "message"; fact values "value:<label>").

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "icons/icons.h"
#include "info/info_state.h"
#include "style/palette.h"
#include "ui/executor.h"

class QFileSystemWatcher;
class QScrollArea;

namespace info {

class InfoWindow : public QWidget {
    Q_OBJECT
public:
    InfoWindow(std::vector<listing::Entry> entries, bool inspector);
    ~InfoWindow() override;

    // Shows other entries (the Inspector following a selection).
    void show_now(std::vector<listing::Entry> entries);
    const InfoState& state() const { return state_; }
    const style::Palette& colors() const { return palette_; }

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void start(std::optional<LoadRequest> request);
    void rebuild();
    void rebuild_later();
    void icons_arrived();
    void choose_app();
    void change_all();
    // Reads the default application again (another window changed it).
    void read_default_app();
    void set_custom_icon(bool clear);
    // The item's own icon when it has one, else what the icon cache shows.
    std::optional<QImage> item_image(const listing::Entry& item, std::uint32_t px);
    void take_palette();
    // Watches the folders of the shown items, so that a rename done elsewhere is followed.
    void watch_folders();
    // Shows renamed items under their new names. Also run when the window is
    // activated: a folder watch can't be had once the system's watches are used up.
    void follow_renames();

    InfoState state_;
    icons::Icons icons_;
    ui::Task load_;
    ui::Task change_;
    ui::Task default_app_;
    ui::Task custom_icon_;
    style::Palette palette_;
    QScrollArea* scroll_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    bool rebuild_queued_ = false;
};

// Opens Get Info for the entries: one window each below six, else one for all.
void open(const std::vector<listing::Entry>& entries);
// Opens one window for the list.
InfoWindow* open_window(std::vector<listing::Entry> entries, bool inspector);
// Opens the Inspector on the selection, or closes the one that is open.
void toggle_inspector(std::vector<listing::Entry> selection);
// The open Inspector, if any.
InfoWindow* inspector();

}  // namespace info
