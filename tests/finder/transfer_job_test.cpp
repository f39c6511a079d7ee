// The worker of a copy or move job on real temp trees: Keep Both picks its
// name when it writes, Replace sends the old item to the Trash only once the
// new one is ready and never when the old one holds the source, Merge meets
// only real folders, a name taken after planning stops the job instead of
// being replaced, a stop in the middle leaves no half item, and an item
// moved across devices and taken back after a stop is whole at its source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>

#include "finder/places/trash_can.h"
#include "finder/transfer/transfer.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "trash_fixture.h"

namespace finder::transfer {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using trash_fixture::exists;
using trash_fixture::read;

class TransferJob : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        src_ = dir_.mkdir("src");
        dest_ = dir_.mkdir("dest");
    }
    std::vector<std::string> names(const std::string& folder) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string src_, dest_;
    fileops::Progress progress_;
};

TEST_F(TransferJob, KeepBothTakesTheNameThatIsFreeWhenWritten) {
    std::string from = dir_.write("src/report.pdf", "new");
    dir_.write("dest/report.pdf", "old");
    fileops::Item item{from, dest_ + "/report.pdf", true, true};
    // Planned when only "report 2.pdf" was free; it was taken since.
    dir_.write("dest/report 2.pdf", "someone else's");
    Finished f = run_job({{item, fileops::Resolve::KeepBoth}}, progress_);
    EXPECT_FALSE(f.error) << *f.error;
    EXPECT_EQ(f.done.made, std::vector<std::string>{dest_ + "/report 3.pdf"});
    EXPECT_EQ(read(dest_ + "/report 2.pdf"), "someone else's");
    EXPECT_EQ(read(dest_ + "/report 3.pdf"), "new");
    EXPECT_EQ(progress_.total.load(), 3u);
    EXPECT_GE(progress_.done.load(), 3u);
}

TEST_F(TransferJob, ReplaceTrashesTheOldItemForCopiesAndMoves) {
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        std::string name = copy ? "c.txt" : "m.txt";
        std::string from = dir_.write("src/" + name, "new");
        std::string to = dir_.write("dest/" + name, "old");
        Finished f = run_job({{{from, to, copy, true}, fileops::Resolve::Replace}}, progress_);
        ASSERT_FALSE(f.error) << *f.error;
        EXPECT_EQ(read(to), "new");
        ASSERT_GE(f.done.moves.size(), 1u);
        EXPECT_EQ(f.done.moves[0].first, to);
        EXPECT_TRUE(trash::contains(f.done.moves[0].second));
        EXPECT_EQ(read(f.done.moves[0].second), "old");
        EXPECT_EQ(exists(from), copy);
        if (copy)
            EXPECT_EQ(f.done.made, std::vector<std::string>{to});
        else
            EXPECT_EQ(f.done.moves.back(), std::make_pair(from, to));
    }
    EXPECT_EQ(names(dest_), (std::vector<std::string>{"c.txt", "m.txt"}));  // no staging leftovers
}

TEST_F(TransferJob, ReplaceNeverTrashesAnItemHoldingTheSource) {
    std::string outer = dir_.mkdir("dest/box");
    std::string inner = dir_.write("dest/box/box", "inside");
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        fileops::Item item{inner, outer, copy, true};
        Finished f = run_job({{item, fileops::Resolve::Replace}}, progress_);
        ASSERT_TRUE(f.error);
        EXPECT_EQ(*f.error, std::string("\u201cbox\u201d can't be replaced because it contains the item you're ") +
                                (copy ? "copying." : "moving."));
        EXPECT_EQ(read(inner), "inside");
        EXPECT_TRUE(f.done.moves.empty());
    }
}

TEST_F(TransferJob, ReplaceWhenTheTrashRefusesKeepsTheOldItemAndTheSource) {
    struct NoTrash : fileops::Fs {
        kestrin::Result<std::string> trash(const std::string&) override {
            return kestrin::Error(kestrin::ErrorCode::Io, "No Trash here.");
        }
    } no_trash;
    fileops::ScopedFs scoped(no_trash);
    std::string from = dir_.write("src/a.txt", "new");
    std::string to = dir_.write("dest/a.txt", "old");
    for (bool copy : {true, false}) {
        Finished f = run_job({{{from, to, copy, true}, fileops::Resolve::Replace}}, progress_);
        EXPECT_EQ(f.error,
                  std::string("\u201ca.txt\u201d couldn't be ") + (copy ? "copied" : "moved") + ": No Trash here.");
        EXPECT_EQ(read(to), "old");
        EXPECT_EQ(read(from), "new");
        EXPECT_EQ(names(dest_), std::vector<std::string>{"a.txt"});
    }
}

// The source lies on another device (a rename to or from its place fails
// with EXDEV), and the stop is pressed while the Trash refuses the old item.
struct StopWhileTrashRefuses : fileops::Fs {
    std::string source;
    std::string dest;
    fileops::Progress* progress = nullptr;
    int renameat2(int od, const char* o, int nd, const char* n, unsigned flags) override {
        if (source == o || (source == n && std::string_view(o).starts_with(dest))) {
            errno = EXDEV;
            return -1;
        }
        return Fs::renameat2(od, o, nd, n, flags);
    }
    kestrin::Result<std::string> trash(const std::string&) override {
        progress->cancelled.store(true);
        return kestrin::Error(kestrin::ErrorCode::Io, "No Trash here.");
    }
};

TEST_F(TransferJob, AMoveAcrossDevicesTakenBackAfterAStopIsWholeAtItsSource) {
    struct Case {
        const char* name;
        bool merge;
    };
    for (const Case& c : {Case{"replace", false}, Case{"merge", true}}) {
        SCOPED_TRACE(c.name);
        std::string from = dir_.write(std::string("src/") + c.name + "/photo.jpg", "new picture");
        std::string to = dir_.write(std::string("dest/") + c.name + "/photo.jpg", "old picture");
        fileops::Progress progress;
        StopWhileTrashRefuses faults;
        faults.source = c.merge ? from : fileops::parent(from).value();
        faults.dest = dest_;
        faults.progress = &progress;
        fileops::ScopedFs scoped(faults);
        fileops::Item item{src_ + "/" + c.name, dest_ + "/" + c.name, false, true};
        Finished f = run_job({{item, c.merge ? fileops::Resolve::Merge : fileops::Resolve::Replace}}, progress);
        ASSERT_TRUE(f.error);
        // The moved item is back where it was, not left under a hidden name.
        EXPECT_EQ(read(from), "new picture");
        EXPECT_EQ(read(to), "old picture");
        EXPECT_EQ(names(dest_ + "/" + c.name), std::vector<std::string>{"photo.jpg"});
        EXPECT_EQ(names(dest_),
                  (c.merge ? std::vector<std::string>{"merge", "replace"} : std::vector<std::string>{"replace"}));
    }
}

// Another job is still writing an item into a folder (under its staging
// name) while the folder is copied or moved to another device: that half
// item is neither carried along nor taken away from the other job.
TEST_F(TransferJob, AnotherJobsUnfinishedItemStaysWithItsJob) {
    struct OnAnotherDevice : fileops::Fs {
        std::string folder;
        int renameat2(int od, const char* o, int nd, const char* n, unsigned flags) override {
            if (folder == o) {
                errno = EXDEV;
                return -1;
            }
            return Fs::renameat2(od, o, nd, n, flags);
        }
    };
    struct Case {
        const char* name;
        bool copy;
        fileops::Resolve answer;  // Merge: into a folder of that name holding old.txt
        std::vector<std::string> arrived;
        bool told;  // a move leaves the folder for the item still arriving, and says so
    };
    const Case cases[] = {
        {"copied", true, fileops::Resolve::KeepBoth, {"notes.txt"}, false},
        {"moved", false, fileops::Resolve::KeepBoth, {"notes.txt"}, true},
        {"merged", false, fileops::Resolve::Merge, {"notes.txt", "old.txt"}, false},
    };
    dir_.write("incoming/album/p1.jpg", "picture one");
    dir_.write("incoming/album/p2.jpg", "picture two");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write(std::string("src/") + c.name + "/notes.txt", "n");
        const std::string folder = src_ + "/" + c.name, to = dest_ + "/" + c.name;
        const bool merge = c.answer == fileops::Resolve::Merge;
        if (merge)
            dir_.write(std::string("dest/") + c.name + "/old.txt", "o");
        // The other job has made its copy of the album beside its place and
        // has not yet renamed it there.
        fileops::Progress other;
        auto staged = fileops::copy_staged(dir_ / "incoming/album", folder + "/album", other);
        ASSERT_TRUE(staged);

        OnAnotherDevice faults;
        faults.folder = folder;
        fileops::ScopedFs scoped(faults);
        Finished f = run_job({{{folder, to, c.copy, merge}, c.answer}}, progress_);
        EXPECT_EQ(names(to), c.arrived);
        ASSERT_TRUE(fileops::rename_noreplace(*staged, folder + "/album"));
        EXPECT_EQ(names(folder + "/album"), (std::vector<std::string>{"p1.jpg", "p2.jpg"}));
        EXPECT_EQ(f.error.has_value(), c.told) << f.error.value_or("");
        if (!c.copy) {
            EXPECT_EQ(names(folder), std::vector<std::string>{"album"});
        }
    }
}

TEST_F(TransferJob, MergeJoinsRealFoldersAndIsRecorded) {
    dir_.write("src/f/new.txt", "n");
    dir_.write("src/f/both.txt", "incoming");
    dir_.write("dest/f/old.txt", "o");
    dir_.write("dest/f/both.txt", "existing");
    Finished f = run_job({{{src_ + "/f", dest_ + "/f", true, true}, fileops::Resolve::Merge}}, progress_);
    ASSERT_FALSE(f.error) << *f.error;
    EXPECT_TRUE(f.done.merged);
    EXPECT_EQ(names(dest_ + "/f"), (std::vector<std::string>{"both.txt", "new.txt", "old.txt"}));
    EXPECT_EQ(read(dest_ + "/f/both.txt"), "incoming");
    EXPECT_FALSE(f.done.made.empty());  // recorded for undo
    ASSERT_FALSE(f.done.moves.empty());
    EXPECT_EQ(read(f.done.moves[0].second), "existing");

    // A link to a folder is not merged into: the folder behind it stays as it was.
    std::string elsewhere = dir_.mkdir("elsewhere");
    dir_.write("elsewhere/keep.txt", "k");
    fs::create_directory_symlink(elsewhere, dest_ + "/g");
    dir_.write("src/g/x.txt", "x");
    Finished g = run_job({{{src_ + "/g", dest_ + "/g", false, true}, fileops::Resolve::Merge}}, progress_);
    EXPECT_TRUE(g.error);
    EXPECT_EQ(names(elsewhere), std::vector<std::string>{"keep.txt"});
    EXPECT_TRUE(exists(src_ + "/g/x.txt"));
}

TEST_F(TransferJob, ANameTakenAfterPlanningStopsTheJobInsteadOfReplacing) {
    std::string one = dir_.write("src/one.txt", "1");
    std::string two = dir_.write("src/two.txt", "2");
    std::string three = dir_.write("src/three.txt", "3");
    dir_.write("dest/two.txt", "appeared meanwhile");
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        Pairs pairs = keep_both({{one, dest_ + "/one.txt", copy, false},
                                 {two, dest_ + "/two.txt", copy, false},
                                 {three, dest_ + "/three.txt", copy, false}});
        Finished f = run_job(pairs, progress_);
        ASSERT_TRUE(f.error);
        EXPECT_EQ(*f.error, "An item named \u201ctwo.txt\u201d already exists in \u201cdest\u201d.");
        EXPECT_EQ(read(dest_ + "/two.txt"), "appeared meanwhile");
        EXPECT_FALSE(exists(dest_ + "/three.txt"));
        EXPECT_EQ(read(two), "2");
        // The first item is done and listed, so the job's undo step holds it.
        if (copy) {
            EXPECT_EQ(f.done.made, std::vector<std::string>{dest_ + "/one.txt"});
            fs::remove(dest_ + "/one.txt");
        } else {
            EXPECT_EQ(f.done.moves, (std::vector<std::pair<std::string, std::string>>{{one, dest_ + "/one.txt"}}));
        }
    }
}

// Raises the stop flag once the copy has written its first bytes.
struct StopAfterFirstWrite : fileops::Fs {
    fileops::Progress* progress = nullptr;
    int writes = 0;
    int ficlone(int, int) override {
        errno = EOPNOTSUPP;
        return -1;
    }
    ssize_t copy_file_range(int, off_t*, int, off_t*, size_t) override {
        errno = EXDEV;
        return -1;
    }
    ssize_t pwrite(int fd, const void* buf, size_t len, off_t offset) override {
        if (++writes == 1)
            progress->cancelled.store(true);
        return ::pwrite(fd, buf, len, offset);
    }
};

TEST_F(TransferJob, StoppingMidJobLeavesNoHalfItem) {
    std::string small = dir_.write("src/small.txt", "s");
    std::string big = dir_.write("src/big.bin", std::string(3 << 20, 'b'));
    StopAfterFirstWrite stopper;
    stopper.progress = &progress_;
    fileops::ScopedFs scoped(stopper);
    Pairs pairs = keep_both({{big, dest_ + "/big.bin", true, false}, {small, dest_ + "/small.txt", true, false}});
    Finished f = run_job(pairs, progress_);
    ASSERT_TRUE(f.error);
    EXPECT_EQ(*f.error, "Stopped.");
    // The stop came during the big file's data: no part of it stays, and
    // the next item is not started.
    EXPECT_TRUE(names(dest_).empty()) << names(dest_).size();
    EXPECT_TRUE(f.done.made.empty());
    EXPECT_EQ(progress_.total.load(), (3u << 20) + 1u);
}

TEST_F(TransferJob, ReloadsTheFoldersOfEveryMoveAndMadeItem) {
    fileops::Done done;
    done.moves = {{"/a/x", "/b/x"}};
    done.made = {"/c/y", "/"};
    EXPECT_EQ(folders_to_reload(done), (std::vector<std::string>{"/a", "/b", "/c"}));
}

}  // namespace
}  // namespace finder::transfer
