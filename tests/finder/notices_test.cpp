// The tab's notice (6 s, restarted by each new notice) on an injected clock,
// and what reload_folders re-reads.
#include "finder/notices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>

#include "finder/finder.h"
#include "finder/transfer/registry.h"
#include "finder/transfer/transfer.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;
using testing_support::wait_for;

struct FakeClock {
    Notice::Clock::time_point now{};
    std::function<Notice::Clock::time_point()> fn() {
        return [this] { return now; };
    }
};

TEST(NoticeTiming, ALaterNoticeStaysItsFullSixSeconds) {
    FakeClock clock;
    Notice n(clock.fn());
    EXPECT_EQ(n.remaining(), 0ms);
    EXPECT_FALSE(n.expire());
    n.show("first");
    EXPECT_EQ(n.remaining(), 6000ms);
    clock.now += 4s;
    n.show("second");
    struct Step {
        std::chrono::milliseconds at;  // since the first notice
        bool clears;
        std::optional<std::string> text;
    };
    const Step steps[] = {
        {6000ms, false, "second"},  // the first notice's time is up, not the second's
        {9999ms, false, "second"},
        {10000ms, true, std::nullopt},
        {12000ms, false, std::nullopt},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at.count());
        clock.now = Notice::Clock::time_point{} + s.at;
        EXPECT_EQ(n.expire(), s.clears);
        EXPECT_EQ(n.text(), s.text);
    }
}

class Notices : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.write("root/a", "a");
        dir_.write("root/b", "b");
        dir_.mkdir("root/sub");
        tab_ = std::make_unique<Finder>(root_, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value() && tab_->items.size() == 3; }));
    }
    void TearDown() override {
        tab_.reset();
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
    std::unique_ptr<Finder> tab_;
};

TEST_F(Notices, TheTabsTimerClearsOnlyWhenTheLatestNoticeIsDue) {
    FakeClock clock;
    tab_->notice_timing = Notice(clock.fn());
    int changes = 0;
    QObject::connect(tab_.get(), &Finder::changed, [&] { ++changes; });
    tab_->show_notice("first");
    clock.now += 4s;
    tab_->show_notice("second");
    EXPECT_EQ(tab_->notice, "second");
    EXPECT_EQ(changes, 2);

    clock.now += 2s;  // the first notice's 6 s
    tab_->notice_timeout();
    EXPECT_EQ(tab_->notice, "second");
    clock.now += 4s;
    tab_->notice_timeout();
    EXPECT_FALSE(tab_->notice);
    EXPECT_EQ(changes, 3);
}

TEST_F(Notices, ReloadRereadsTheShownFolderOnceAndForgetsCachesOfChangedFolders) {
    const std::string sub = root_ + "/sub", other = dir_.mkdir("other");
    tab_->columns[sub] = {};
    tab_->columns[other] = {};
    tab_->columns[root_ + "/kept"] = {};
    tab_->sizes[sub] = 10;
    tab_->sizes[other + "/"] = 20;
    // A stale listing that no disk change would correct: only a reload does.
    tab_->entries.pop_back();
    tab_->show_listing(std::nullopt);
    ASSERT_EQ(tab_->items.size(), 2u);
    tab_->select_only(1);
    const std::string at_cursor = tab_->items[1].path;

    tab_->reload_folders({root_, other, root_ + "/", sub});
    EXPECT_EQ(tab_->columns.size(), 1u);
    EXPECT_EQ(tab_->columns.count(root_ + "/kept"), 1u);
    EXPECT_TRUE(tab_->sizes.empty());
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 3; }));
    ASSERT_TRUE(tab_->cursor);
    EXPECT_EQ(tab_->items[*tab_->cursor].path, at_cursor) << "the cursor stays on its item";
}

TEST_F(Notices, ReloadListsAnExpandedFolderAgain) {
    tab_->view = settings::ViewKind::List;
    const std::string sub = root_ + "/sub";
    std::size_t at = 0;
    while (at < tab_->items.size() && tab_->items[at].path != sub)
        ++at;
    ASSERT_LT(at, tab_->items.size());
    tab_->set_expanded(at, true);
    ASSERT_TRUE(wait_for([&] { return tab_->children.count(sub) == 1; }));
    EXPECT_TRUE(tab_->children[sub].empty());
    // A stale listing that no disk change would correct: only a reload does.
    listing::Entry stale;
    stale.path = sub + "/stale";
    tab_->children[sub].push_back(stale);
    tab_->reload_folders({sub + "/"});
    EXPECT_TRUE(wait_for([&] { return tab_->children[sub].empty(); }));
}

// A move into a collapsed folder row (a drop on it) reloads that folder:
// the listing it kept from an earlier expansion goes, and expanding it again
// shows the moved file.
TEST_F(Notices, AFileMovedIntoACollapsedFolderShowsWhenItIsExpandedAgain) {
    tab_->view = settings::ViewKind::List;
    finder::transfer::Registry registry;
    registry.attach(tab_.get());
    const std::string sub = root_ + "/sub", a = root_ + "/a";
    auto row_of = [&](const std::string& path) {
        const auto at =
            std::find_if(tab_->items.begin(), tab_->items.end(), [&](const auto& e) { return e.path == path; });
        return static_cast<std::size_t>(at - tab_->items.begin());
    };
    tab_->set_expanded(row_of(sub), true);
    ASSERT_TRUE(wait_for([&] { return tab_->children.count(sub) == 1; }));
    tab_->set_expanded(row_of(sub), false);

    tab_->transfer({a}, sub, transfer::kMove);
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(sub + "/a") && registry.running() == 0; }));
    ASSERT_TRUE(wait_for([&] { return row_of(a) == tab_->items.size(); })) << "the shown folder is listed again";
    tab_->set_expanded(row_of(sub), true);
    EXPECT_TRUE(wait_for([&] { return row_of(sub + "/a") < tab_->items.size(); })) << "the moved file shows";
}

TEST_F(Notices, ReloadWhileSearchingOrOnAPlaceIgnoresTheFolders) {
    tab_->columns[root_] = {};
    tab_->show_virtual(places::Virtual{places::VirtualKind::Trash, {}});
    listing::Entry stale;
    stale.path = root_ + "/a";
    tab_->items.push_back(stale);  // as if the place had listed it
    tab_->reload_folders({root_});
    EXPECT_TRUE(tab_->items.empty()) << "the place is listed afresh";
    EXPECT_EQ(tab_->columns.count(root_), 1u) << "the given folders are not looked at";
}

}  // namespace
}  // namespace finder
