// Merging one folder into another.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "fileops/fileops.h"
#include "fileops/fixture.h"
#include "support/bound_socket.h"
#include "support/temp_dir.h"

namespace {

using fileops_test::exists;
using fileops_test::FolderTrash;
using fileops_test::HookFs;
using fileops_test::names_in;
using fileops_test::read;
using testing_support::TempDir;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A holds x.txt and sub/y.txt; B holds x.txt and sub/z.txt.
void make_a_and_b(const TempDir& t) {
    t.write("A/x.txt", "new x");
    t.write("A/sub/y.txt", "y");
    t.write("B/x.txt", "old x");
    t.write("B/sub/z.txt", "z");
}

TEST(Merge, MovesLevelByLevelAndTrashesWhatItReplaces) {
    TempDir t;
    make_a_and_b(t);
    FolderTrash trash(t / "trash");
    fileops::ScopedFs scoped(trash);
    fileops::Progress progress;
    fileops::MergeLog log;
    auto s = fileops::merge_into(t / "A", t / "B", false, progress, &log);
    ASSERT_TRUE(s) << s.error().text;
    EXPECT_EQ(read(t / "B/x.txt"), "new x");
    EXPECT_EQ(names_in(t / "B/sub"), (std::vector<std::string>{"y.txt", "z.txt"}));
    EXPECT_FALSE(exists(t / "A"));
    EXPECT_EQ(read(t / "trash/1"), "old x");
    // For undo: the old x went to the Trash before the new one took its place.
    Pairs moves = log.moves;
    std::sort(moves.begin(), moves.end());
    Pairs expected = {
        {t / "A/sub/y.txt", t / "B/sub/y.txt"}, {t / "A/x.txt", t / "B/x.txt"}, {t / "B/x.txt", t / "trash/1"}};
    EXPECT_EQ(moves, expected);
    auto trashed = std::find(log.moves.begin(), log.moves.end(), expected[2]);
    auto replaced = std::find(log.moves.begin(), log.moves.end(), expected[1]);
    EXPECT_LT(trashed, replaced);
    EXPECT_TRUE(log.made.empty());
}

TEST(Merge, CopyModeKeepsTheSourceAndLogsMadeItems) {
    TempDir t;
    make_a_and_b(t);
    FolderTrash trash(t / "trash");
    fileops::ScopedFs scoped(trash);
    fileops::Progress progress;
    fileops::MergeLog log;
    ASSERT_TRUE(fileops::merge_into(t / "A", t / "B", true, progress, &log));
    EXPECT_EQ(read(t / "A/x.txt"), "new x");
    EXPECT_EQ(read(t / "B/x.txt"), "new x");
    EXPECT_EQ(read(t / "B/sub/y.txt"), "y");
    std::vector<std::string> made = log.made;
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{t / "B/sub/y.txt", t / "B/x.txt"}));
    EXPECT_EQ(log.moves, (Pairs{{t / "B/x.txt", t / "trash/1"}}));
    EXPECT_EQ(progress.done.load(), 6u);
}

TEST(Merge, CopyModeLeavesOutSocketsAtEveryLevel) {
    TempDir t;
    make_a_and_b(t);
    testing_support::BoundSocket top(t / "A/x.sock"), deep(t / "A/sub/y.sock");
    ASSERT_TRUE(top.ok() && deep.ok());
    FolderTrash trash(t / "trash");
    fileops::ScopedFs scoped(trash);
    fileops::Progress progress;
    ASSERT_TRUE(fileops::merge_into(t / "A", t / "B", true, progress, nullptr));
    EXPECT_EQ(names_in(t / "B"), (std::vector<std::string>{"sub", "x.txt"}));
    EXPECT_EQ(names_in(t / "B/sub"), (std::vector<std::string>{"y.txt", "z.txt"}));
    std::vector<std::string> left = progress.left_out;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{t / "A/sub/y.sock", t / "A/x.sock"}));
}

TEST(Merge, ReplacesAPackageWhole) {
    TempDir t;
    t.write("A/Tool.app/new-binary", "new");
    t.write("B/Tool.app/old-binary", "old");
    FolderTrash trash(t / "trash");
    fileops::ScopedFs scoped(trash);
    fileops::Progress progress;
    ASSERT_TRUE(fileops::merge_into(t / "A", t / "B", false, progress));
    EXPECT_EQ(names_in(t / "B/Tool.app"), std::vector<std::string>{"new-binary"});
    EXPECT_EQ(read(t / "trash/1/old-binary"), "old");
}

TEST(Merge, RefusesLinksAndNesting) {
    TempDir t;
    make_a_and_b(t);
    t.write("outside/keep.txt", "keep");
    ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "link").c_str()), 0);
    FolderTrash trash(t / "trash");
    fileops::ScopedFs scoped(trash);
    fileops::Progress progress;
    auto s = fileops::merge_into(t / "link", t / "B", false, progress);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "Only folders can be merged.");
    s = fileops::merge_into(t / "link/", t / "B", false, progress);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "Only folders can be merged.");
    s = fileops::merge_into(t / "A", t / "link", false, progress);
    ASSERT_FALSE(s);
    EXPECT_EQ(read(t / "outside/keep.txt"), "keep");
    s = fileops::merge_into(t / "A/sub", t / "A", false, progress);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "“sub” and “A” can't be merged: one lies inside the other.");
    EXPECT_EQ(read(t / "A/sub/y.txt"), "y");
}

TEST(Merge, ATrashFailureKeepsBothSides) {
    TempDir t;
    make_a_and_b(t);
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        FolderTrash trash(t / "trash");
        trash.fail_text = "“x.txt” can't be moved to the Trash on this volume.";
        fileops::ScopedFs scoped(trash);
        fileops::Progress progress;
        auto s = fileops::merge_into(t / "A", t / "B", copy, progress);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, trash.fail_text);
        EXPECT_EQ(read(t / "B/x.txt"), "old x");
        EXPECT_EQ(read(t / "A/x.txt"), "new x");
        EXPECT_EQ(names_in(t / "B"), (std::vector<std::string>{"sub", "x.txt"}));
    }
}

TEST(Merge, StopsWhenCancelled) {
    TempDir t;
    make_a_and_b(t);
    FolderTrash trash(t / "trash");
    fileops::ScopedFs scoped(trash);
    fileops::Progress progress;
    progress.cancelled = true;
    auto s = fileops::merge_into(t / "A", t / "B", false, progress);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "Stopped.");
    EXPECT_EQ(read(t / "B/x.txt"), "old x");
    EXPECT_TRUE(exists(t / "A/x.txt"));
}

}  // namespace
