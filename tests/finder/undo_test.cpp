// The undo history on real temporary trees: the limit and the redo list,
// undo and redo through the freedesktop Trash (its .trashinfo files), the
// identity, contents and free-place checks made before anything moves (a
// refused or failed entry leaves the history), chains of renames, holder
// folders, a failure or a stop half-way, and the names the Edit menu shows.
#include "finder/undo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "finder/places/trash_can.h"
#include "kestrin/fs.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "trash_fixture.h"

namespace finder::undo {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using trash_fixture::exists;
using trash_fixture::info_of;
using trash_fixture::read;

class Undo : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
    }
    // A move made by the test itself, as an operation would have made it.
    std::pair<std::string, std::string> moved(const std::string& from, const std::string& to) {
        fs::rename(from, to);
        return {from, to};
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
};

TEST(History, KeepsTheNewestHundredAndIgnoresEmptyOperations) {
    History h;
    for (int i = 0; i < 101; ++i)
        h.record(Op{{Move{"/a" + std::to_string(i), "/b" + std::to_string(i), std::nullopt}}, {}});
    ASSERT_EQ(h.undo_list().size(), History::kLimit);
    EXPECT_EQ(h.undo_list().front().moves[0].from, "/a1");
    EXPECT_EQ(h.undo_list().back().moves[0].from, "/a100");
    h.record(Op{});
    EXPECT_EQ(h.undo_list().size(), History::kLimit);
    EXPECT_FALSE(History().step(false).has_value()) << "nothing to undo is silence";
}

TEST(History, OpResultsListDestinationsThenMadeItems) {
    Op op{{Move{"/a", "/b", std::nullopt}, Move{"/c", "/d", std::nullopt}}, {Made{"/e", std::nullopt}}};
    EXPECT_EQ(op.results(), (std::vector<std::string>{"/b", "/d", "/e"}));
}

TEST_F(Undo, ARecordClearsTheRedoListButAnEmptyOneLeavesIt) {
    History h;
    std::string a = dir_.write("a", "1");
    h.record(Op::of({moved(a, dir_ / "b")}));
    auto step = h.step(false);
    ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    EXPECT_EQ(read(a), "1");
    ASSERT_EQ(h.redo_list().size(), 1u);
    h.record(Op{});
    EXPECT_EQ(h.redo_list().size(), 1u);
    std::string c = dir_.write("c", "2");
    h.record(Op::of({moved(c, dir_ / "d")}));
    EXPECT_TRUE(h.redo_list().empty());
    EXPECT_EQ(h.undo_list().size(), 1u);
}

TEST_F(Undo, TrashThenUndoRestoresTheItemAndDropsItsTrashInfo) {
    std::string item = dir_.write("docs/report.txt", "r");
    auto in_trash = trash::put(item);
    ASSERT_TRUE(in_trash.ok()) << in_trash.error().text;
    ASSERT_TRUE(exists(info_of(*in_trash)));
    History h;
    h.record(Op::of({{item, *in_trash}}));

    auto step = h.step(false);
    ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    EXPECT_EQ(read(item), "r");
    EXPECT_FALSE(exists(*in_trash));
    EXPECT_FALSE(exists(info_of(*in_trash))) << "no ghost entry stays in the Trash";
    EXPECT_TRUE(step->trashed.empty());
    EXPECT_EQ(step->select, std::vector<std::string>{item});

    // Redo goes back through the Trash: a new .trashinfo, and a pair to remember.
    step = h.step(true);
    ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    EXPECT_FALSE(exists(item));
    ASSERT_EQ(step->trashed.size(), 1u);
    EXPECT_EQ(step->trashed[0].first, item);
    EXPECT_TRUE(trash::contains(step->trashed[0].second));
    EXPECT_TRUE(exists(info_of(step->trashed[0].second)));
    EXPECT_EQ(h.undo_list().size(), 1u);
    EXPECT_TRUE(h.redo_list().empty());
}

TEST_F(Undo, MadeItemsGoToTheTrashAndComeBackEachTrip) {
    std::string copy = dir_.write("copy.txt", "c");
    History h;
    h.record(Op::of({}, {copy}));
    for (int trip = 0; trip < 3; ++trip) {
        SCOPED_TRACE(trip);
        bool undo = trip % 2 == 0;
        auto step = h.step(!undo);
        ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
        EXPECT_EQ(exists(copy), !undo);
        EXPECT_EQ(step->trashed.size(), undo ? 1u : 0u) << "each trip to the Trash is remembered";
    }
}

TEST_F(Undo, RefusesBeforeTouchingAnythingWhenAnItemChangedOrItsPlaceIsTaken) {
    struct Case {
        const char* what;
        bool replace_destination;  // else: something new takes the old place
        const char* text;
    };
    const Case cases[] = {
        {"identity", true, "Can't undo: \u201cnew-1\u201d was changed or replaced since."},
        {"place taken", false, "Can't undo: \u201cold-2\u201d is back in its place already."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        std::string old_path = dir_.write("old-" + std::to_string(n), "mine");
        std::string new_path = dir_ / ("new-" + std::to_string(n));
        // Two moves, so a refusal of the second checked step shows that the
        // first was not taken either.
        std::string other = dir_.write("other-" + std::to_string(n), "o");
        History h;
        h.record(Op::of({moved(old_path, new_path), moved(other, dir_ / ("other-moved-" + std::to_string(n)))}));
        if (c.replace_destination) {
            fs::rename(new_path, dir_ / "kept-aside");  // keeps the inode alive
            dir_.write("new-" + std::to_string(n), "someone else's");
        } else {
            dir_.write("old-" + std::to_string(n), "someone else's");
        }
        auto step = h.step(false);
        ASSERT_TRUE(step);
        ASSERT_TRUE(step->error);
        EXPECT_EQ(*step->error, c.text);
        EXPECT_TRUE(exists(dir_ / ("other-moved-" + std::to_string(n)))) << "nothing was moved back";
        EXPECT_FALSE(exists(other));
        EXPECT_TRUE(h.undo_list().empty()) << "the refused entry is gone";
        EXPECT_TRUE(h.redo_list().empty());
        fs::remove(dir_ / "kept-aside");
    }
}

TEST_F(Undo, AChainOfRenamesThroughATemporaryNameRevertsInOrder) {
    std::string a = dir_.write("a", "A"), b = dir_.write("b", "B"), t = dir_ / "t";
    History h;
    h.record(Op::of({moved(a, t), moved(b, a), moved(t, b)}));  // a and b swapped
    ASSERT_EQ(read(a), "B");
    auto step = h.step(false);
    ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    EXPECT_EQ(read(a), "A");
    EXPECT_EQ(read(b), "B");
    EXPECT_FALSE(exists(t));
    step = h.step(true);
    ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    EXPECT_EQ(read(a), "B");
    EXPECT_EQ(read(b), "A");
}

TEST_F(Undo, HolderFoldersGoToTheTrashOnlyWhenEmptyAndComeBackFirstOnRedo) {
    for (bool extra : {false, true}) {
        SCOPED_TRACE(extra ? "holder keeps a file of its own" : "holder left empty");
        TempDir tree;
        std::string x = tree.write("x", "x"), other = tree.write("o", "o");
        std::string holder = tree.mkdir("Holder");
        History h;
        Op op = Op::of({moved(x, holder + "/x")}, {holder});
        std::string copy = tree.write("copy", "c");
        op.add_made(copy);
        h.record(std::move(op));
        if (extra)
            tree.write("Holder/notes", "n");
        else
            tree.write("Holder/.DS_Store", "");

        auto step = h.step(false);
        ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
        EXPECT_EQ(read(x), "x");
        EXPECT_FALSE(exists(copy));
        EXPECT_EQ(exists(holder), extra);
        EXPECT_EQ(read(other), "o");

        step = h.step(true);
        ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
        EXPECT_EQ(read(holder + "/x"), "x");
        EXPECT_EQ(read(copy), "c");
    }
}

TEST_F(Undo, AFailureHalfWayDropsTheEntryAndLeavesWhatWasDone) {
    // Moved from two folders; the first folder is gone when undo runs, so the
    // second move goes back (it is undone first) and the first fails.
    std::string from_c = dir_.write("c/y", "y"), from_a = dir_.write("a/x", "x");
    dir_.mkdir("b");
    History h;
    h.record(Op::of({moved(from_c, dir_ / "b/y"), moved(from_a, dir_ / "b/x")}));
    fs::remove(dir_ / "c");

    auto step = h.step(false);
    ASSERT_TRUE(step && step->error);
    EXPECT_NE(step->error->find("(os error 2)"), std::string::npos) << *step->error;
    EXPECT_EQ(read(from_a), "x") << "what was moved back stays back";
    EXPECT_EQ(read(dir_ / "b/y"), "y");
    EXPECT_EQ(step->select, std::vector<std::string>{from_a});
    EXPECT_TRUE(h.undo_list().empty());
    EXPECT_TRUE(h.redo_list().empty());
}

TEST_F(Undo, AStopHalfWayKeepsTheRestToUndoAndTheDonePartToRedo) {
    // Four items moved into b; undo is stopped after two went back (moves are
    // undone newest first): between two items, or while the third is being
    // copied back across devices (its move ends "Stopped.", leaving it whole).
    for (bool during_a_copy : {false, true}) {
        SCOPED_TRACE(during_a_copy ? "during a copy" : "between items");
        dir_.mkdir("b");
        std::vector<std::pair<std::string, std::string>> moves;
        for (const char* name : {"1", "2", "3", "4"})
            moves.push_back(moved(dir_.write(std::string("a/") + name, name), dir_ / (std::string("b/") + name)));
        History h;
        h.record(Op::of(moves).named("Move"));
        int steps = 0;
        bool stop = false;
        Ports ports = Ports::system();
        auto move = ports.move;
        ports.move = [&](const std::string& from, const std::string& to) -> kestrin::Status {
            if (++steps == 3 && during_a_copy) {
                stop = true;
                return fileops::stopped_error();
            }
            return move(from, to);
        };
        ports.stopped = [&] { return during_a_copy ? stop : steps == 2; };

        auto step = h.step(false, ports);
        ASSERT_TRUE(step);
        EXPECT_EQ(step->error, "Stopped.");
        EXPECT_EQ(steps, during_a_copy ? 3 : 2);
        EXPECT_EQ(read(dir_ / "a/4"), "4");
        EXPECT_EQ(read(dir_ / "a/3"), "3");
        EXPECT_EQ(read(dir_ / "b/2"), "2");
        EXPECT_EQ(read(dir_ / "b/1"), "1");
        ASSERT_EQ(h.undo_list().size(), 1u) << "the items not moved back can still be undone";
        EXPECT_EQ(h.undo_list().back().results(), (std::vector<std::string>{dir_ / "b/1", dir_ / "b/2"}));
        EXPECT_EQ(h.undo_list().back().label(false), "Undo Move of 2 Items") << "each half names its own items";
        ASSERT_EQ(h.redo_list().size(), 1u) << "and the ones moved back redone";
        EXPECT_EQ(h.redo_list().back().moves.size(), 2u);
        EXPECT_EQ(h.redo_list().back().label(true), "Redo Move of 2 Items");

        step = h.step(false);
        ASSERT_TRUE(step);
        EXPECT_FALSE(step->error);
        for (const char* name : {"1", "2", "3", "4"}) {
            EXPECT_EQ(read(dir_ / (std::string("a/") + name)), name);
            EXPECT_FALSE(exists(dir_ / (std::string("b/") + name)));
        }
        EXPECT_TRUE(h.undo_list().empty());
        EXPECT_EQ(h.redo_list().size(), 2u);
    }
}

TEST_F(Undo, AnItemThatTakesTheOldPlaceAfterTheCheckIsNeverReplaced) {
    std::string a = dir_.write("a", "A"), b = dir_.write("b", "B");
    History h;
    h.record(Op::of({moved(a, dir_ / "a2"), moved(b, dir_ / "b2")}));
    Ports ports = Ports::system();
    auto real_move = ports.move;
    ports.move = [&](const std::string& from, const std::string& to) {
        if (to == a)
            dir_.write("a", "arrived meanwhile");  // between the check and the move
        return real_move(from, to);
    };
    auto step = h.step(false, ports);
    ASSERT_TRUE(step && step->error);
    EXPECT_EQ(*step->error, "Can't undo: \u201ca\u201d is back in its place already.");
    EXPECT_EQ(read(a), "arrived meanwhile");
    EXPECT_EQ(read(dir_ / "a2"), "A");
    EXPECT_EQ(read(b), "B");
    EXPECT_TRUE(h.undo_list().empty());
    EXPECT_TRUE(h.redo_list().empty());
}

TEST_F(Undo, ATrashFailureAmongMadeItemsDropsTheEntryAndRemembersWhatWentToTheTrash) {
    std::vector<std::string> made{dir_.write("m1", "1"), dir_.write("m2", "2"), dir_.write("m3", "3")};
    Ports ports = Ports::system();
    int calls = 0;
    auto real_trash = ports.trash;
    ports.trash = [&](const std::string& path) -> kestrin::Result<std::string> {
        if (++calls == 2)
            return kestrin::Error(kestrin::ErrorCode::Io, "No space left on device (os error 28)", 28);
        return real_trash(path);
    };
    History h;
    h.record(Op::of({}, made));
    auto step = h.step(false, ports);
    ASSERT_TRUE(step && step->error);
    EXPECT_EQ(*step->error, "No space left on device (os error 28)");
    EXPECT_FALSE(exists(made[0]));
    EXPECT_TRUE(exists(made[1]) && exists(made[2]));
    ASSERT_EQ(step->trashed.size(), 1u) << "what went to the Trash can be put back";
    EXPECT_EQ(step->trashed[0].first, made[0]);
    EXPECT_TRUE(h.undo_list().empty());
    EXPECT_TRUE(h.redo_list().empty());
}

TEST_F(Undo, AMoveBackAcrossDevicesCopiesAndRemovesTheSource) {
    struct stat shm, here;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another device";
    char templ[] = "/dev/shm/tolvane-undo-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string other = templ;
    const std::string from = other + "/far.txt", to = dir_.write("far.txt", "far");
    History h;
    h.record(Op::of({{from, to}}));  // as if moved here from the other device
    auto step = h.step(false);
    EXPECT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    EXPECT_EQ(read(from), "far");
    EXPECT_FALSE(exists(to));
    step = h.step(true);  // the redo record names the copy's own identity
    EXPECT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    EXPECT_EQ(read(to), "far");
    fs::remove_all(other);
}

// A refused undo names the operation, the item and why, and drops its entry:
// the next undo reaches the older operation instead of refusing again.
TEST_F(Undo, ARefusalDropsTheEntrySoTheNextUndoReachesTheOlderOne) {
    std::string older = dir_.write("older.txt", "o");
    std::string moved_file = dir_.write("a/report.pdf", "r");
    dir_.mkdir("b");
    History h;
    h.record(Op::of({}, {older}).named("Compress"));
    h.record(Op::of({moved(moved_file, dir_ / "b/report.pdf")}).named("Move"));
    fs::rename(dir_ / "b/report.pdf", dir_ / "elsewhere.pdf");  // the user moved it on
    auto step = h.step(false);
    ASSERT_TRUE(step && step->error);
    EXPECT_EQ(*step->error, "Can't undo the move: \u201creport.pdf\u201d was moved or deleted since.");
    EXPECT_TRUE(exists(older)) << "the refusal undid nothing else";
    ASSERT_EQ(h.undo_list().size(), 1u);
    EXPECT_EQ(h.undo_list().back().label(false), "Undo Compress of \u201colder.txt\u201d");
    EXPECT_TRUE(h.redo_list().empty());

    step = h.step(false);
    ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    EXPECT_FALSE(exists(older)) << "the older operation was undone next";
    EXPECT_EQ(read(dir_ / "elsewhere.pdf"), "r");
    ASSERT_EQ(h.redo_list().size(), 1u);
    EXPECT_EQ(h.redo_list().back().label(true), "Redo Compress of \u201colder.txt\u201d");
}

// A made folder goes to the Trash only holding what it held when recorded:
// one that gained items since is kept with them (a refusal); a copied folder
// whose contents are as the copy left them goes as before.
TEST_F(Undo, AMadeFolderThatGainedItemsIsKept) {
    struct Case {
        const char* what;
        bool gains;
        bool loses_again;  // the file is taken out again before the undo
        const char* refusal;  // none: undone
    };
    const Case cases[] = {
        {"new folder that gained a file", true, false,
         "Can't undo the new folder: \u201cuntitled folder\u201d holds items put there since."},
        {"new folder that is empty again", true, true, nullptr},
        {"new folder left as made", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tree;
        std::string folder = tree.mkdir("untitled folder");
        std::string file = tree.write("a.txt", "a");
        History h;
        h.record(Op::of({}, {folder}).named("New Folder"));
        if (c.gains)
            fs::rename(file, folder + "/a.txt");  // put there by another tab or program
        if (c.loses_again)
            fs::rename(folder + "/a.txt", file);
        auto step = h.step(false);
        ASSERT_TRUE(step);
        if (c.refusal) {
            ASSERT_TRUE(step->error);
            EXPECT_EQ(*step->error, c.refusal);
            EXPECT_EQ(read(folder + "/a.txt"), "a") << "the folder stays with what was put in it";
            EXPECT_TRUE(h.undo_list().empty());
        } else {
            EXPECT_FALSE(step->error) << *step->error;
            EXPECT_FALSE(exists(folder));
        }
    }
    // A folder the operation copied with its contents.
    TempDir tree;
    std::string copy = tree.write("copied/inner.txt", "i");
    History h;
    h.record(Op::of({}, {tree / "copied"}).named("Copy"));
    auto step = h.step(false);
    ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    EXPECT_FALSE(exists(copy));
    // Redone, it comes back; items put in it since keep it out of the Trash.
    ASSERT_TRUE(h.step(true) && exists(copy));
    tree.write("copied/later.txt", "l");
    step = h.step(false);
    ASSERT_TRUE(step && step->error);
    EXPECT_EQ(*step->error, "Can't undo the copy: \u201ccopied\u201d holds items put there since.");
    EXPECT_TRUE(exists(tree / "copied/later.txt"));
}

TEST(History, LabelsNameTheOperationAndWhatItActedOn) {
    TempDir tree;
    const std::string a = tree.write("a.txt", "a"), b = tree.write("b.txt", "b"), box = tree.mkdir("box");
    struct Case {
        const char* what;
        Op op;
        const char* undo;
        const char* redo;
    };
    Op moves;
    moves.what = "Move";
    moves.moves = {Move{tree / "from/report.pdf", a, std::nullopt, std::nullopt}};
    Op several = Op::of({}, {a, b}).named("Duplicate");
    Op with_selection;
    with_selection.what = "New Folder with Selection";
    with_selection.moves = {Move{tree / "x.txt", box + "/x.txt", std::nullopt, std::nullopt},
                            Move{tree / "y.txt", box + "/y.txt", std::nullopt, std::nullopt}};
    with_selection.add_made(box);
    Op many;
    many.what = "Put Back";
    for (int i = 0; i < 1200; ++i)
        many.moves.push_back(Move{tree / ("t" + std::to_string(i)), tree / ("b" + std::to_string(i)), {}, {}});
    const Case cases[] = {
        {"one moved item: its name", moves, "Undo Move of \u201creport.pdf\u201d",
         "Redo Move of \u201creport.pdf\u201d"},
        {"two made items", several, "Undo Duplicate of 2 Items", "Redo Duplicate of 2 Items"},
        {"a folder holding its moved items", with_selection, "Undo New Folder with Selection of \u201cbox\u201d",
         "Redo New Folder with Selection of \u201cbox\u201d"},
        {"an unnamed operation", Op::of({}, {a}), "Undo", "Redo"},
        {"a count with a thousands separator", many, "Undo Put Back of 1,200 Items", "Redo Put Back of 1,200 Items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.op.label(false), c.undo);
        EXPECT_EQ(c.op.label(true), c.redo);
    }
}

// The redo entry an undo leaves keeps the operation's name and subject, so
// the Edit menu's Redo names what Undo named.
TEST_F(Undo, TheRedoEntryKeepsTheNameOfTheOperation) {
    std::string old_path = dir_.write("draft.txt", "d");
    History h;
    h.record(Op::of({moved(old_path, dir_ / "final.txt")}).named("Rename"));
    EXPECT_EQ(h.undo_list().back().label(false), "Undo Rename of \u201cdraft.txt\u201d");
    auto step = h.step(false);
    ASSERT_TRUE(step && !step->error) << (step && step->error ? *step->error : "");
    ASSERT_EQ(h.redo_list().size(), 1u);
    EXPECT_EQ(h.redo_list().back().label(true), "Redo Rename of \u201cdraft.txt\u201d");
}

}  // namespace
}  // namespace finder::undo
