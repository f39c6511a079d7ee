// The cleanup pages' state over a fixture home: scans and default ticks,
// ticks the user took away, page-only moves with a truthful notice, the last
// copy of a set kept, copies checked again before they move, a move that
// neither stops a duplicate search nor stops when the window goes, and the
// two-click Trash that disarms.
#include "disk_usage/clean.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cleanup/fixture.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace disk_usage::clean {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

class Cleaning : public ::testing::Test {
protected:
    void SetUp() override {
        t.write("Downloads/a.iso", std::string(3000, 'i'));
        t.write("Downloads/b.deb", std::string(2000, 'd'));
        t.write(".cache/app/blob", std::string(cleanup::kCacheMinimum, 'c'));
        copy = std::string(cleanup::kCopyMinimum, 'x');
        copy[5] = 'y';
        t.write("Music/one.flac", copy);
        t.write("Music/two.flac", copy);
        t.write("Old/three.flac", copy);
        cleanup::testing::set_mtime(t / "Old/three.flac", 1000);
        cleanup::testing::set_mtime(t / "Music/one.flac", 2000);
        cleanup::testing::set_mtime(t / "Music/two.flac", 3000);
        ports.index = cleanup::testing::fixture_index();
        ports.roots = [this] { return std::make_pair(t.path(), t.path()); };
        ports.opened = [] { return cleanup::Opened{}; };
        ports.trash = [this](const std::string& p) -> std::pair<std::optional<std::string>, std::string> {
            if (p.find("b.deb") != std::string::npos)
                return {std::nullopt, "Permission denied"};
            moved.push_back(p);
            std::filesystem::remove_all(p);
            return {"/trash/" + p, {}};
        };
        ports.trash_folders = [this] { return std::vector<std::string>{t / ".local/share/Trash"}; };
        ports.erase = [this]() -> std::optional<std::string> {
            ++erased;
            std::filesystem::remove_all(t / ".local/share/Trash/files/gone");
            return std::nullopt;
        };
    }

    TempDir t;
    std::string copy;
    Clean::Ports ports;
    std::vector<std::string> moved;
    int erased = 0;
};

TEST_F(Cleaning, OverviewScansTicksAndTotals) {
    Clean c(ports);
    c.open_list(List::Space);
    EXPECT_FALSE(c.freeable());
    ASSERT_TRUE(wait_for([&] { return c.finding.empty() && c.trash_state != Clean::TrashState::Unmeasured; }));
    // Installers and caches start ticked; the Trash counts, large files do not.
    EXPECT_EQ(c.found[List::Installers].first.size(), 2u);
    EXPECT_TRUE(c.ticked.count(t / "Downloads/a.iso"));
    EXPECT_TRUE(c.ticked.count(t / ".cache/app"));
    EXPECT_EQ(c.freeable(), 3000u + 2000u + cleanup::kCacheMinimum);

    // Untick one installer, rescan: it stays unticked.
    c.open_list(List::Installers);
    c.toggle(t / "Downloads/a.iso");
    c.again();
    ASSERT_TRUE(wait_for([&] { return c.found.count(List::Installers) > 0; }));
    EXPECT_FALSE(c.ticked.count(t / "Downloads/a.iso"));
    EXPECT_TRUE(c.ticked.count(t / "Downloads/b.deb"));
    EXPECT_TRUE(c.ticked.count(t / ".cache/app")) << "the caches page is not touched";
    EXPECT_EQ(c.ticked_summary(), std::make_pair(std::uint64_t{1}, std::uint64_t{2000}));

    // Moving moves only this page's ticked lines and reports what moved.
    c.toggle(t / "Downloads/a.iso");
    EXPECT_EQ(c.to_move(), (std::vector<std::string>{t / "Downloads/a.iso", t / "Downloads/b.deb"}));
    c.trash_ticked();
    ASSERT_TRUE(wait_for([&] { return !c.busy(); }));
    EXPECT_EQ(moved, std::vector<std::string>{t / "Downloads/a.iso"});
    ASSERT_TRUE(c.notice);
    EXPECT_EQ(*c.notice, "Moved 1 item (3 KB) to the Trash \u00b7 Couldn't move \u201cb.deb\u201d: Permission denied");
    EXPECT_TRUE(std::filesystem::exists(t / ".cache/app"));
    EXPECT_EQ(c.found[List::Installers].first.size(), 1u);
}

TEST_F(Cleaning, DuplicatesKeepOneCopyAndAreCheckedAgain) {
    Clean c(ports);
    c.open_list(List::Copies);
    ASSERT_TRUE(wait_for([&] { return c.copies.has_value(); }));
    ASSERT_EQ(c.copies->size(), 1u);
    const auto& files = (*c.copies)[0].files;
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, t / "Old/three.flac");
    EXPECT_EQ(c.lines().size(), 4u);  // the header and three copies

    // Tick All ticks every copy, yet the oldest stays behind.
    c.tick_all();
    EXPECT_TRUE(c.all_ticked());
    const auto plan = c.to_move();
    EXPECT_EQ(plan.size(), 2u);
    EXPECT_EQ(std::count(plan.begin(), plan.end(), t / "Old/three.flac"), 0);

    // A copy that changed since it was compared is not moved.
    t.write("Music/two.flac", copy + "changed");
    c.trash_ticked();
    ASSERT_TRUE(wait_for([&] { return !c.busy(); }));
    EXPECT_EQ(moved, std::vector<std::string>{t / "Music/one.flac"});
    ASSERT_TRUE(c.notice);
    EXPECT_NE(c.notice->find("Couldn't move \u201ctwo.flac\u201d: it changed since it was found"), std::string::npos)
        << *c.notice;
    EXPECT_TRUE(std::filesystem::exists(t / "Old/three.flac"));
    // It is no copy any more: it leaves its set, which keeps one file and
    // goes, and its tick goes with it.
    EXPECT_TRUE(c.copies->empty());
    EXPECT_FALSE(c.ticked.count(t / "Music/two.flac"));
    EXPECT_TRUE(c.to_move().empty());
    // keep_oldest with a group out of range changes nothing.
    const auto before = c.ticked;
    c.keep_oldest(7);
    EXPECT_EQ(c.ticked, before);
}

// A move started while duplicates are compared leaves the search to finish
// (no "Comparing…" forever), and once started it moves every item even when
// the window closes meanwhile.
TEST_F(Cleaning, AMoveRunsToItsEndBesideASearch) {
    std::atomic<bool> index_open{false}, trash_open{false};
    std::mutex m;
    std::vector<std::string> tried;
    auto listed = ports.index.files_at_least;
    ports.index.files_at_least = [&, listed](const std::string& folder, std::uint64_t minimum) {
        while (minimum == cleanup::kCopyMinimum && !index_open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return listed(folder, minimum);
    };
    ports.trash = [&](const std::string& p) -> std::pair<std::optional<std::string>, std::string> {
        while (!trash_open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(m);
        tried.push_back(p);
        return {"/trash/" + p, {}};
    };
    auto c = std::make_unique<Clean>(ports);
    c->open_list(List::Copies);
    ASSERT_TRUE(c->copy_progress);
    c->open_list(List::Installers);
    ASSERT_TRUE(wait_for([&] { return c->found.count(List::Installers) > 0; }));
    c->trash_ticked();
    ASSERT_TRUE(c->busy());

    index_open = true;
    ASSERT_TRUE(wait_for([&] { return c->copies.has_value(); })) << "the search was not displaced";
    EXPECT_FALSE(c->copy_progress);
    EXPECT_EQ(c->copies->size(), 1u);

    c.reset();  // the window closes while the move waits
    trash_open = true;
    ASSERT_TRUE(wait_for([&] {
        std::lock_guard lock(m);
        return tried.size() == 2;
    }));
    std::lock_guard lock(m);
    EXPECT_EQ(tried, (std::vector<std::string>{t / "Downloads/a.iso", t / "Downloads/b.deb"}));
}

TEST_F(Cleaning, EmptyingArmsThenDisarms) {
    t.write(".local/share/Trash/files/gone", std::string(500, 'g'));
    t.mkdir(".local/share/Trash/info");
    Clean c(ports);
    c.open_list(List::Space);
    ASSERT_TRUE(wait_for([&] { return c.trash_state == Clean::TrashState::Measured; }));
    EXPECT_EQ(c.trash_bytes, 500u);
    ASSERT_EQ(c.trash_folders.size(), 1u);
    EXPECT_EQ(c.trash_folders[0].path, t / ".local/share/Trash");
    c.empty_trash();
    EXPECT_TRUE(c.empty_armed);
    EXPECT_EQ(erased, 0);
    // Left alone, the armed button disarms.
    ASSERT_TRUE(wait_for([&] { return !c.empty_armed; }));
    c.empty_trash();
    c.empty_trash();
    ASSERT_TRUE(wait_for([&] { return erased == 1 && !c.busy(); }));
    EXPECT_EQ(*c.notice, "The Trash was emptied");
    ASSERT_TRUE(wait_for([&] { return c.trash_bytes == 0; }));
}

}  // namespace
}  // namespace disk_usage::clean
