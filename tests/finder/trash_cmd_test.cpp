// Moving items to the Trash from a tab and putting them back: where the
// cursor goes, the stop at the first failure, Put Back's records and refusals,
// and one undo step for a whole batch.
#include "finder/trash_cmd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "finder/finder.h"
#include "finder/places/trash_can.h"
#include "kestrin/fs.h"
#include "macos/files.h"
#include "native/tl_trash_info.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "trash_fixture.h"

namespace finder {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::wait_for;
using trash_fixture::exists;
using trash_fixture::info_of;
using trash_fixture::read;

std::vector<listing::Entry> entries_of(const std::vector<std::string>& paths) {
    std::vector<listing::Entry> out;
    for (const auto& p : paths) {
        listing::Entry e;
        e.path = p;
        out.push_back(std::move(e));
    }
    return out;
}

TEST(TrashCursor, MovesToTheItemAfterTheLastTrashedOne) {
    const std::vector<std::string> shown{"/f/1", "/f/2", "/f/3", "/f/4", "/f/5"};
    struct Case {
        std::vector<std::string> gone;
        std::optional<std::vector<std::string>> next;
    };
    const Case cases[] = {
        {{"/f/2", "/f/3", "/f/4"}, std::vector<std::string>{"/f/5"}},
        {{"/f/4", "/f/5"}, std::vector<std::string>{"/f/3"}},
        {{"/f/1", "/f/3"}, std::vector<std::string>{"/f/4"}},
        {{"/f/3", "/f/1"}, std::vector<std::string>{"/f/4"}},
        {shown, std::vector<std::string>{}},
        {{"/elsewhere/1"}, std::nullopt},
        {{"/f//2/", "/f/./3"}, std::vector<std::string>{"/f/4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gone.front());
        EXPECT_EQ(trash_cmd::next_selection(entries_of(shown), c.gone), c.next);
    }
}

class TrashCommand : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        for (int i = 1; i <= 5; ++i)
            dir_.write("root/" + std::to_string(i), std::to_string(i));
    }
    void TearDown() override {
        tab_.reset();
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }
    void open_tab(std::size_t shown = 5) {
        tab_ = std::make_unique<Finder>(root_, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value() && tab_->items.size() == shown; }));
    }
    std::string item(int n) const { return root_ + "/" + std::to_string(n); }
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto& e : tab_->items)
            out.push_back(e.path);
        return out;
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
    std::unique_ptr<Finder> tab_;
};

TEST_F(TrashCommand, StopsAtTheFirstFailureAndKeepsWhatMoved) {
    auto done = trash_cmd::trash_items({item(1), root_ + "/missing", item(3)});
    ASSERT_EQ(done.moved.size(), 1u);
    EXPECT_EQ(done.moved[0].first, item(1));
    EXPECT_TRUE(trash::contains(done.moved[0].second));
    ASSERT_TRUE(done.error);
    EXPECT_NE(done.error->find("No such file or directory"), std::string::npos) << *done.error;
    EXPECT_TRUE(exists(item(3)));
}

TEST_F(TrashCommand, ARaisedStopFlagEndsTheBatchBeforeTheNextItem) {
    fileops::Progress progress;
    int calls = 0;
    auto put = [&](const std::string& path) -> kestrin::Result<std::string> {
        if (++calls == 2)
            progress.cancelled.store(true);  // Stop pressed while the second item moves
        return trash::put(path);
    };
    auto done = trash_cmd::trash_items({item(1), item(2), item(3), item(4)}, put, &progress);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(done.moved.size(), 2u);
    EXPECT_EQ(done.moved[1].first, item(2));
    EXPECT_TRUE(trash::contains(done.moved[1].second));
    EXPECT_TRUE(exists(done.moved[1].second));
    EXPECT_EQ(done.error, "Stopped.");
    EXPECT_EQ(progress.total.load(), 4u);
    EXPECT_EQ(progress.done.load(), 2u);
    EXPECT_TRUE(exists(item(3)) && exists(item(4)));
}

TEST_F(TrashCommand, TheTrashAndWhatHoldsItAreNotTrashed) {
    ASSERT_TRUE(trash::put(item(1)).ok());  // the home Trash exists from here on
    fs::create_directory_symlink(dir_ / "data-home", root_ + "/link-to-data");
    const std::string word = macos::trash_word();
    struct Case {
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {dir_ / "data-home", "\u201cdata-home\u201d can't be moved to the " + word + "."},
        {dir_ / "data-home/Trash", "\u201cTrash\u201d can't be moved to the " + word + "."},
        {dir_ / "data-home/Trash/files", "This item is already in the " + word + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto done = trash_cmd::trash_items({c.path});
        EXPECT_TRUE(done.moved.empty());
        EXPECT_EQ(done.error, c.text);
    }
    EXPECT_TRUE(exists(dir_ / "data-home/Trash/files"));
    auto link = trash::put(root_ + "/link-to-data");  // a link goes as a link
    ASSERT_TRUE(link.ok()) << link.error().text;
    EXPECT_TRUE(exists(dir_ / "data-home/Trash/files"));
}

// One batch looks the Trash and the items' folders up once; what changes on
// the way is seen again: a Trash the batch made, a Trash emptied by hand down
// to its folders, a folder name that leads somewhere else.
TEST_F(TrashCommand, ABatchSeesWhatChangedOnTheWay) {
    const std::string word = macos::trash_word();
    const std::string trash = dir_ / "data-home/Trash";
    dir_.mkdir("first");
    dir_.mkdir("second");
    dir_.write("first/x", "first x");
    dir_.write("second/x", "second x");
    fs::create_directory_symlink(dir_ / "first", root_ + "/via");
    char* real = ::realpath(dir_.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string real_dir = real;
    std::free(real);

    trash::Batch batch;
    ASSERT_FALSE(exists(trash));
    auto one = batch.put(item(1));
    ASSERT_TRUE(one.ok()) << one.error().text;
    EXPECT_EQ(*one, trash + "/files/1");
    auto holder = batch.put(dir_ / "data-home");
    ASSERT_FALSE(holder.ok()) << "the Trash made by the first item is refused too";
    EXPECT_EQ(holder.error().text, "\u201cdata-home\u201d can't be moved to the " + word + ".");

    fs::remove_all(trash);
    auto two = batch.put(item(2));
    ASSERT_TRUE(two.ok()) << two.error().text;
    EXPECT_EQ(*two, trash + "/files/2");
    EXPECT_EQ(read(*two), "2");
    EXPECT_NE(read(info_of(*two)).find("\nPath=" + real_dir + "/root/2\n"), std::string::npos) << read(info_of(*two));

    auto first = batch.put(root_ + "/via/x");
    ASSERT_TRUE(first.ok()) << first.error().text;
    fs::remove(root_ + "/via");
    fs::create_directory_symlink(dir_ / "second", root_ + "/via");
    auto second = batch.put(root_ + "/via/x");
    ASSERT_TRUE(second.ok()) << second.error().text;
    EXPECT_EQ(read(*second), "second x");
    EXPECT_NE(read(info_of(*second)).find("\nPath=" + real_dir + "/second/x\n"), std::string::npos)
        << read(info_of(*second));
    EXPECT_TRUE(exists(root_ + "/via")) << "the link itself stays";
}

// A job over two devices sends each item to its own volume's Trash (the home
// Trash here, the top folder's ".Trash-UID" on the other device), whatever
// the order of the items.
TEST_F(TrashCommand, AJobOverTwoDevicesSendsEachItemToItsVolumesTrash) {
    struct stat shm, here;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another device";
    char templ[] = "/dev/shm/tolvane-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string other = templ;
    const std::string volume_trash = "/dev/shm/.Trash-" + std::to_string(::geteuid());
    // Whatever happens below, the other device keeps nothing of this test.
    struct Tidy {
        std::string other, trash;
        ~Tidy() {
            for (const char* name : {"a", "b"}) {
                fs::remove(trash + "/files/" + name);
                fs::remove(trash + "/info/" + std::string(name) + ".trashinfo");
            }
            for (const std::string& left : {trash + "/files", trash + "/info", trash})
                (void)::rmdir(left.c_str());  // kept when someone else's items are there
            fs::remove_all(other);
        }
    } tidy{other, volume_trash};
    for (const char* name : {"a", "b"})
        std::ofstream(other + "/" + name) << "far " << name;

    auto done = trash_cmd::trash_items({item(1), other + "/a", item(2), other + "/b"});
    EXPECT_FALSE(done.error) << *done.error;
    ASSERT_EQ(done.moved.size(), 4u);
    const std::string name = fs::path(other).filename();
    struct Case {
        std::string lands;
        std::string path_line;  // relative below the other device's top folder
    } cases[] = {
        {dir_ / "data-home/Trash/files/1", ""},
        {volume_trash + "/files/a", "\nPath=" + name + "/a\n"},
        {dir_ / "data-home/Trash/files/2", ""},
        {volume_trash + "/files/b", "\nPath=" + name + "/b\n"},
    };
    for (std::size_t i = 0; i < done.moved.size(); ++i) {
        SCOPED_TRACE(done.moved[i].first);
        EXPECT_EQ(done.moved[i].second, cases[i].lands);
        EXPECT_TRUE(exists(cases[i].lands));
        if (!cases[i].path_line.empty()) {
            EXPECT_NE(read(info_of(cases[i].lands)).find(cases[i].path_line), std::string::npos);
        }
    }
}

TEST_F(TrashCommand, ABatchIsOneUndoStepAndTheCursorGoesToTheNextItem) {
    open_tab();
    tab_->trash({item(2), item(3), item(4)});
    EXPECT_FALSE(tab_->notice);
    EXPECT_EQ(tab_->select_after, std::vector<std::string>{item(5)});
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 2; }));
    EXPECT_EQ(tab_->selection_paths(), std::vector<std::string>{item(5)});
    places::Records records = places::trash_records();
    EXPECT_EQ(records.size(), 3u);
    for (const auto& mv : tab_->history.undo_list().back().moves)
        EXPECT_EQ(records[mv.to], mv.from);

    tab_->undo(false);
    EXPECT_FALSE(tab_->notice);
    for (int n : {2, 3, 4})
        EXPECT_TRUE(exists(item(n))) << n;
    EXPECT_TRUE(places::trash_records().empty()) << "records of items no longer in the Trash are dropped";
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 5; }));
}

TEST_F(TrashCommand, AFailureShowsOneNoticeAndRecordsWhatMoved) {
    open_tab();
    tab_->trash({item(1), root_ + "/missing", item(3)});
    ASSERT_TRUE(tab_->notice);
    EXPECT_NE(tab_->notice->find("No such file or directory"), std::string::npos);
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);
    EXPECT_EQ(tab_->history.undo_list().back().moves.size(), 1u);
    EXPECT_TRUE(exists(item(3)));
    EXPECT_EQ(tab_->select_after, std::vector<std::string>{item(2)});

    // Nothing moved at all: no undo step, the records unchanged.
    tab_->trash({root_ + "/missing"});
    EXPECT_EQ(tab_->history.undo_list().size(), 1u);
}

TEST_F(TrashCommand, AnUndoRefusedByATakenPlaceShowsWhyAndMovesNothing) {
    open_tab();
    tab_->trash({item(2), item(3)});
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);
    const auto moves = tab_->history.undo_list().back().moves;
    ASSERT_EQ(moves.size(), 2u);
    dir_.write("root/2", "new");
    tab_->undo(false);
    ASSERT_TRUE(tab_->notice);
    const std::string refusal = "Can't undo the move to Trash: \u201c2\u201d is back in its place already.";
    EXPECT_EQ(*tab_->notice, refusal);
    EXPECT_FALSE(exists(item(3))) << "checked before anything moved";
    EXPECT_TRUE(tab_->history.undo_list().empty()) << "the refused entry leaves the history";
    EXPECT_TRUE(tab_->history.redo_list().empty());
    tab_->undo(true);  // nothing to redo: silence
    EXPECT_EQ(*tab_->notice, refusal);
    // The items wait in the Trash, where Put Back still finds them.
    tab_->put_back({moves[1].to});
    EXPECT_TRUE(exists(item(3)));
    EXPECT_EQ(read(item(2)), "new");
}

TEST_F(TrashCommand, SearchResultsLoseTheTrashedItemsInPlace) {
    open_tab();
    tab_->searching = true;
    tab_->trash({item(2), item(4)});
    EXPECT_EQ(shown(), (std::vector<std::string>{item(1), item(3), item(5)}));
    EXPECT_EQ(tab_->selection_paths(), std::vector<std::string>{item(5)});
    EXPECT_TRUE(tab_->select_after.empty());
    EXPECT_EQ(tab_->history.undo_list().size(), 1u);

    tab_->trash({item(1), item(3), item(5)});
    EXPECT_TRUE(tab_->items.empty());
    EXPECT_TRUE(tab_->selection_paths().empty());
    EXPECT_FALSE(tab_->cursor);
}

TEST_F(TrashCommand, PutBackUsesRecordsOrTrashInfoAndNeverReplaces) {
    std::string nested = dir_.write("gone/deep/n.txt", "n");
    std::vector<std::string> in_trash;
    for (const std::string& p : {item(1), item(2), item(3), nested}) {
        auto moved = trash::put(p);
        ASSERT_TRUE(moved.ok()) << moved.error().text;
        in_trash.push_back(*moved);
    }
    places::remember_trashed({{item(1), in_trash[0]}, {nested, in_trash[3]}});  // 2 and 3: .trashinfo only
    ASSERT_EQ(::unlink(info_of(in_trash[2]).c_str()), 0);                       // 3: nobody knows
    fs::remove_all(dir_ / "gone");
    dir_.write("root/2", "someone else's");  // 2's place is taken

    open_tab(3);
    tab_->put_back({in_trash[2], in_trash[0], in_trash[3], in_trash[1]});
    EXPECT_EQ(*kestrin::fs::read_file(item(1)), "1");
    EXPECT_EQ(*kestrin::fs::read_file(nested), "n") << "the folder chain is made again";
    EXPECT_FALSE(exists(info_of(in_trash[0])));
    EXPECT_EQ(*kestrin::fs::read_file(item(2)), "someone else's");
    EXPECT_TRUE(exists(in_trash[1]));
    EXPECT_TRUE(exists(in_trash[2]));
    ASSERT_TRUE(tab_->notice);
    EXPECT_EQ(*tab_->notice, "An item named \u201c2\u201d already exists in \u201croot\u201d.")
        << "the last failure stays";
    EXPECT_EQ(trash_cmd::put_back_items({in_trash[2]}, {}).notice, trash_cmd::unknown_origin_text(in_trash[2]));
    EXPECT_EQ(trash_cmd::unknown_origin_text("/t/files/x"),
              "Tolvane doesn't know where \u201cx\u201d came from (it was trashed elsewhere).");
    places::Records left = places::trash_records();
    EXPECT_EQ(left.count(in_trash[0]), 0u);
    EXPECT_EQ(left.count(in_trash[3]), 0u);
    ASSERT_EQ(tab_->history.undo_list().size(), 1u);
    EXPECT_EQ(tab_->history.undo_list().back().moves.size(), 2u);

    tab_->undo(false);  // back into the Trash, remembered for Put Back again
    EXPECT_FALSE(exists(item(1)));
    EXPECT_EQ(places::trash_records().size(), 2u);
}

TEST_F(TrashCommand, PutBackFollowsTheHomeTrashsRelativePaths) {
    // Another program's entries: relative paths start where the Trash lies.
    struct Case {
        const char* name;
        std::string recorded;  // Path= of the .trashinfo
        std::string lands;     // below the test folder
    };
    const Case cases[] = {
        {"below the data folder", "Documents/a", "data-home/Documents/a"},
        {"beside it", "../root/b", "root/b"},
        {"encoded", "new%20folder/c", "data-home/new folder/c"},
    };
    open_tab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = fs::path(c.lands).filename();
        const std::string item = dir_.write("data-home/Trash/files/" + name, name);
        dir_.write("data-home/Trash/info/" + name + ".trashinfo",
                   "[Trash Info]\nPath=" + c.recorded + "\nDeletionDate=2026-01-01T00:00:00\n");
        tab_->notice.reset();
        tab_->put_back({item});
        EXPECT_FALSE(tab_->notice) << *tab_->notice;
        EXPECT_EQ(read(dir_ / c.lands), name);
        EXPECT_FALSE(exists(item));
        EXPECT_FALSE(exists(dir_ / ("data-home/Trash/info/" + name + ".trashinfo")));
    }
}

TEST_F(TrashCommand, PutBackKeepsAVolumesItemsOnThatVolume) {
    const std::string trash = "vol/.Trash-" + std::to_string(::geteuid());
    dir_.mkdir("vol/inside");
    dir_.mkdir("elsewhere");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "vol/link");
    struct Case {
        const char* name;
        std::string recorded;  // Path= of the .trashinfo
        std::string lands;     // below the test folder, where the item would go
        bool goes_back;
    };
    const Case cases[] = {
        {"relative path", "inside/a", "vol/inside/a", true},
        {"new folders on the volume", "new/deeper/b", "vol/new/deeper/b", true},
        {"harmless dot", "./inside/c", "vol/inside/c", true},
        {"parent step", "../d", "d", false},
        {"encoded parent step", "%2E%2E/e", "e", false},
        {"encoded steps deeper in", "inside/%2e%2e/%2E%2e/f", "f", false},
        {"into the home folder", "../data-home/autostart/g.desktop", "data-home/autostart/g.desktop", false},
        {"link out of the volume", "link/h", "elsewhere/h", false},
        {"link, then new folders", "link/sub/i", "elsewhere/sub/i", false},
    };
    open_tab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = fs::path(c.lands).filename();
        const std::string item = dir_.write(trash + "/files/" + name, name);
        dir_.write(trash + "/info/" + name + ".trashinfo",
                   "[Trash Info]\nPath=" + c.recorded + "\nDeletionDate=2026-01-01T00:00:00\n");
        char* origin = tl_trash_origin(item.c_str());
        EXPECT_EQ(origin != nullptr, c.goes_back || c.recorded.starts_with("link/"));
        std::free(origin);

        tab_->notice.reset();
        tab_->put_back({item});
        EXPECT_EQ(exists(dir_ / c.lands), c.goes_back);
        EXPECT_EQ(exists(item), !c.goes_back);
        if (c.goes_back) {
            EXPECT_EQ(read(dir_ / c.lands), name);
            EXPECT_FALSE(tab_->notice.has_value());
        } else {
            ASSERT_TRUE(tab_->notice.has_value());
            EXPECT_EQ(*tab_->notice, trash_cmd::outside_volume_text(item));
        }
    }
    EXPECT_FALSE(exists(dir_ / "data-home/autostart")) << "no folder is made outside the volume";
    EXPECT_FALSE(exists(dir_ / "elsewhere/sub"));
    EXPECT_EQ(trash_cmd::outside_volume_text("/v/.Trash-1/files/x"),
              "\u201cx\u201d can't be put back: the place recorded for it lies outside its volume.");
}

}  // namespace
}  // namespace finder
