#pragma once
// tab_view::TabView: the body of one file-manager tab. Its root carries the
// key context "Finder" and is the tab's one focusable widget (the list and
// the other views pass presses on to it), so "the tab has the focus" means
// QApplication::focusWidget() == this. Top to bottom: the toolbar, the tab bar
// (while the pane holds two or more tabs), the file area with the preview
// pane at its right, the path bar and the status bar; the sidebar column at
// the left. Regions built by other features come from `regions()`; a region
// whose builder is unset is left out. Quick Look follows the selection while
// its panel is open, and so does the inspector; the mouse's back and forward
// buttons step through the tab's history.
//
// Main thread only.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "browser/browser.h"

namespace finder {
class Finder;
}
namespace item_views {
class FileArea;
}

namespace tab_view {

class TabBar;
class Toolbar;
class ScopeBar;

// Builders of the regions other features draw; each takes the tab and its
// window and returns a widget the tab body owns.
struct Regions {
    using Builder = std::function<QWidget*(finder::Finder* tab, browser::Browser* window)>;
    Builder sidebar;
    Builder toolbar;
    Builder preview_pane;
    Builder path_bar;
    Builder status_bar;
};
Regions& regions();

class TabView : public QWidget {
    Q_OBJECT
public:
    TabView(finder::Finder* tab, browser::Browser* window, QWidget* parent = nullptr);

    finder::Finder* tab() const { return tab_; }
    item_views::FileArea* file_area() const { return area_; }
    TabBar* tab_bar() const { return tab_bar_; }
    // The toolbar (null when a region builder replaced it) and the scope bar.
    Toolbar* toolbar() const { return toolbar_; }
    ScopeBar* scope_bar() const { return scope_bar_; }
    // True while this tab's root holds the keyboard focus.
    bool focused() const;
    // Re-reads the pane, the tab count and the settings that show regions.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void follow_quicklook();
    // The inspector (Get Info following the selection) shows the selected
    // items when they differ from what it shows, in count or order.
    void follow_inspector();
    void store_widths();
    // The conflict prompt covers the main column (right of the sidebar), a
    // sheet the whole tab.
    void place_prompt();

    finder::Finder* tab_;
    QPointer<browser::Browser> window_;
    item_views::FileArea* area_;
    TabBar* tab_bar_;
    Toolbar* toolbar_ = nullptr;
    ScopeBar* scope_bar_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* prompt_ = nullptr;
    QWidget* sheet_ = nullptr;
    QWidget* options_ = nullptr;
    QLayout* column_ = nullptr;
    QWidget* path_bar_ = nullptr;
    QWidget* status_bar_ = nullptr;
    std::uint64_t settings_observer_ = 0;

public:
    ~TabView() override;
};

}  // namespace tab_view
