// Tabs and panes of one window: open, close, activate, split (the right
// pane's undo history kept while it is off), swap and the copy/move to the
// other pane.
#include "browser/browser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <filesystem>

#include "settings/global.h"
#include "settings/store.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace browser {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.mkdir("root/sub");
        dir_.write("root/a.txt", "a");
        other_ = dir_.mkdir("other");
    }
    void TearDown() override { settings::wait_for_saves(); }

    // Opens tabs on the folders named, so that the left pane holds n tabs.
    // Runs the deferred deletions a running event loop would run.
    static bool gone(const QPointer<finder::Finder>& tab) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab.isNull();
    }
    void fill(Browser& b, std::size_t n) {
        while (b.left().tabs.size() < n)
            b.open_tab(false, root_);
    }
    static std::size_t index_of(const Pane& p, finder::Finder* tab) {
        return static_cast<std::size_t>(std::find(p.tabs.begin(), p.tabs.end(), tab) - p.tabs.begin());
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_, other_;
};

TEST_F(Window, NewTabOpensRightOfTheActiveOneOnItsFolder) {
    Browser b(root_, std::nullopt, false);
    ASSERT_EQ(b.left().tabs.size(), 1u);
    EXPECT_EQ(b.primary()->pane, 2);
    b.primary()->go_virtual(finder::places::Virtual{finder::places::VirtualKind::Trash, {}});
    b.run_action("browser::NewTab");
    ASSERT_EQ(b.left().tabs.size(), 2u);
    EXPECT_EQ(b.left().active, 1u);
    EXPECT_EQ(b.primary()->folder, root_);  // the Trash tab's last folder
    EXPECT_FALSE(b.primary()->place);
    EXPECT_EQ(b.current(), b.primary());
    EXPECT_EQ(b.title(), "root");
    int titles = 0;
    QObject::connect(&b, &Browser::title_changed, [&] { ++titles; });
    b.activate(false, 0);
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(b.title(), "Trash");
}

TEST_F(Window, ClosingTabsActivatesTheNeighbourTheTableNames) {
    struct Case {
        std::size_t active, close, want;  // want: index (after closing) of the active tab
        const char* what;
    } cases[] = {
        {1, 1, 1, "closing the active middle tab activates the one right of it"},
        {2, 2, 1, "closing the active last tab activates the one before it"},
        {2, 0, 1, "closing a tab left of the active one keeps the same tab"},
        {0, 2, 0, "closing a tab right of the active one keeps it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b(root_, std::nullopt, false);
        fill(b, 3);
        std::vector<finder::Finder*> tabs = b.left().tabs;
        b.activate(false, c.active);
        QPointer<finder::Finder> closed = tabs[c.close];
        EXPECT_TRUE(b.close_tab(false, c.close));
        ASSERT_EQ(b.left().tabs.size(), 2u);
        EXPECT_EQ(b.left().active, c.want);
        if (c.active != c.close) {
            EXPECT_EQ(b.primary(), tabs[c.active]);
        }
        EXPECT_TRUE(gone(closed));
    }
}

TEST_F(Window, NextAndPreviousTabWrapAround) {
    Browser b(root_, std::nullopt, false);
    b.run_action("browser::PrevTab");
    EXPECT_EQ(b.left().active, 0u);
    fill(b, 3);
    b.activate(false, 0);
    b.run_action("browser::PrevTab");
    EXPECT_EQ(b.left().active, 2u);
    b.run_action("browser::NextTab");
    EXPECT_EQ(b.left().active, 0u);
}

TEST_F(Window, ClosingTheLeftPanesLastTabClosesTheWindow) {
    Browser b(root_, std::nullopt, true);
    int closes = 0;
    QObject::connect(&b, &Browser::close_requested, [&] { ++closes; });
    b.close_tab(false, 0);
    EXPECT_EQ(closes, 1);
}

TEST_F(Window, SplitOpensOnTheLeftFolderAndDiscardsItsTabsWhenTurnedOff) {
    Browser b(root_, std::nullopt, false);
    EXPECT_EQ(b.key_contexts(), std::vector<std::string>{"Browser"});
    b.run_action("browser::SwitchPane");  // nothing with one pane
    b.toggle_split();
    ASSERT_TRUE(b.split());
    EXPECT_EQ(b.key_contexts(), (std::vector<std::string>{"Browser", "split"}));
    EXPECT_EQ(b.primary()->pane, 0);
    EXPECT_EQ(b.active_tab(true)->pane, 1);
    EXPECT_EQ(b.active_tab(true)->folder, root_);
    EXPECT_TRUE(settings::current().dual_pane);

    b.open_tab(true, other_);
    b.open_tab(true, other_);
    ASSERT_EQ(b.right()->tabs.size(), 3u);
    std::vector<QPointer<finder::Finder>> right;
    for (auto* t : b.right()->tabs)
        right.emplace_back(t);
    b.note_focus(b.active_tab(true));
    EXPECT_TRUE(b.focused());
    b.toggle_split();
    EXPECT_FALSE(b.split());
    EXPECT_FALSE(b.focused());
    EXPECT_EQ(b.primary()->pane, 2);
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](auto& p) { return gone(p); }));
    settings::wait_for_saves();
    EXPECT_FALSE(settings::load().dual_pane);

    b.set_split(true);
    EXPECT_EQ(b.right()->tabs.size(), 1u);
}

// The right pane's undo history outlives turning the split off: opened
// again, the pane still undoes what the user did in it.
TEST_F(Window, TurningTheSplitOffAndOnKeepsTheRightPanesUndoHistory) {
    Browser b(root_, std::nullopt, false);
    ASSERT_TRUE(b.run_action("browser::ToggleDualPane"));
    finder::Finder* right = b.active_tab(true);
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(wait_for([&] { return right->items.size() == 2; }));
    right->rename_to(root_ + "/a.txt", "b.txt");
    ASSERT_TRUE(std::filesystem::exists(root_ + "/b.txt"));
    b.run_action("browser::ToggleDualPane");
    ASSERT_FALSE(b.split());
    b.run_action("browser::ToggleDualPane");
    ASSERT_TRUE(b.split());
    right = b.active_tab(true);
    ASSERT_EQ(right->history.undo_list().size(), 1u);
    EXPECT_EQ(right->history.undo_list().back().label(false), "Undo Rename of \u201ca.txt\u201d");
    EXPECT_TRUE(b.primary()->history.undo_list().empty());
    right->undo(false);
    EXPECT_TRUE(std::filesystem::exists(root_ + "/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/b.txt"));
}

TEST_F(Window, ClosingTheRightPanesOnlyTabEndsTheSplit) {
    Browser b(root_, std::nullopt, true);
    ASSERT_TRUE(b.split());
    b.close_tab(true, 0);
    EXPECT_FALSE(b.split());
    EXPECT_FALSE(settings::current().dual_pane);
    // Addressing the right pane of a single window does nothing.
    b.open_tab(true, root_);
    b.activate(true, 0);
    EXPECT_FALSE(b.close_tab(true, 0));
    EXPECT_FALSE(b.split());
}

TEST_F(Window, SwapKeepsTheFocusWithTheSameTab) {
    Browser b(root_, std::nullopt, true);
    finder::Finder* left = b.primary();
    finder::Finder* right = b.active_tab(true);
    b.note_focus(left);
    b.run_action("browser::SwapPanes");
    EXPECT_EQ(b.active_tab(true), left);
    EXPECT_EQ(b.primary(), right);
    EXPECT_EQ(left->pane, 1);
    EXPECT_EQ(right->pane, 0);
    EXPECT_TRUE(b.focused());
    auto pair = b.panes();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->first, left);
    b.run_action("browser::SwitchPane");
    EXPECT_FALSE(b.focused());
}

TEST_F(Window, CopyToTheOtherPaneNeedsASelectionAndAFolder) {
    Browser b(root_, std::nullopt, true);
    finder::Finder* here = b.primary();
    finder::Finder* there = b.active_tab(true);
    ASSERT_TRUE(wait_for([&] { return here->listed && there->listed; }));
    std::vector<std::string> sent_paths;
    std::string sent_dest;
    int sent_mode = 0;
    QObject::connect(here, &finder::Finder::transfer_requested,
                     [&](const std::vector<std::string>& paths, const std::string& dest, int mode) {
                         sent_paths = paths;
                         sent_dest = dest;
                         sent_mode = mode;
                     });
    there->go_virtual(finder::places::Virtual{finder::places::VirtualKind::Recents, {}});
    b.run_action("browser::CopyToOtherPane");
    EXPECT_EQ(here->notice, "Select what to copy or move first.");
    here->select_only(0);
    b.run_action("browser::CopyToOtherPane");
    EXPECT_EQ(here->notice, "The other pane isn't showing a folder to put them in.");
    there->navigate(other_);
    b.run_action("browser::MoveToOtherPane");
    EXPECT_EQ(sent_paths, std::vector<std::string>{here->items[0].path});
    EXPECT_EQ(sent_dest, other_);
    EXPECT_EQ(sent_mode, 2);
}

TEST_F(Window, OpenInOtherPaneShowsTheSelectedFolderAndSplitsFirst) {
    Browser b(root_, std::nullopt, false);
    finder::Finder* tab = b.primary();
    ASSERT_TRUE(wait_for([&] { return tab->listed.has_value(); }));
    ASSERT_TRUE(tab->items[0].is_dir);
    tab->select_only(0);
    b.run_action("browser::OpenInOtherPane");
    ASSERT_TRUE(b.split());
    EXPECT_EQ(b.active_tab(true)->folder, root_ + "/sub");
    EXPECT_TRUE(b.focused());
    // A file selected: the tab's own folder.
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 2; }));
    tab->select_only(1);
    b.note_focus(tab);
    b.run_action("browser::OpenInOtherPane");
    EXPECT_EQ(b.active_tab(true)->folder, root_);
}

TEST_F(Window, TabWithRunningJobsIsNotClosedWithoutConsent) {
    Browser b(root_, std::nullopt, false);
    fill(b, 2);
    bool running = true;
    b.left().tabs[1]->set_jobs_query([&] { return running; });
    int asked = -1;
    QObject::connect(&b, &Browser::close_blocked, [&](bool, int index) { asked = index; });
    EXPECT_FALSE(b.close_tab(false, 1));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(b.left().tabs.size(), 2u);
    EXPECT_TRUE(b.close_tab(false, 1, true));
    EXPECT_EQ(b.left().tabs.size(), 1u);

    // The right pane's tabs go with the split: refused while one has jobs.
    b.set_split(true);
    b.active_tab(true)->set_jobs_query([&] { return running; });
    EXPECT_TRUE(b.has_running_jobs());
    asked = -1;
    b.toggle_split();
    EXPECT_TRUE(b.split());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(b.close_tab(true, 0));
    EXPECT_TRUE(b.split());
    EXPECT_TRUE(b.close_tab(true, 0, true));
    EXPECT_FALSE(b.split());
}

TEST_F(Window, FrameIsSavedOnceAfterTheLastChange) {
    Browser b(root_, std::nullopt, false);
    int saves = 0;
    QObject::connect(&b, &Browser::frame_saved, [&] { ++saves; });
    b.track_frame({10, 20, 800, 600});
    b.track_frame({30, 40, 900, 650});
    ASSERT_TRUE(wait_for([&] { return saves > 0; }));
    EXPECT_EQ(saves, 1);
    settings::wait_for_saves();
    auto frame = settings::load().window_frame;
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (std::array<float, 4>{30, 40, 900, 650}));
}

}  // namespace
}  // namespace browser
