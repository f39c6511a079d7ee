#pragma once
// browser_window::BrowserWindow: the window of one browser::Browser. It shows
// the active tab of each pane (a stack of tab bodies per pane, so inactive
// tabs stay alive but are not drawn), a 1-pixel divider in the separator
// colour while split, declares the key contexts "Browser" (plus "split") with
// the window's action handlers, keeps its title on the focused tab's title,
// and hands moves and resizes after the first expose to the model, which saves
// the frame a second after the last change. It is a main window, so that the
// application's menu bar (given by the window decorator) sits above the panes.
//
// Ownership: the window owns nothing of the model; closing the window deletes
// its Browser (and with it the tabs), and a Browser that closes its last tab
// closes its window.
//
// Main thread only.

#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser.h"

namespace finder {
class Finder;
}
namespace tab_view {
class TabView;
}

class QStackedWidget;

namespace browser_window {

class BrowserWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit BrowserWindow(browser::Browser* browser, QWidget* parent = nullptr);
    ~BrowserWindow() override;

    browser::Browser* browser() const { return browser_; }
    // The body of a tab (null when the tab has none yet).
    tab_view::TabView* view_of(finder::Finder* tab) const;
    QStackedWidget* pane_stack(bool right) const { return right ? right_ : left_; }
    QWidget* divider() const { return divider_; }

    // The window of a browser, if one is open.
    static BrowserWindow* of(const browser::Browser* browser);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync_tabs();
    // A tab with running copies or moves asks before it closes.
    void ask_to_close(bool right, int index);
    void place_panes();
    void update_title();
    void note_frame();
    tab_view::TabView* ensure_view(finder::Finder* tab);

    QPointer<browser::Browser> browser_;
    QWidget* root_;
    QStackedWidget* left_;
    QStackedWidget* right_;
    QWidget* divider_;
    std::map<finder::Finder*, QPointer<tab_view::TabView>> views_;
    std::optional<std::array<float, 4>> bounds_;
    bool shown_ = false;
};

// Opens file-manager windows through the browser model: installs the window
// system (screens, window count, making, raising and activating windows), the
// browser::NewWindow action, and the browser module's actions and keys.
// Once, at start-up, after the settings are installed.
void install();

// What every new file-manager window gets before it is shown (the
// application's menu bar); none by default.
void set_window_decorator(std::function<void(QMainWindow*)> decorate);

// A new window on `folder`, selecting `item` once listed.
void open_window(const std::string& folder, const std::optional<std::string>& item);
// A new window on `folder`, selecting `items` (its own entries) once listed.
void open_window_selecting(const std::string& folder, const std::vector<std::string>& items);

}  // namespace browser_window
