#pragma once
// The Disk Usage window: the sidebar of volumes, the analyser's toolbar with
// its crumbs, the ring chart with its centre label, the folder list and the
// status line, all drawn from a disk_usage::DiskUsage.
//
// Main thread only.

#include <QtGui/QFont>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk_usage/disk_usage.h"
#include "macos/menu.h"
#include "style/palette.h"

namespace disk_usage {

// What the window needs from the application (set once at start-up).
struct Wiring {
    std::shared_ptr<const search::Search> search;
    std::function<void(const std::string& folder, const std::string& item)> open_window;
    std::string first_folder = "/";  // kept by set_wiring; see set_first_folder
};
void set_wiring(Wiring wiring);
// The folder a new window shows first ("/" unless changed; tests use a
// fixture).
void set_first_folder(std::string folder);

// Opens the window on a page (7 the analyser), or raises the open one.
QWidget* open_on(int page);
// The open window, if any.
QWidget* window();

// What shows the item menu and answers the chosen tag; macos::popup_menu
// unless a test installs its own (an empty function restores it).
using MenuShower = std::function<std::optional<std::int32_t>(const std::vector<macos::MenuItem>&)>;
void set_menu_shower(MenuShower shower);
// What asks the user before items go to the Trash: true to go ahead. A
// dialog over the window of `from`, titled with that window's name, holding
// the question, the detail under it and the button that goes ahead, unless a
// test installs its own asker.
using Asker = std::function<bool(const std::string& question, const std::string& detail, const std::string& button)>;
void set_asker(Asker asker);
bool ask(QWidget* from, const std::string& question, const std::string& detail, const std::string& button);

// One line of the chart's centre label: its text, cut to fit, and its font,
// made smaller (down to a least size) so the line fits across the hole.
struct CentreLine {
    QString text;
    QFont font;
    int gap = 0;  // space above the line
    enum Role { Name, Size, Detail, Hint } role = Name;
};
// The centre label of a node for a hole of radius `hole`: its name, its size,
// its item count ("File" for a file) and, when `back_out`, the hint that a
// click goes back out.
std::vector<CentreLine> centre_lines(const usage::Node& node, bool back_out, float hole);

class ChartView;
class UsageList;
class Sidebar;
namespace clean {
class SpacePage;
class ListPage;
}  // namespace clean

class Window : public QWidget {
    Q_OBJECT
public:
    Window(DiskUsage::Ports ports, QWidget* parent = nullptr);
    DiskUsage& model() { return *model_; }
    const style::Palette& colors() const { return palette_; }
    // Shows the item menu of a path at the pointer.
    void item_menu(const std::string& path);
    // Escape, Ctrl+[ and Ctrl+Up step back out of the page shown: on the
    // analyser up one folder, on a cleanup list to Free Up Space, on Free Up
    // Space to the analyser. False for any other key.
    bool step_back(const QKeyEvent* event);

protected:
    // Coming back to the window catches up with what other windows and
    // programs moved away meanwhile (DiskUsage::follow).
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    // A trail of crumbs wider than the toolbar's room folds its middle
    // crumbs into "…", keeping the volume's and the shown folder's.
    void fit_crumbs();
    void set_appearance(style::Appearance appearance);
    // A list page keeps the keys on its lines: after the page changed, or
    // when the focused control can no longer act (the dimmed Move to Trash
    // after a move), the focus goes to the lines, or to the window until the
    // page has lines.
    void settle_focus(bool page_changed);

    std::unique_ptr<DiskUsage> model_;
    style::Palette palette_;
    Sidebar* sidebar_ = nullptr;
    QWidget* back_ = nullptr;
    QWidget* refresh_ = nullptr;
    QWidget* crumbs_ = nullptr;
    std::vector<Crumb> shown_crumbs_;
    QWidget* crumb_gap_ = nullptr;  // stands for the crumbs left out
    QWidget* body_ = nullptr;
    QWidget* message_ = nullptr;
    ChartView* chart_ = nullptr;
    UsageList* list_ = nullptr;
    QWidget* list_scroll_ = nullptr;
    QWidget* status_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    clean::SpacePage* space_ = nullptr;
    clean::ListPage* list_page_ = nullptr;
    clean::List shown_page_ = clean::List::Disks;
    bool focus_lines_ = false;  // the lines take the focus from the window once they are there
};

}  // namespace disk_usage
