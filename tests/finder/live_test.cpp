// Live refresh from disk changes (the tab's own watch, or the engine's
// changes), the status line and folder sizes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "finder/fake_port.h"
#include "finder/finder.h"
#include "finder/items_model.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

class Live : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.write("root/a.txt", "aaaa");
        dir_.mkdir("root/sub");
        dir_.write("root/sub/inner.bin", "12345");
        dir_.mkdir("root/empty");
    }
    void TearDown() override { settings::wait_for_saves(); }

    static bool shows(const Finder& tab, const std::string& path) {
        for (const auto& e : tab.items) {
            if (e.path == path)
                return true;
        }
        return false;
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
};

TEST_F(Live, FilesMadeAndRemovedOnDiskShowWithoutTheEngine) {
    Finder tab(root_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.select_only(0);
    std::string kept = tab.items[0].path;

    std::string made = dir_.write("root/new.txt", "n");
    EXPECT_TRUE(wait_for([&] { return shows(tab, made); }));
    ASSERT_TRUE(tab.cursor);
    EXPECT_EQ(tab.items[*tab.cursor].path, kept);

    ASSERT_EQ(std::remove(made.c_str()), 0);
    EXPECT_TRUE(wait_for([&] { return !shows(tab, made); }));

    // A change inside an expanded folder re-lists that folder.
    std::size_t sub = 0;
    while (sub < tab.items.size() && tab.items[sub].name.view() != "sub")
        ++sub;
    ASSERT_LT(sub, tab.items.size());
    tab.set_expanded(sub, true);
    ASSERT_TRUE(wait_for([&] { return shows(tab, root_ + "/sub/inner.bin"); }));
    std::string deep = dir_.write("root/sub/later.txt", "l");
    EXPECT_TRUE(wait_for([&] { return shows(tab, deep); }));
}

TEST_F(Live, EngineChangesReloadWhatTheyTouch) {
    auto port = std::make_shared<testing::FakePort>();
    auto tab = std::make_unique<Finder>(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab->listed.has_value(); }));
    EXPECT_EQ(port->visits, std::vector<std::string>{root_});
    EXPECT_TRUE(wait_for([&] { return tab->index_status == "999 entries indexed"; }));

    std::string made = dir_.write("root/made.txt", "m");
    // A change in a subfolder that is not expanded does not reload the folder.
    port->emit_changes({{root_ + "/sub", 0}});
    // A kind-1 change on an ancestor covers the folder.
    port->emit_changes({{dir_.path(), 1}});
    EXPECT_TRUE(wait_for([&] { return shows(*tab, made); }));

    // A closed tab withdraws its subscription.
    EXPECT_EQ(port->live_listeners(), 1u);
    tab.reset();
    EXPECT_EQ(port->live_listeners(), 0u);
}

// A collapsed folder keeps its listing for the next expansion, but nothing
// watches it: a change the engine reports in it lets the listing go, so the
// next expansion shows what the folder holds now.
TEST_F(Live, AFolderThatChangedWhileCollapsedIsListedAfreshOnExpanding) {
    auto port = std::make_shared<testing::FakePort>();
    Finder tab(root_, std::nullopt, port);
    tab.view = settings::ViewKind::List;
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    const std::string sub = root_ + "/sub";
    auto row_of = [&](const std::string& path) {
        const auto at = std::find_if(tab.items.begin(), tab.items.end(), [&](const auto& e) { return e.path == path; });
        return static_cast<std::size_t>(at - tab.items.begin());
    };
    tab.set_expanded(row_of(sub), true);
    ASSERT_TRUE(wait_for([&] { return shows(tab, sub + "/inner.bin"); }));
    tab.set_expanded(row_of(sub), false);
    ASSERT_FALSE(shows(tab, sub + "/inner.bin"));

    const std::string later = dir_.write("root/sub/later.txt", "l");
    ASSERT_EQ(std::remove((sub + "/inner.bin").c_str()), 0);
    // The shown folder's own change comes in the same batch: once it shows, the batch is applied.
    const std::string marker = dir_.write("root/marker.txt", "m");
    port->emit_changes({{sub, 0}, {root_, 0}});
    ASSERT_TRUE(wait_for([&] { return shows(tab, marker); }));

    tab.set_expanded(row_of(sub), true);
    EXPECT_TRUE(wait_for([&] { return shows(tab, later); })) << "the new file shows";
    EXPECT_FALSE(shows(tab, sub + "/inner.bin")) << "the removed one doesn't";
}

// A folder row's item count follows its folder: after a change the engine
// reports in it, and after a job that touched it.
TEST_F(Live, AFolderRowsItemCountFollowsItsFolder) {
    auto port = std::make_shared<testing::FakePort>();
    Finder tab(root_, std::nullopt, port);
    const std::string sub = root_ + "/sub";
    auto count_is = [&](std::uint64_t n) {
        const auto it = tab.item_counts.find(sub);
        return it != tab.item_counts.end() && it->second == n;
    };
    ASSERT_TRUE(wait_for([&] { return count_is(1); }));

    dir_.write("root/sub/later.txt", "l");
    dir_.write("root/sub/more.txt", "m");
    port->emit_changes({{sub, 0}});
    EXPECT_TRUE(wait_for([&] { return count_is(3); })) << "after the engine's change";

    ASSERT_EQ(std::remove((sub + "/more.txt").c_str()), 0);
    tab.reload_folders({sub});
    EXPECT_TRUE(wait_for([&] { return count_is(2); })) << "after a job";
}

namespace {

// The inotify watches this process holds, all its watchers together.
std::size_t inotify_watches() {
    std::size_t n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream in(fd.path());
        for (std::string line; std::getline(in, line);)
            n += line.starts_with("inotify wd:");
    }
    return n;
}

}  // namespace

// A folder another program makes in the shown folder, among many older
// folder rows, has its item count (or its size) follow what comes into it a
// moment later where nothing else follows it: the engine off, its first index
// being built, or out of watches for new folders; also after a search. The
// tab's own watches stay few all the while, and its rows' watches go when it
// goes to another folder.
TEST_F(Live, ANewFolderRowFollowsWhatComesIntoIt) {
    constexpr int kOld = 100;  // more folder rows than the tab watches
    for (int i = 0; i < kOld; ++i)
        dir_.mkdir("root/old" + std::to_string(i));
    const std::string outside = dir_.mkdir("outside");
    const auto put = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
    struct Held {
        std::uint64_t items, bytes;
    };
    const struct {
        const char* name;
        std::function<void(const std::string& dir)> make;  // the folder as it comes
        Held made;
        std::function<void(const std::string& dir)> fill;  // what comes into it later
        Held filled;
    } ways[] = {
        {"made empty, a file written in it later",
         [](const std::string& dir) { std::filesystem::create_directory(dir); },
         {0, 0},
         [&](const std::string& dir) { put(dir + "/video.webm", "12345"); },
         {1, 5}},
        {"made empty, a file moved into it later",
         [](const std::string& dir) { std::filesystem::create_directory(dir); },
         {0, 0},
         [&](const std::string& dir) {
             put(outside + "/moved.webm", "12345");
             std::filesystem::rename(outside + "/moved.webm", dir + "/moved.webm");
         },
         {1, 5}},
        {"moved in with files inside, one more written later",
         [&](const std::string& dir) {
             const std::string made = outside + "/made";
             std::filesystem::create_directory(made);
             put(made + "/a.txt", "a");
             put(made + "/b.txt", "b");
             std::filesystem::rename(made, dir);
         },
         {2, 2},
         [&](const std::string& dir) { put(dir + "/c.webm", "12345"); },
         {3, 7}},
    };
    const auto new_folder = [&](std::size_t way) { return root_ + "/new" + std::to_string(way); };

    enum class Engine { Off, Indexing, OutOfWatches };
    const struct {
        const char* name;
        Engine engine;
    } engines[] = {
        {"the engine off", Engine::Off},
        {"its first index being built", Engine::Indexing},
        {"the engine out of watches", Engine::OutOfWatches},
    };
    const std::size_t levels = static_cast<std::size_t>(std::count(root_.begin(), root_.end(), '/'));
    for (const auto& e : engines) {
        for (const bool sizes : {false, true}) {
            SCOPED_TRACE(std::string(e.name) + (sizes ? ", sizes" : ", item counts"));
            settings::update([&](settings::Settings& s) { s.calculate_sizes = sizes; });
            std::shared_ptr<testing::FakePort> port;
            if (e.engine != Engine::Off) {
                port = std::make_shared<testing::FakePort>();
                port->status_value.ready = e.engine == Engine::OutOfWatches;
                // The index knows each new folder only as it came.
                for (std::size_t n = 0; n < std::size(ways); ++n) {
                    port->unfollowed.push_back(new_folder(n));
                    port->known_sizes[new_folder(n)] = ways[n].made.bytes;
                }
            }
            const std::size_t watches_before = inotify_watches();
            Finder tab(root_, std::nullopt, port);
            const auto held = [&](const std::string& dir, Held want) {
                const auto& known = sizes ? tab.sizes : tab.item_counts;
                const auto it = known.find(dir);
                return it != known.end() && it->second == (sizes ? want.bytes : want.items);
            };
            ASSERT_TRUE(wait_for([&] { return held(root_ + "/old0", {0, 0}); }));
            for (std::size_t n = 0; n < std::size(ways); ++n) {
                SCOPED_TRACE(ways[n].name);
                const std::string dir = new_folder(n);
                ways[n].make(dir);
                if (port)
                    port->emit_changes({{root_, 0}});
                ASSERT_TRUE(wait_for([&] { return held(dir, ways[n].made); }));
                if (port) {
                    // Search results shown meanwhile.
                    tab.set_query("new");
                    ASSERT_TRUE(wait_for([&] { return tab.searching; }));
                    tab.set_query("");
                    ASSERT_FALSE(tab.searching);
                }
                ways[n].fill(dir);
                ASSERT_TRUE(wait_for([&] { return held(dir, ways[n].filled); }));
                // The shown folder (once more for its move alone), those
                // above it and a few rows (and the watch for volumes the
                // first tab makes).
                EXPECT_LE(tab.row_watches().size(), Finder::kRowWatches);
                EXPECT_LE(inotify_watches() - watches_before, 2 + levels + Finder::kRowWatches + 1);
            }
            if (!sizes) {
                // Sizes switched on later are what the folders hold now.
                tab.flip_calculate_sizes();
                for (std::size_t n = 0; n < std::size(ways); ++n) {
                    SCOPED_TRACE(ways[n].name);
                    EXPECT_TRUE(wait_for([&] {
                        const auto it = tab.sizes.find(new_folder(n));
                        return it != tab.sizes.end() && it->second == ways[n].filled.bytes;
                    }));
                }
            }
            for (std::size_t n = 0; n < std::size(ways); ++n)
                std::filesystem::remove_all(new_folder(n));

            tab.navigate(root_ + "/sub");
            ASSERT_TRUE(wait_for([&] { return tab.listed == root_ + "/sub"; }));
            EXPECT_TRUE(tab.row_watches().empty()) << "no folder rows there";
        }
    }
}

// The engine's changes are matched against what the tab shows on the engine's
// thread: a change that cannot touch the tab never reaches the main thread.
TEST_F(Live, ChangesOutsideWhatATabShowsNeverReachIt) {
    auto port = std::make_shared<testing::FakePort>();
    Finder tab(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    const std::string parent = dir_.path();
    const struct {
        const char* name;
        SearchPort::Change change;
        bool reaches;
    } cases[] = {
        {"the shown folder", {root_, 0}, true},
        {"a folder below it", {root_ + "/sub/deep", 0}, true},
        {"a whole subtree holding it", {parent, 1}, true},
        {"its parent alone", {parent, 0}, false},
        {"a sibling", {parent + "/elsewhere", 0}, false},
        {"a sibling sharing its name's start", {root_ + "-other", 0}, false},
        {"far away", {"/far/away", 1}, false},
    };
    // A change on the shown folder follows each case: once it has arrived, the
    // case's change has arrived before it or never will.
    auto notices_for = [&](const SearchPort::Change& change, bool reaches) {
        const std::uint64_t before = tab.change_notices;
        port->emit_changes({change});
        port->emit_changes({{root_, 0}});
        EXPECT_TRUE(wait_for([&] { return tab.change_notices >= before + (reaches ? 2 : 1); }));
        return tab.change_notices - before;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notices_for(c.change, c.reaches), c.reaches ? 2u : 1u);
    }

    // A search of the whole disk may be touched by any change.
    tab.this_mac = true;
    tab.set_query("a");
    ASSERT_TRUE(wait_for([&] { return tab.searching; }));
    EXPECT_EQ(notices_for({"/far/away", 0}, true), 2u);
}

// In the column view the tab watches each column it shows that the engine
// does not follow: the folders from the strip's root down and the column of
// a selected folder. A column that goes loses its watch.
TEST_F(Live, ColumnsTheEngineDoesNotFollowAreWatchedByTheTab) {
    auto port = std::make_shared<testing::FakePort>();
    const std::string sub = root_ + "/sub", empty = root_ + "/empty";
    port->unfollowed = {root_, sub};
    Finder tab(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    auto select = [&](const std::string& path) {
        for (std::size_t i = 0; i < tab.items.size(); ++i)
            if (tab.items[i].path == path)
                tab.select_only(i);
    };
    tab.set_view(settings::ViewKind::Columns);
    EXPECT_EQ(tab.own_watches(), std::vector<std::string>{root_});
    select(sub);
    EXPECT_EQ(tab.own_watches(), (std::vector<std::string>{root_, sub}));
    select(empty);  // the engine follows it
    EXPECT_EQ(tab.own_watches(), std::vector<std::string>{root_});

    tab.column_into(sub, std::nullopt);
    ASSERT_TRUE(wait_for([&] { return tab.listed && *tab.listed == sub; }));
    EXPECT_EQ(tab.own_watches(), (std::vector<std::string>{root_, sub}));
    auto column_shows = [&](const std::string& dir, const std::string& path) {
        auto list = tab.column_entries(dir);
        return list && std::any_of(list->begin(), list->end(), [&](const auto& e) { return e.path == path; });
    };
    ASSERT_TRUE(wait_for([&] { return column_shows(root_, root_ + "/a.txt"); }));
    const std::string made = dir_.write("root/made.txt", "m");
    EXPECT_TRUE(wait_for([&] { return column_shows(root_, made); }));

    tab.set_view(settings::ViewKind::List);
    EXPECT_EQ(tab.own_watches(), std::vector<std::string>{sub});
}

// The engine may report the two folders of a move apart, seconds apart on a
// busy machine, and the tab's own watch may see one of them first: the tab
// follows its folder to the new place either way.
TEST_F(Live, ATabFollowsAMoveReportedInTwoParts) {
    struct Case {
        const char* name;
        bool own_watch_first;  // the tab watches the old parent itself
    };
    const Case cases[] = {
        {"the old folder first, the new one well after", false},
        {"the new folder first, then the tab's own watch, then the old one", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = dir_.mkdir("from" + std::to_string(n));
        const std::string to = dir_.mkdir("to" + std::to_string(n++));
        dir_.write(from.substr(dir_.path().size() + 1) + "/Trip/photo.jpg", "p");
        auto port = std::make_shared<testing::FakePort>();
        if (c.own_watch_first)
            port->unfollowed = {from};
        Finder tab(from + "/Trip", std::nullopt, port);
        ASSERT_TRUE(wait_for([&] { return tab.listed && shows(tab, from + "/Trip/photo.jpg"); }));

        std::filesystem::rename(from + "/Trip", to + "/Trip");
        if (c.own_watch_first)
            port->emit_changes({{to, 0}});
        else
            port->emit_changes({{from, 0}});
        ASSERT_TRUE(wait_for([&] { return tab.listing_note.has_value(); }));  // gone, looked for
        if (c.own_watch_first) {
            port->emit_changes({{from, 0}});
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            port->emit_changes({{to, 0}});
        }
        EXPECT_TRUE(wait_for([&] { return tab.folder == to + "/Trip" && shows(tab, to + "/Trip/photo.jpg"); }))
            << "the tab shows " << tab.folder;
    }
}

// The tab watches the folders above the shown one that the engine does not
// follow for their rename, move or deletion alone: files coming and going
// there all the time never reach it, while such a folder renamed takes the
// tab along.
TEST_F(Live, ABusyFolderAboveReachesTheTabOnlyWhenItMoves) {
    const std::string top = dir_.path();
    const std::string busy = dir_.mkdir("busy");
    const std::string shown = dir_.mkdir("busy/shown");
    dir_.write("busy/shown/kept.txt", "k");
    auto port = std::make_shared<testing::FakePort>();
    port->unfollowed = {top, busy, shown};
    Finder tab(shown, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.listed && shows(tab, shown + "/kept.txt"); }));

    const std::uint64_t before = tab.above_notices;
    for (const std::string& dir : {busy, top}) {
        for (int i = 0; i < 20; ++i) {
            const std::string file = dir + "/scratch" + std::to_string(i);
            std::ofstream(file) << i;
            std::filesystem::rename(file, file + ".done");
            std::filesystem::remove(file + ".done");
            std::filesystem::create_directory(file);
            std::filesystem::remove(file);
        }
    }
    // The tab's watch on the shown folder reports this after all of them.
    const std::string after = dir_.write("busy/shown/after.txt", "a");
    ASSERT_TRUE(wait_for([&] { return shows(tab, after); }));
    EXPECT_EQ(tab.above_notices, before);

    const std::string moved = top + "/moved";
    std::filesystem::rename(busy, moved);
    EXPECT_TRUE(wait_for([&] { return tab.folder == moved + "/shown" && shows(tab, moved + "/shown/kept.txt"); }))
        << "the tab shows " << tab.folder;
}

TEST_F(Live, StatusTextWhileIndexing) {
    auto port = std::make_shared<testing::FakePort>();
    port->status_value = {false, 0, 2'345'678};
    Finder tab(root_, std::nullopt, port);
    EXPECT_TRUE(wait_for([&] { return !tab.index_status.empty(); }));
    EXPECT_EQ(tab.index_status, "indexing: 2.3M entries so far (the first run lists the whole disk, ~25s)");
    port->status_value = {true, 1'234'567, 0};
    EXPECT_TRUE(wait_for([&] { return tab.index_status == "1,234,567 entries indexed"; }));
}

// Once the index is there nothing is polled: the status follows the engine's
// changes and the volumes follow the mount table and the GVfs folder.
TEST_F(Live, StatusAndVolumesFollowChangesWithoutPolling) {
    env_.set("XDG_RUNTIME_DIR", dir_.runtime_dir("run"));
    dir_.mkdir("run/gvfs");
    auto port = std::make_shared<testing::FakePort>();
    Finder tab(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.index_status == "999 entries indexed"; }));

    // A server mounted through GVfs shows up as a folder of its root.
    const std::string share = dir_.mkdir("run/gvfs/smb-share:server=nas,share=music");
    EXPECT_TRUE(wait_for([&] { return std::ranges::find(tab.volumes, share) != tab.volumes.end(); }));

    const int asked = port->status_calls;
    wait_for([] { return false; }, 2500);
    EXPECT_EQ(port->status_calls, asked) << "the status was polled with nothing changing";

    port->status_value = {true, 1000, 0};
    port->emit_changes({{root_, 0}});
    EXPECT_TRUE(wait_for([&] { return tab.index_status == "1,000 entries indexed"; }));
}

// While the engine builds its first index it reports no changes: the shown
// folder is watched by the tab itself until the index is there.
TEST_F(Live, FilesMadeWhileTheFirstIndexIsBuiltShow) {
    auto port = std::make_shared<testing::FakePort>();
    port->status_value = {false, 0, 1000};
    Finder tab(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    std::string early = dir_.write("root/early.txt", "e");
    EXPECT_TRUE(wait_for([&] { return shows(tab, early); }));

    // Once the index answers, changes come from the engine alone.
    port->status_value = {true, 1000, 0};
    ASSERT_TRUE(wait_for([&] { return tab.index_status == "1,000 entries indexed"; }));
    std::string later = dir_.write("root/later.txt", "l");
    EXPECT_FALSE(wait_for([&] { return shows(tab, later); }, 1500));
    port->emit_changes({{root_, 0}});
    EXPECT_TRUE(wait_for([&] { return shows(tab, later); }));
}

TEST_F(Live, SizesComeFromTheIndexAndElseFromWalking) {
    settings::update([](settings::Settings& s) { s.calculate_sizes = true; });
    auto port = std::make_shared<testing::FakePort>();
    port->known_sizes[root_ + "/sub"] = 4242;
    Finder tab(root_, std::nullopt, port);
    EXPECT_TRUE(wait_for([&] { return tab.sizes.size() == 2; }));
    EXPECT_EQ(tab.sizes[root_ + "/sub"], 4242u);
    EXPECT_EQ(tab.sizes[root_ + "/empty"], 0u);

    Finder offline(root_, std::nullopt, nullptr);
    EXPECT_TRUE(wait_for([&] { return offline.sizes.size() == 2; }));
    EXPECT_EQ(offline.sizes[root_ + "/sub"], 5u);
}

TEST_F(Live, BatchRulesWhileSearchingOrShowingAPlace) {
    auto port = std::make_shared<testing::FakePort>();
    Finder tab(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.set_query("a");
    ASSERT_TRUE(wait_for([&] { return tab.searching; }));
    auto runs = [&] { return port->query_count(); };
    // Folder scope: a change outside the folder re-runs nothing, one at any depth inside does.
    tab.apply_changes({{dir_.path() + "/elsewhere", 0}});
    EXPECT_EQ(runs(), 1u);
    tab.apply_changes({{root_ + "/sub/deep/x", 0}, {root_, 0}});
    EXPECT_TRUE(wait_for([&] { return runs() == 2; }));
    // Whole-computer scope: every batch re-runs.
    tab.this_mac = true;
    tab.apply_changes({{"/far/away", 0}});
    EXPECT_TRUE(wait_for([&] { return runs() == 3; }));

    // A virtual place is not refreshed by disk changes.
    tab.go_virtual(places::Virtual{places::VirtualKind::Recents, {}});
    tab.apply_changes({{root_, 1}});
    EXPECT_TRUE(tab.items.empty());
    EXPECT_FALSE(tab.listed && tab.entries.size() > 0);
}

TEST_F(Live, StaleSizesOfShownFoldersAreReadAgainAndOthersForgotten) {
    settings::update([](settings::Settings& s) { s.calculate_sizes = true; });
    auto port = std::make_shared<testing::FakePort>();
    port->known_sizes[root_ + "/sub"] = 10;
    port->known_sizes[root_ + "/empty"] = 0;
    Finder tab(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.sizes.size() == 2; }));
    tab.sizes["/not/shown"] = 7;
    {
        std::lock_guard lock(port->mutex);
        port->known_sizes[root_ + "/sub"] = 20;
    }
    tab.apply_changes({{root_ + "/sub/inner.bin", 0}, {"/not/shown/x", 0}});
    EXPECT_FALSE(tab.sizes.count("/not/shown"));
    EXPECT_EQ(tab.sizes[root_ + "/sub"], 10u);  // kept until the new value arrives
    EXPECT_TRUE(wait_for([&] { return tab.sizes[root_ + "/sub"] == 20; }));
}

// What a model of the tab's rows told its views, through its own signals.
struct ModelLog {
    explicit ModelLog(ItemsModel& model) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context, [this] { ++layouts; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex&, int first, int last) { removed.emplace_back(first, last); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                             if (roles == QList<int>{ItemsModel::SelectedRole})
                                 ++selection_repaints;
                             else
                                 repainted.emplace_back(a.row(), b.row());
                         });
    }
    QObject context;  // the connections end with the log
    int resets = 0, layouts = 0, selection_repaints = 0;
    std::vector<std::pair<int, int>> inserted, removed, repainted;
};

std::optional<int> row_of_path(const Finder& tab, const std::string& path) {
    for (std::size_t i = 0; i < tab.items.size(); ++i)
        if (tab.items[i].path == path)
            return static_cast<int>(i);
    return std::nullopt;
}

void set_mtime(const std::string& path, std::int64_t secs) {
    const timespec times[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A file written in the shown folder updates its row where it stands: its
// row is repainted when what it shows changed, and nothing at all is
// repainted when only facts the row does not show changed.
TEST_F(Live, ContentChangesUpdateTheirRowInPlace) {
    const std::string file = root_ + "/a.txt";
    constexpr std::int64_t kThen = 1'600'000'000;  // a date shown to the minute
    set_mtime(file, kThen);
    auto port = std::make_shared<testing::FakePort>();
    Finder tab(root_, std::nullopt, port);
    // Listed, with the folders' item counts in (they repaint every row).
    ASSERT_TRUE(wait_for([&] { return row_of_path(tab, file) && tab.item_counts.size() == 2; }));
    ItemsModel model(&tab);
    const struct {
        const char* name;
        std::size_t size;
        std::int64_t mtime;
        bool repaints;
    } cases[] = {
        {"a size shown differently", 3000, kThen, true},
        {"a date in the same minute, same size", 3000, kThen + 10, false},
        {"a date shown differently", 3000, kThen + 7200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelLog log(model);
        dir_.write("root/a.txt", std::string(c.size, 'x'));
        set_mtime(file, c.mtime);
        port->emit_changes({{root_, 0}});
        ASSERT_TRUE(wait_for([&] {
            auto row = row_of_path(tab, file);
            return row && tab.items[*row].size == c.size && tab.items[*row].modified == c.mtime;
        }));
        const int row = *row_of_path(tab, file);
        EXPECT_EQ(log.resets, 0);
        EXPECT_EQ(log.layouts, 0);
        EXPECT_TRUE(log.inserted.empty());
        EXPECT_TRUE(log.removed.empty());
        const std::vector<std::pair<int, int>> repainted =
            c.repaints ? std::vector<std::pair<int, int>>{{row, row}} : std::vector<std::pair<int, int>>{};
        EXPECT_EQ(log.repainted, repainted);
    }
}

// Items made or deleted in the shown folder are inserted or removed as rows
// of their own at their places in the tab's order; the selection stays.
TEST_F(Live, MadeAndDeletedItemsAreTheirRowsAlone) {
    auto port = std::make_shared<testing::FakePort>();
    Finder tab(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    ItemsModel model(&tab);
    const std::string kept = root_ + "/sub";
    tab.select_only(static_cast<std::size_t>(*row_of_path(tab, kept)));
    const struct {
        const char* name;
        std::string path;
        bool make;
    } cases[] = {
        {"a file after the others", root_ + "/b.txt", true},
        {"a folder before the selection's row", root_ + "/folder", true},
        {"a file before the other files", root_ + "/0.txt", true},
        {"a file", root_ + "/a.txt", false},
        {"a folder before the selection's row", root_ + "/empty", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelLog log(model);
        const std::optional<int> was = row_of_path(tab, c.path);
        if (c.make && c.path.ends_with(".txt"))
            dir_.write(c.path.substr(dir_.path().size() + 1), "new");
        else if (c.make)
            ASSERT_EQ(::mkdir(c.path.c_str(), 0755), 0);
        else
            ASSERT_EQ(::remove(c.path.c_str()), 0);
        port->emit_changes({{root_, 0}});
        ASSERT_TRUE(wait_for([&] { return row_of_path(tab, c.path).has_value() == c.make; }));
        EXPECT_EQ(log.resets, 0);
        EXPECT_EQ(log.layouts, 0);
        if (c.make) {
            const int row = *row_of_path(tab, c.path);
            EXPECT_EQ(log.inserted, (std::vector<std::pair<int, int>>{{row, row}}));
            EXPECT_TRUE(log.removed.empty());
        } else {
            EXPECT_EQ(log.removed, (std::vector<std::pair<int, int>>{{*was, *was}}));
            EXPECT_TRUE(log.inserted.empty());
        }
        EXPECT_EQ(model.rowCount(), static_cast<int>(tab.items.size()));
        EXPECT_EQ(tab.selection, (PathSet{kept}));
        ASSERT_TRUE(tab.cursor);
        EXPECT_EQ(tab.items[*tab.cursor].path, kept);
        // The rows stand as a new listing of the folder orders them.
        Finder fresh(root_, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return fresh.listed.has_value(); }));
        std::vector<std::string> shown, listed;
        for (const auto& e : tab.items)
            shown.push_back(e.path);
        for (const auto& e : fresh.items)
            listed.push_back(e.path);
        EXPECT_EQ(shown, listed);
    }

    // The selected item deleted: its row goes and nothing is selected.
    ModelLog log(model);
    const int row = *row_of_path(tab, kept);
    std::filesystem::remove_all(kept);
    port->emit_changes({{root_, 0}});
    ASSERT_TRUE(wait_for([&] { return !row_of_path(tab, kept); }));
    EXPECT_EQ(log.resets, 0);
    EXPECT_EQ(log.removed, (std::vector<std::pair<int, int>>{{row, row}}));
    EXPECT_TRUE(tab.selection.empty());
    EXPECT_FALSE(tab.cursor);
}

// A burst of items made, deleted and renamed in a large shown folder: the
// rows stand as a new listing of the folder orders them, whether they were
// updated one by one or shown anew; the selection stays on the items left.
TEST_F(Live, BurstsOfChangesLeaveTheRowsAsANewListing) {
    const struct {
        const char* name;
        int files;  // in the folder at first
        int made;   // then made, as many deleted and one renamed
    } cases[] = {
        {"a few changes", 40, 3},
        {"a burst in a large folder", 3000, 1200},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rel = "burst-" + std::to_string(n++);
        const std::string shown = dir_.mkdir(rel);
        for (int i = 0; i < c.files; ++i)
            dir_.write(rel + "/file " + std::to_string(i) + ".txt", "x");
        auto port = std::make_shared<testing::FakePort>();
        Finder tab(shown, std::nullopt, port);
        ItemsModel model(&tab);
        ASSERT_TRUE(wait_for([&] {
            return tab.listed && !tab.facts_pending() && tab.items.size() == static_cast<std::size_t>(c.files);
        }));
        const std::string kept = shown + "/file " + std::to_string(c.files - 1) + ".txt";
        tab.select_only(static_cast<std::size_t>(*row_of_path(tab, kept)));

        for (int i = 0; i < c.made; ++i) {
            dir_.write(rel + "/file " + std::to_string(i * 2) + " new.txt", "new");
            ASSERT_EQ(::unlink((shown + "/file " + std::to_string(i) + ".txt").c_str()), 0);
        }
        ASSERT_EQ(::rename((shown + "/file " + std::to_string(c.made) + ".txt").c_str(), (shown + "/renamed.txt").c_str()),
                  0);
        port->emit_changes({{shown, 0}});

        Finder fresh(shown, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return fresh.listed && !fresh.facts_pending(); }));
        std::vector<std::string> listed;
        for (const auto& e : fresh.items)
            listed.push_back(e.path);
        auto rows = [&] {
            std::vector<std::string> out;
            for (const auto& e : tab.items)
                out.push_back(e.path);
            return out;
        };
        EXPECT_TRUE(wait_for([&] { return rows() == listed; }));
        EXPECT_EQ(model.rowCount(), static_cast<int>(tab.items.size()));
        EXPECT_EQ(tab.selection, (PathSet{kept}));
        ASSERT_TRUE(tab.cursor);
        EXPECT_EQ(tab.items[*tab.cursor].path, kept);
    }
}

// Items made, deleted or renamed in the shown folder while search results are
// shown are its rows once the search ends, whichever way the changes came and
// the search ended; the item selected among the results stays selected.
TEST_F(Live, EndingASearchShowsTheFolderAsItIsNow) {
    const struct {
        const char* name;
        bool engine_ready;  // else the tab watches the folder itself
        bool escape;        // else the search field is emptied
    } cases[] = {
        {"the tab's own watch, Escape", false, true},
        {"the tab's own watch, search field emptied", false, false},
        {"the engine's changes, Escape", true, true},
        {"the engine's changes, search field emptied", true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = dir_.mkdir("shown-" + std::to_string(n++));
        const std::string rel = shown.substr(dir_.path().size() + 1);
        for (const char* name : {"keep.txt", "gone.txt", "old-name.txt"})
            dir_.write(rel + "/" + name, "x");
        auto port = std::make_shared<testing::FakePort>();
        port->status_value = {c.engine_ready, 1000, 0};
        port->results.push_back(*listing::Entry::from_path(shown + "/keep.txt"));
        Finder tab(shown, std::nullopt, port);
        ASSERT_TRUE(wait_for([&] { return tab.listed && tab.items.size() == 3; }));
        tab.set_query("keep");
        ASSERT_TRUE(wait_for([&] { return tab.searching; }));
        ASSERT_TRUE(tab.cursor);
        ASSERT_EQ(tab.items[*tab.cursor].path, shown + "/keep.txt");

        const std::size_t runs = port->query_count();
        dir_.write(rel + "/made.txt", "m");
        ASSERT_EQ(::unlink((shown + "/gone.txt").c_str()), 0);
        ASSERT_EQ(::rename((shown + "/old-name.txt").c_str(), (shown + "/new-name.txt").c_str()), 0);
        if (c.engine_ready)
            port->emit_changes({{shown, 0}});
        // The changes reached the tab while it searched: the search ran again.
        ASSERT_TRUE(wait_for([&] { return port->query_count() > runs; }));

        if (c.escape)
            tab.escape();
        else
            tab.set_query("");
        ASSERT_FALSE(tab.searching);
        const std::vector<std::string> now{shown + "/keep.txt", shown + "/made.txt", shown + "/new-name.txt"};
        auto rows = [&] {
            std::vector<std::string> out;
            for (const auto& e : tab.items)
                out.push_back(e.path);
            return out;
        };
        EXPECT_TRUE(wait_for([&] { return rows() == now; }));
        EXPECT_EQ(rows(), now);
        EXPECT_EQ(tab.selection, (PathSet{shown + "/keep.txt"}));
        ASSERT_TRUE(tab.cursor);
        EXPECT_EQ(tab.items[*tab.cursor].path, shown + "/keep.txt");
    }
}

// A tab on a folder that was deleted says so, and lists the folder again once
// another program brings it back: made anew, moved in from elsewhere, or made
// together with the folder above it; whether the tab watches the folder itself
// or the engine reports the changes (the folder that holds a made or moved
// folder is the one that changed).
TEST_F(Live, AFolderDeletedAndBroughtBackIsListedAgain) {
    enum class Back { Made, MovedIn, MadeWithItsParent };
    const struct {
        const char* name;
        bool engine_ready;  // else the tab watches the folder itself
        Back back;
    } cases[] = {
        {"the tab's own watch, made anew", false, Back::Made},
        {"the tab's own watch, moved in", false, Back::MovedIn},
        {"the tab's own watch, made with its parent", false, Back::MadeWithItsParent},
        {"the engine's changes, made anew", true, Back::Made},
        {"the engine's changes, moved in", true, Back::MovedIn},
        {"the engine's changes, made with its parent", true, Back::MadeWithItsParent},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string top = "back-" + std::to_string(n++);
        const std::string holder = dir_.mkdir(top);
        const std::string shown = dir_.mkdir(top + "/shown");
        dir_.write(top + "/shown/old.txt", "o");
        auto port = std::make_shared<testing::FakePort>();
        port->status_value = {c.engine_ready, 1000, 0};
        Finder tab(shown, std::nullopt, port);
        ASSERT_TRUE(wait_for([&] { return tab.listed && shows(tab, shown + "/old.txt"); }));

        // What is gone, and the folder that held it, as the engine reports them.
        const std::string gone = c.back == Back::MadeWithItsParent ? holder : shown;
        std::filesystem::remove_all(gone);
        if (c.engine_ready)
            port->emit_changes({{*parent_of(gone), 0}, {gone, 1}});
        ASSERT_TRUE(wait_for([&] { return tab.listing_note.has_value() && tab.items.empty(); }));

        std::string inside;
        if (c.back == Back::MovedIn) {
            const std::string other = dir_.mkdir("other-" + top);
            dir_.write("other-" + top + "/moved.txt", "m");
            ASSERT_EQ(::rename(other.c_str(), shown.c_str()), 0);
            inside = shown + "/moved.txt";
            if (c.engine_ready)
                port->emit_changes({{dir_.path(), 0}, {holder, 0}});
        } else {
            if (c.back == Back::MadeWithItsParent) {
                dir_.mkdir(top);
                if (c.engine_ready)
                    port->emit_changes({{dir_.path(), 0}});
            }
            dir_.mkdir(top + "/shown");
            inside = dir_.write(top + "/shown/new.txt", "n");
            if (c.engine_ready)
                port->emit_changes({{holder, 0}});
        }
        EXPECT_TRUE(wait_for([&] { return shows(tab, inside); }));
        EXPECT_FALSE(tab.listing_note.has_value());
    }
}

TEST(FinderFolderSize, CountsBytesAndEntriesWithoutFollowingLinks) {
    TempDir dir;
    dir.write("t/a", "123");
    dir.mkdir("t/d/e");
    dir.write("t/d/b", "4567");
    ASSERT_EQ(::symlink("/usr", (dir / "t/link").c_str()), 0);
    std::atomic<bool> stop{false};
    auto [bytes, count] = folder_size(dir / "t", stop);
    EXPECT_EQ(count, 5u);  // a, d, d/e, d/b, link
    EXPECT_EQ(bytes, 3u + 4u + std::string("/usr").size());
    stop = true;
    EXPECT_EQ(folder_size(dir / "t", stop), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

}  // namespace
}  // namespace finder
