// A tab's body in a window model: the tab bar shows with two or more tabs,
// its close marks, clicks and new-tab button act on the window's panes.
#include "tab_view/tab_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "browser/browser.h"
#include "info/info_window.h"
#include "item_views/file_area.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/tab_view.h"

namespace tab_view {
namespace {

using testing_support::TempDir;

class Body : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.write("root/a.txt", "a");
    }
    void TearDown() override { settings::wait_for_saves(); }

    static void press(TabBar* bar, QRectF r) { QTest::mouseClick(bar, Qt::LeftButton, {}, r.center().toPoint()); }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
};

TEST_F(Body, TabBarShowsWithTwoTabsAndActsOnThePane) {
    browser::Browser window(root_, std::nullopt, false);
    TabView view(window.primary(), &window);
    view.resize(900, 500);
    view.show();
    EXPECT_FALSE(view.tab_bar()->isVisible()) << "one tab: no tab bar";
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);

    window.open_tab(false, root_);
    window.open_tab(false, root_);
    view.sync();
    TabBar* bar = view.tab_bar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->objectName(), "tab-bar");
    EXPECT_EQ(bar->height(), 32);
    ASSERT_EQ(bar->count(), 3u);
    EXPECT_EQ(window.left().active, 2u);

    // The close mark of the first tab closes it without activating it.
    QPointer<finder::Finder> first = window.left().tabs[0];
    finder::Finder* active = window.primary();
    press(bar, bar->close_rect(0));
    EXPECT_EQ(window.left().tabs.size(), 2u);
    EXPECT_EQ(window.primary(), active);
    EXPECT_TRUE(std::find(window.left().tabs.begin(), window.left().tabs.end(), first.data()) ==
                window.left().tabs.end());

    // A click on a tab activates it.
    press(bar, bar->tab_rect(0));
    EXPECT_EQ(window.left().active, 0u);

    // The new-tab button opens a tab on the clicked pane's folder, after the active tab.
    window.primary()->navigate(dir_.mkdir("other"));
    press(bar, bar->new_tab_rect());
    ASSERT_EQ(window.left().tabs.size(), 3u);
    EXPECT_EQ(window.left().active, 1u);
    EXPECT_EQ(window.primary()->folder, dir_ / "other");
}

// With many tabs a tab is narrower than its close mark's place: a press
// beside a tab's close mark, on the next tab, activates that next tab and
// closes nothing.
TEST_F(Body, APressOnANarrowTabActsOnThatTabOnly) {
    browser::Browser window(root_, std::nullopt, false);
    TabView view(window.primary(), &window);
    view.resize(900, 500);
    view.show();
    for (int i = 1; i < 40; ++i)
        window.open_tab(false, root_);
    view.sync();
    TabBar* bar = view.tab_bar();
    ASSERT_EQ(bar->count(), 40u);
    const std::size_t k = 5;
    ASSERT_LT(bar->tab_rect(k).width(), 8 + 16) << "the tabs are narrower than padding and close mark";
    for (std::size_t i = 0; i < bar->count(); ++i)
        EXPECT_TRUE(bar->tab_rect(i).contains(bar->close_rect(i))) << "tab " << i;
    const QRectF next = bar->tab_rect(k + 1);
    const QPointF at(next.left() + 1, next.center().y());
    ASSERT_FALSE(bar->tab_rect(k).contains(at));
    QPointer<finder::Finder> pressed = window.left().tabs[k + 1];
    QTest::mouseClick(bar, Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(window.left().tabs.size(), 40u) << "no tab was closed";
    EXPECT_EQ(window.primary(), pressed.data());
    // A press on a narrow tab's own close mark still closes it.
    QPointer<finder::Finder> closed = window.left().tabs[k];
    press(bar, bar->close_rect(k));
    EXPECT_EQ(window.left().tabs.size(), 39u);
    EXPECT_TRUE(std::find(window.left().tabs.begin(), window.left().tabs.end(), closed.data()) ==
                window.left().tabs.end());
}

TEST_F(Body, RightPaneWithOneTabShowsNoBar) {
    browser::Browser window(root_, std::nullopt, true);
    window.open_tab(false, root_);
    finder::Finder* right = window.active_tab(true);
    ASSERT_TRUE(right);
    TabView view(right, &window);
    view.resize(500, 400);
    view.show();
    EXPECT_FALSE(view.tab_bar()->isVisible());
    EXPECT_EQ(view.tab_bar()->count(), 1u);
}

TEST_F(Body, GridColumnsFollowTheWindowWidth) {
    // The whole width goes to the file area without the sidebar.
    settings::update([](settings::Settings& s) { s.show_sidebar = false; });
    browser::Browser window(root_, std::nullopt, false);
    QWidget host;
    auto* view = new TabView(window.primary(), &window, &host);
    host.resize(452, 400);
    view->resize(452, 400);
    host.show();
    EXPECT_EQ(window.primary()->grid_columns, 4u);
    host.resize(1001, 400);
    view->resize(1001, 400);
    EXPECT_EQ(window.primary()->grid_columns, 9u);
}

}  // namespace
}  // namespace tab_view

namespace tab_view {
namespace {

class FakePreview : public finder::PreviewPort {
public:
    bool visible() const override { return open; }
    void show(const std::vector<std::string>& paths, std::size_t) override {
        open = true;
        shown.push_back(paths);
    }
    void close() override { open = false; }
    bool open = false;
    std::vector<std::vector<std::string>> shown;
};

TEST_F(Body, PreviewFollowsTheSelectionWhileOpen) {
    dir_.write("root/b.txt", "b");
    FakePreview port;
    finder::set_preview_port(&port);
    browser::Browser window(root_, std::nullopt, false);
    finder::Finder* tab = window.primary();
    TabView view(tab, &window);
    ASSERT_TRUE(testing_support::wait_for([&] { return tab->listed.has_value(); }));
    tab->select_only(0);
    tab->toggle_preview();
    ASSERT_TRUE(testing_support::wait_for([&] { return port.shown.size() == 1; }));
    tab->select_only(1);
    ASSERT_TRUE(testing_support::wait_for([&] { return port.shown.size() == 2; }));
    EXPECT_EQ(port.shown.back(), std::vector<std::string>{root_ + "/b.txt"});
    tab->select_only(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(port.shown.size(), 2u) << "an empty selection leaves the preview alone";
    port.open = false;
    tab->select_only(0);
    EXPECT_TRUE(tab->quicklook_paths.empty()) << "a closed preview is no longer followed";
    finder::set_preview_port(nullptr);
}

TEST_F(Body, InspectorFollowsTheSelectionWhenItsItemsOrTheirOrderDiffer) {
    dir_.write("root/b.txt", "b");
    browser::Browser window(root_, std::nullopt, false);
    finder::Finder* tab = window.primary();
    TabView view(tab, &window);
    ASSERT_TRUE(testing_support::wait_for([&] { return tab->items.size() == 2; }));
    tab->select_only(0);  // no inspector yet: nothing to follow
    info::toggle_inspector(tab->selected_entries());
    QPointer<info::InfoWindow> inspector = info::inspector();
    ASSERT_TRUE(inspector);
    auto shown = [&] {
        std::vector<std::string> out;
        for (const auto& e : inspector->state().entries())
            out.push_back(e.path);
        return out;
    };
    tab->select_only(1);
    EXPECT_EQ(shown(), std::vector<std::string>{root_ + "/b.txt"});
    tab->select_only(std::nullopt);
    EXPECT_EQ(shown(), std::vector<std::string>{root_ + "/b.txt"}) << "an empty selection leaves it alone";
    tab->selection = {root_ + "/a.txt", root_ + "/b.txt"};
    Q_EMIT tab->selection_changed();
    EXPECT_EQ(shown(), (std::vector<std::string>{root_ + "/a.txt", root_ + "/b.txt"}));
    info::toggle_inspector({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Body, PendingRenameOpensOnceItsItemIsListed) {
    browser::Browser window(root_, std::nullopt, false);
    finder::Finder* tab = window.primary();
    TabView view(tab, &window);
    ASSERT_TRUE(testing_support::wait_for([&] { return tab->listed.has_value(); }));
    const std::string made = root_ + "/untitled folder";
    tab->pending_rename = made;
    Q_EMIT tab->items_reset();  // a render before the folder exists
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab->renaming);
    dir_.mkdir("root/untitled folder");
    tab->load();
    ASSERT_TRUE(testing_support::wait_for([&] { return tab->renaming.has_value(); }));
    EXPECT_EQ(tab->renaming->path, made);
    EXPECT_FALSE(tab->pending_rename);
}

}  // namespace
}  // namespace tab_view
