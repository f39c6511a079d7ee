// The job registry with a real tab: a job's completion (undo step, also for
// a partial job, and the notice), the undo step of a drop going to the tab
// the drag began in, the waiting plan of a request with
// conflicts, rows that show only after 400 ms (through an injected clock and
// a held-back worker), a job that outlives its closed tab, and Move to Trash
// and its undo of a big selection, and Put Back of many items, as jobs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "finder/finder.h"
#include "finder/places/trash_records.h"
#include "finder/transfer/registry.h"
#include "settings/global.h"
#include "support/bound_socket.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "trash_fixture.h"

namespace finder::transfer {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;
using trash_fixture::exists;
using trash_fixture::read;

class TransferRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        settings::install(settings::Settings{});
        src_ = dir_.mkdir("src");
        dest_ = dir_.mkdir("dest");
        tab_ = std::make_unique<Finder>(dest_, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
        registry_.attach(tab_.get());
        registry_.set_clock([this] { return now_; });
    }
    void TearDown() override {
        tab_.reset();
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }
    // Holds workers back until release() runs them.
    void hold_workers() {
        registry_.set_runner([this](std::function<void()> fn) { held_.push_back(std::move(fn)); });
    }
    void release() {
        auto work = std::move(held_);
        held_.clear();
        for (auto& fn : work)
            fn();
    }
    // Writes `count` files f1000.txt, f1001.txt, … into `folder` below the
    // test's folder, each holding its index.
    std::vector<std::string> write_many(const std::string& folder, std::size_t count) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i)
            paths.push_back(dir_.write(folder + "/f" + std::to_string(1000 + i) + ".txt", std::to_string(i)));
        return paths;
    }
    static std::size_t present(const std::vector<std::string>& paths) {
        return static_cast<std::size_t>(
            std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return exists(p); }));
    }
    // The counts a job's row shows.
    static std::string row_of(const Job& job) {
        return row_text(job.progress->done, job.progress->total, job.counts_items || job.progress->counts_items);
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string src_, dest_;
    std::unique_ptr<Finder> tab_;
    Registry registry_;
    Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
    std::vector<std::function<void()>> held_;
};

TEST_F(TransferRegistry, AFinishedJobIsOneUndoStepAndSelectsItsResults) {
    std::string a = dir_.write("src/a.txt", "a");
    std::string b = dir_.write("src/b.txt", "b");
    tab_->transfer({a, b}, dest_, kCopy);
    EXPECT_EQ(registry_.jobs(tab_.get()).size(), 1u);
    EXPECT_TRUE(tab_->has_running_jobs());
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_FALSE(tab_->has_running_jobs());
    EXPECT_EQ(read(dest_ + "/a.txt"), "a");
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);
    const std::vector<std::string> results{dest_ + "/a.txt", dest_ + "/b.txt"};
    EXPECT_EQ(tab_->history.undo_list().back().results(), results);
    ASSERT_TRUE(wait_for([&] { return tab_->selection.size() == 2; }));
    EXPECT_EQ(tab_->selection, (std::set<std::string>(results.begin(), results.end())));
    EXPECT_FALSE(tab_->notice);
}

TEST_F(TransferRegistry, EveryTabReadsItsFreeSpaceAgainWhenAJobEnds) {
    // One disk whose free space the test sets.
    auto free = std::make_shared<std::atomic<std::uint64_t>>(1'000'000);
    set_free_space_source([free](const std::string&) { return std::optional<std::uint64_t>(free->load()); });
    struct Reset {
        ~Reset() { set_free_space_source({}); }
    } reset;
    const std::string a = dir_.write("src/a.txt", "a");
    dir_.mkdir("elsewhere");
    // The copy's source pane, its destination pane (tab_) and a pane the copy doesn't touch.
    Finder from(src_, std::nullopt, nullptr), untouched(dir_ / "elsewhere", std::nullopt, nullptr);
    tab_->reload_folders({dest_});
    ASSERT_TRUE(wait_for([&] { return from.listed && untouched.listed && tab_->free_space == free->load(); }));
    registry_.attach(&from);
    registry_.attach(&untouched);
    ASSERT_EQ(from.free_space, free->load());

    *free = 400'000;
    from.transfer({a}, dest_, kCopy);
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    for (const Finder* tab : {&from, tab_.get(), &untouched}) {
        SCOPED_TRACE(tab->folder);
        EXPECT_TRUE(wait_for([&] { return tab->free_space == free->load(); }));
    }
}

TEST_F(TransferRegistry, AStoppedOrFailedJobRecordsWhatItDidAndShowsTheError) {
    std::string one = dir_.write("src/one.txt", "1");
    std::string two = dir_.write("src/two.txt", "2");
    hold_workers();
    tab_->transfer({one, two}, dest_, kMove);
    dir_.write("dest/two.txt", "appeared meanwhile");  // after planning
    release();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(tab_->notice, "An item named \u201ctwo.txt\u201d already exists in \u201cdest\u201d.");
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);
    EXPECT_EQ(tab_->history.undo_list().back().results(), std::vector<std::string>{dest_ + "/one.txt"});
    tab_->undo(false);  // takes back exactly the part that was done
    EXPECT_EQ(read(one), "1");
    EXPECT_EQ(read(dest_ + "/two.txt"), "appeared meanwhile");

    // Stopping a held job before it starts: nothing moves, "Stopped." shows.
    tab_->transfer({one}, dest_, kMove);
    ASSERT_EQ(registry_.jobs(tab_.get()).size(), 1u);
    registry_.stop(registry_.jobs(tab_.get()).front().id);
    release();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(tab_->notice, "Stopped.");
    EXPECT_TRUE(exists(one));
}

TEST_F(TransferRegistry, ACopyCarriesOnPastSocketsAndTellsWhatItLeftOut) {
    dir_.write("src/app/notes.txt", "n");
    dir_.write("src/app/run/state.txt", "s");
    testing_support::BoundSocket one(src_ + "/app/agent.sock");
    ASSERT_TRUE(one.ok());
    struct Case {
        std::string also;  // a second socket, or none
        const char* told;
    };
    const Case cases[] = {
        {"", "\u201cagent.sock\u201d was left out: a socket can't be copied."},
        {"app/run/db.sock", "2 sockets were left out: sockets can't be copied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        std::unique_ptr<testing_support::BoundSocket> second;
        if (!c.also.empty()) {
            second = std::make_unique<testing_support::BoundSocket>(src_ + "/" + c.also);
            ASSERT_TRUE(second->ok());
        }
        tab_->notice.reset();
        tab_->transfer({src_ + "/app"}, dest_, kCopy);
        ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
        EXPECT_EQ(tab_->notice, c.told);
        const std::string copy = dest_ + "/app";
        EXPECT_EQ(read(copy + "/notes.txt"), "n");
        EXPECT_EQ(read(copy + "/run/state.txt"), "s");
        EXPECT_FALSE(exists(copy + "/agent.sock"));
        ASSERT_FALSE(tab_->history.undo_list().empty());
        EXPECT_EQ(tab_->history.undo_list().back().results(), std::vector<std::string>{copy});
        std::filesystem::remove_all(copy);
    }
}

TEST_F(TransferRegistry, RowsShowOnlyAfter400Milliseconds) {
    std::string a = dir_.write("src/a.txt", "a");
    hold_workers();
    int redraws = 0;
    QObject::connect(&registry_, &Registry::changed, [&](Finder* t) { redraws += t == tab_.get(); });
    tab_->transfer({a}, dest_, kCopy);
    ASSERT_EQ(registry_.jobs(tab_.get()).size(), 1u);
    EXPECT_EQ(registry_.jobs(tab_.get()).front().title, "Copying \u201ca.txt\u201d to \u201cdest\u201d");
    EXPECT_TRUE(registry_.shown_jobs(tab_.get()).empty());
    now_ += std::chrono::milliseconds(399);
    EXPECT_TRUE(registry_.shown_jobs(tab_.get()).empty());
    now_ += std::chrono::milliseconds(1);
    EXPECT_EQ(registry_.shown_jobs(tab_.get()).size(), 1u);
    // The tick keeps redrawing while the job runs.
    int before = redraws;
    ASSERT_TRUE(wait_for([&] { return redraws > before + 1; }));
    release();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_TRUE(registry_.shown_jobs(tab_.get()).empty());
}

TEST_F(TransferRegistry, ConflictsWaitForAnswersAndBlockTheTab) {
    std::string a = dir_.write("src/a.txt", "new a");
    std::string b = dir_.write("src/b.txt", "new b");
    std::string c = dir_.write("src/c.txt", "c");
    dir_.write("dest/a.txt", "old a");
    dir_.write("dest/b.txt", "old b");
    tab_->transfer({a, c}, dest_, kCopy);
    ASSERT_NE(registry_.conflicts(tab_.get()), nullptr);
    EXPECT_TRUE(registry_.jobs(tab_.get()).empty());
    EXPECT_TRUE(tab_->prompt_waiting());
    // While the prompt waits, the tab starts no other copy or move (with or
    // without conflicts, through the tab or the registry), stays on its
    // folder and runs no command.
    int tabs_asked = 0;
    QObject::connect(tab_.get(), &Finder::open_tab_requested, [&] { ++tabs_asked; });
    const struct {
        const char* what;
        std::function<void()> attempt;
    } attempts[] = {
        {"a conflicting copy", [&] { tab_->transfer({b}, dest_, kCopy); }},
        {"a move without conflicts", [&] { tab_->transfer({c}, dest_, kMove); }},
        {"a move asked of the registry", [&] { registry_.transfer(tab_.get(), {c}, dest_, kMove); }},
        {"going to another folder", [&] { tab_->navigate(src_); }},
        {"a command", [&] { tab_->run(menu::Command::OpenInNewTab{src_}); }},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        attempt.attempt();
        ASSERT_NE(registry_.conflicts(tab_.get()), nullptr);
        EXPECT_EQ(registry_.conflicts(tab_.get())->items.front().from, a) << "the first plan still waits";
        EXPECT_TRUE(registry_.jobs(tab_.get()).empty());
        EXPECT_EQ(tab_->folder, dest_);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(exists(c));
    EXPECT_FALSE(exists(dest_ + "/c.txt"));
    EXPECT_EQ(tabs_asked, 0);
    registry_.resolve(tab_.get(), kStop);
    EXPECT_FALSE(tab_->prompt_waiting());
    EXPECT_EQ(registry_.conflicts(tab_.get()), nullptr);
    EXPECT_FALSE(exists(dest_ + "/c.txt"));

    tab_->transfer({a, b, c}, dest_, kCopy);
    registry_.toggle_apply_all(tab_.get());
    EXPECT_TRUE(registry_.conflicts(tab_.get())->apply_to_all);
    registry_.resolve(tab_.get(), 1);
    EXPECT_EQ(registry_.conflicts(tab_.get()), nullptr);
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(read(dest_ + "/a.txt"), "new a");
    EXPECT_EQ(read(dest_ + "/b.txt"), "new b");
    EXPECT_EQ(read(dest_ + "/c.txt"), "c");
    tab_->undo(false);  // the new copies go, the old items come back from the Trash
    EXPECT_EQ(read(dest_ + "/a.txt"), "old a");
    EXPECT_EQ(read(dest_ + "/b.txt"), "old b");
    EXPECT_FALSE(exists(dest_ + "/c.txt"));
}

// A drop into this tab from a drag that began in another tab is the other
// tab's action: its history gets the undo step (the focus and Ctrl+Z stayed
// there), also after a conflict prompt, and this tab's older entry stays.
// Once the acting tab is closed, the step goes to the receiving tab.
TEST_F(TransferRegistry, TheActingTabOfADropGetsTheUndoStep) {
    Finder source(src_, std::nullopt, nullptr);
    registry_.attach(&source);
    tab_->record(undo::Op::of({}, {dir_.write("dest/older.zip", "z")}).named("Compress"));
    std::string a = dir_.write("src/a.txt", "a");
    std::string b = dir_.write("src/b.txt", "new b");
    dir_.write("dest/b.txt", "old b");
    const struct {
        const char* what;
        std::string item;
        bool asks;
    } drops[] = {{"a plain move", a, false}, {"a move that asks first", b, true}};
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.what);
        tab_->transfer({drop.item}, dest_, kMove, &source);
        if (drop.asks) {
            ASSERT_NE(registry_.conflicts(tab_.get()), nullptr);
            registry_.resolve(tab_.get(), 0);  // keep both
        }
        ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
        EXPECT_FALSE(exists(drop.item));
        EXPECT_EQ(tab_->history.undo_list().size(), 1u) << "the receiving tab's history is unchanged";
        ASSERT_FALSE(source.history.undo_list().empty());
        EXPECT_EQ(source.history.undo_list().back().label(false),
                  "Undo Move of \u201c" + std::filesystem::path(drop.item).filename().string() + "\u201d");
        source.undo(false);
        EXPECT_TRUE(exists(drop.item)) << "the source tab's Ctrl+Z moved it back";
        EXPECT_TRUE(exists(dest_ + "/older.zip"));
    }
    {
        auto closing = std::make_unique<Finder>(src_, std::nullopt, nullptr);
        hold_workers();
        tab_->transfer({a}, dest_, kMove, closing.get());
        closing.reset();
        release();
    }
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    ASSERT_EQ(tab_->history.undo_list().size(), 2u);
    EXPECT_EQ(tab_->history.undo_list().back().label(false), "Undo Move of \u201ca.txt\u201d");
}

TEST_F(TransferRegistry, AJobOutlivesItsClosedTab) {
    std::string a = dir_.write("src/a.txt", "a");
    hold_workers();
    tab_->transfer({a}, dest_, kCopy);
    dir_.write("dest/z.txt", "old");
    tab_->transfer({dir_.write("src/z.txt", "new")}, dest_, kCopy);  // leaves a waiting plan
    ASSERT_NE(registry_.conflicts(tab_.get()), nullptr);
    const Finder* gone = tab_.get();
    tab_.reset();
    EXPECT_EQ(registry_.conflicts(gone), nullptr);
    EXPECT_EQ(registry_.running(), 1u);
    release();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(read(dest_ + "/a.txt"), "a");
}

// A plan that still waits for answers when its tab closes transfers nothing,
// and says so: in the status line of the tab a drag began in while that is
// open, else on the notice (titled as its job would have been).
TEST_F(TransferRegistry, AClosedTabsWaitingPlanTellsThatNothingWasTransferred) {
    std::vector<std::pair<std::string, std::string>> told;
    registry_.set_notice(
        [&](const std::string& title, const std::string& detail) { told.emplace_back(title, detail); });
    const std::string a = dir_.write("src/a.txt", "new a"), b = dir_.write("src/b.txt", "new b");
    const std::string c = dir_.write("src/c.txt", "c");
    dir_.write("dest/a.txt", "old a");
    dir_.write("dest/b.txt", "old b");
    Finder source(src_, std::nullopt, nullptr);
    registry_.attach(&source);
    const std::string waited = "\u201d was still waiting for an answer when its tab closed.";
    const std::string copied_b = "Nothing was copied: \u201cb.txt" + waited;
    const std::string moved_b = "Nothing was moved: \u201cb.txt" + waited;
    const std::string moved_a = "Nothing was moved: \u201ca.txt" + waited;
    const struct {
        const char* name;
        std::vector<std::string> paths;
        std::uint8_t mode;
        bool dragged;       // from `source`, which stays open
        bool answer_first;  // the first conflict is answered before the tab closes
        std::string title;
        std::string detail;
    } cases[] = {
        {"a copy", {c, b}, kCopy, false, false, "Copying 2 items to \u201cdest\u201d", copied_b},
        {"a move answered in part", {a, b, c}, kMove, false, true, "Moving 3 items to \u201cdest\u201d", moved_b},
        {"a dragged move", {a}, kMove, true, false, "", moved_a},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        told.clear();
        source.notice.reset();
        auto closing = std::make_unique<Finder>(dest_, std::nullopt, nullptr);
        registry_.attach(closing.get());
        closing->transfer(t.paths, dest_, t.mode, t.dragged ? &source : nullptr);
        ASSERT_NE(registry_.conflicts(closing.get()), nullptr);
        if (t.answer_first)
            registry_.resolve(closing.get(), 1);  // a.txt: replace; b.txt still asks
        closing.reset();
        QCoreApplication::processEvents();
        if (t.dragged) {
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(source.notice, t.detail);
        } else {
            EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{t.title, t.detail}}));
            EXPECT_FALSE(source.notice);
        }
        EXPECT_EQ(registry_.running(), 0u);
        EXPECT_EQ(read(dest_ + "/a.txt"), "old a");
        EXPECT_EQ(read(dest_ + "/b.txt"), "old b");
        EXPECT_FALSE(exists(dest_ + "/c.txt"));
        EXPECT_TRUE(exists(a) && exists(b) && exists(c));
    }
    // A plan answered to its end starts its job and tells nothing when the tab closes.
    told.clear();
    auto closing = std::make_unique<Finder>(dest_, std::nullopt, nullptr);
    registry_.attach(closing.get());
    hold_workers();
    closing->transfer({b}, dest_, kCopy);
    registry_.resolve(closing.get(), 0);
    closing.reset();
    release();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(read(dest_ + "/b 2.txt"), "new b");
}

// A folder on another device than the test's temporary folder (tmpfs in
// /dev/shm), removed at the end; empty when there is none.
struct OtherDevice {
    OtherDevice(const std::string& near) {
        std::string templ = "/dev/shm/tolvane-undo-XXXXXX";
        struct stat a {
        }, b{};
        if (::mkdtemp(templ.data()) && ::stat(templ.c_str(), &a) == 0 && ::stat(near.c_str(), &b) == 0 &&
            a.st_dev != b.st_dev)
            path = templ;
        else if (templ.find('X') == std::string::npos)
            std::filesystem::remove_all(templ);
    }
    ~OtherDevice() {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

TEST_F(TransferRegistry, UndoingAMoveAcrossDevicesIsAJobWithProgress) {
    OtherDevice other(dest_);
    if (other.path.empty())
        GTEST_SKIP() << "no second device at /dev/shm";
    std::filesystem::create_directories(other.path + "/src");
    const std::string big = other.path + "/src/big.bin";
    const std::string data(3 << 20, 'x');
    std::ofstream(big, std::ios::binary) << data;
    tab_->transfer({big}, dest_, kMove);
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    ASSERT_TRUE(exists(dest_ + "/big.bin"));
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);

    hold_workers();
    tab_->undo(false);
    const auto jobs = registry_.jobs(tab_.get());
    ASSERT_EQ(jobs.size(), 1u) << "the copy back runs off the UI thread";
    EXPECT_EQ(jobs.front().title, "Moving \u201cbig.bin\u201d back to \u201csrc\u201d");
    EXPECT_TRUE(tab_->undoing);
    EXPECT_TRUE(exists(dest_ + "/big.bin")) << "nothing moved yet";
    tab_->undo(false);
    tab_->undo(true);
    EXPECT_EQ(registry_.jobs(tab_.get()).size(), 1u) << "no second revert while one runs";

    release();
    EXPECT_EQ(jobs.front().progress->total.load(), data.size());
    EXPECT_EQ(jobs.front().progress->done.load(), data.size());
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_FALSE(tab_->undoing);
    EXPECT_EQ(read(big), data);
    EXPECT_FALSE(exists(dest_ + "/big.bin"));
    EXPECT_TRUE(tab_->history.undo_list().empty());
    ASSERT_EQ(tab_->history.redo_list().size(), 1u);
    EXPECT_EQ(tab_->history.redo_list().back().results(), std::vector<std::string>{big});
    EXPECT_FALSE(tab_->notice);

    // Redo goes across again, as a job too.
    tab_->undo(true);
    ASSERT_EQ(registry_.jobs(tab_.get()).size(), 1u);
    release();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(read(dest_ + "/big.bin"), data);
    EXPECT_FALSE(exists(big));
    EXPECT_EQ(tab_->history.undo_list().size(), 1u);
}

TEST_F(TransferRegistry, AStoppedUndoAcrossDevicesStaysOnTheList) {
    OtherDevice other(dest_);
    if (other.path.empty())
        GTEST_SKIP() << "no second device at /dev/shm";
    const std::string item = other.path + "/a.txt";
    std::ofstream(item) << "a";
    tab_->transfer({item}, dest_, kMove);
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    hold_workers();
    tab_->undo(false);
    ASSERT_EQ(registry_.running(), 1u);
    registry_.stop_all();
    release();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(read(dest_ + "/a.txt"), "a");
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(tab_->notice, "Stopped.");
    EXPECT_EQ(tab_->history.undo_list().size(), 1u) << "what wasn't done can still be undone";
    EXPECT_TRUE(tab_->history.redo_list().empty());
}

// Select All and Move to Trash in a big folder, then undo: jobs with rows,
// so the window answers while the items move. Stopped before the first item,
// nothing moves; run, every item is in the Trash and known to Put Back, one
// undo step; undone, every item is back.
TEST_F(TransferRegistry, MovingManyItemsToTheTrashAndBackAreJobs) {
    const std::size_t count = Finder::kTrashJobFrom + 20;
    const std::string many = dir_.mkdir("many");
    const std::vector<std::string> paths = write_many("many", count);
    dir_.write("many/zz-kept.txt", "kept");
    Finder tab(many, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.listed && tab.items.size() == count + 1; }));
    registry_.attach(&tab);
    auto in_place = [&] { return present(paths); };

    hold_workers();
    tab.run(menu::Command::MoveToTrash{paths});
    auto jobs = registry_.jobs(&tab);
    ASSERT_EQ(jobs.size(), 1u) << "the items move off the UI thread";
    EXPECT_EQ(jobs.front().title, "Moving 120 items to the Trash");
    EXPECT_EQ(row_of(jobs.front()), "0 of 120 items");
    EXPECT_EQ(in_place(), count) << "nothing moved yet";
    registry_.stop(jobs.front().id);
    release();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(in_place(), count);
    EXPECT_EQ(tab.notice, "Stopped.");
    EXPECT_TRUE(tab.history.undo_list().empty());

    tab.run(menu::Command::MoveToTrash{paths});
    jobs = registry_.jobs(&tab);
    ASSERT_EQ(jobs.size(), 1u);
    release();
    EXPECT_EQ(row_of(jobs.front()), "120 of 120 items");
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(in_place(), 0u);
    const places::Records records = places::trash_records();
    std::size_t known = 0;
    for (const auto& [trashed, former] : records)
        known += exists(trashed) && std::find(paths.begin(), paths.end(), former) != paths.end();
    EXPECT_EQ(known, count) << "every item is in the Trash, and Put Back knows where it came from";
    ASSERT_EQ(tab.history.undo_list().size(), 1u);
    EXPECT_EQ(tab.history.undo_list().back().moves.size(), count);
    EXPECT_TRUE(wait_for([&] { return tab.items.size() == 1 && tab.selection.count(many + "/zz-kept.txt"); }));

    tab.undo(false);
    jobs = registry_.jobs(&tab);
    ASSERT_EQ(jobs.size(), 1u) << "the items come back off the UI thread";
    EXPECT_EQ(jobs.front().title, "Moving 120 items back");
    EXPECT_EQ(in_place(), 0u);
    release();
    EXPECT_EQ(row_of(jobs.front()), "120 of 120 items") << "renames out of the Trash: counted as items, not bytes";
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(in_place(), count);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(read(paths[i]), std::to_string(i));
    EXPECT_TRUE(tab.history.undo_list().empty());
    EXPECT_EQ(tab.history.redo_list().size(), 1u);
    EXPECT_TRUE(wait_for([&] { return tab.items.size() == count + 1 && tab.selection.size() == count; }));
}

// Select All in the Trash and Put Back: a job with a row too. Stopped
// before the first item, nothing moves; run, every item is back where it came
// from and forgotten by Put Back, one undo step, and the cursor is on the
// item left in the Trash.
TEST_F(TransferRegistry, PuttingManyItemsBackIsAJob) {
    const std::size_t count = Finder::kTrashJobFrom + 20;
    const std::vector<std::string> paths = write_many("many", count);
    const std::string kept = dir_.write("many/zz-kept.txt", "kept");
    std::vector<std::string> all = paths;
    all.push_back(kept);
    trash_cmd::Trashed trashed = trash_cmd::trash_items(all);
    ASSERT_FALSE(trashed.error);
    places::remember_trashed(trashed.moved);
    std::vector<std::string> in_trash;
    for (std::size_t i = 0; i < count; ++i)
        in_trash.push_back(trashed.moved[i].second);
    const std::string kept_in_trash = trashed.moved.back().second;

    Finder tab(dest_, std::nullopt, nullptr);
    registry_.attach(&tab);
    tab.go_virtual(places::Virtual{places::VirtualKind::Trash, {}});
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == count + 1; }));
    auto in_place = [&] { return present(paths); };

    hold_workers();
    tab.run(menu::Command::PutBack{in_trash});
    auto jobs = registry_.jobs(&tab);
    ASSERT_EQ(jobs.size(), 1u) << "the items move off the UI thread";
    EXPECT_EQ(jobs.front().title, "Putting back 120 items");
    EXPECT_EQ(row_of(jobs.front()), "0 of 120 items");
    EXPECT_EQ(in_place(), 0u) << "nothing moved yet";
    registry_.stop(jobs.front().id);
    release();
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(in_place(), 0u);
    EXPECT_EQ(tab.notice, "Stopped.");
    EXPECT_TRUE(tab.history.undo_list().empty());
    EXPECT_EQ(places::trash_records().size(), count + 1);

    tab.run(menu::Command::PutBack{in_trash});
    jobs = registry_.jobs(&tab);
    ASSERT_EQ(jobs.size(), 1u);
    release();
    EXPECT_EQ(row_of(jobs.front()), "120 of 120 items");
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(in_place(), count);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(read(paths[i]), std::to_string(i));
    const places::Records records = places::trash_records();
    EXPECT_EQ(records.size(), 1u) << "Put Back forgets what it put back";
    EXPECT_EQ(records.count(kept_in_trash), 1u);
    ASSERT_EQ(tab.history.undo_list().size(), 1u);
    EXPECT_EQ(tab.history.undo_list().back().moves.size(), count);
    EXPECT_TRUE(wait_for([&] { return tab.items.size() == 1 && tab.selection.count(kept_in_trash); }));

    // Undone, they go to the Trash again; the row counts them, as nothing is copied.
    tab.undo(false);
    jobs = registry_.jobs(&tab);
    ASSERT_EQ(jobs.size(), 1u);
    release();
    EXPECT_EQ(row_of(jobs.front()), "120 of 120 items");
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    EXPECT_EQ(in_place(), 0u);
    EXPECT_EQ(places::trash_records().size(), count + 1);
}

// Undoing a big copy is a job that moves the copies to the Trash: its row
// names and counts them.
TEST_F(TransferRegistry, UndoingABigCopyNamesAndCountsTheCopies) {
    const std::size_t count = Finder::kTrashJobFrom + 20;
    const std::vector<std::string> paths = write_many("src", count);
    tab_->transfer(paths, dest_, kCopy);
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);

    hold_workers();
    tab_->undo(false);
    auto jobs = registry_.jobs(tab_.get());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.front().title, "Moving 120 items to the Trash");
    release();
    EXPECT_EQ(row_of(jobs.front()), "120 of 120 items");
    ASSERT_TRUE(wait_for([&] { return registry_.running() == 0; }));
    for (const auto& p : paths) {
        EXPECT_TRUE(exists(p));
        EXPECT_FALSE(exists(dest_ + "/" + std::filesystem::path(p).filename().string()));
    }
    EXPECT_EQ(tab_->history.redo_list().size(), 1u);
}

}  // namespace
}  // namespace finder::transfer
