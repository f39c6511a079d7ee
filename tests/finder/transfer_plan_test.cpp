// Planning copy and move requests and answering their conflicts: modes, items
// already in place, the into-itself refusal (also through a linked
// destination), "copy" names, the waiting plan with apply-to-all, and the
// texts of titles, rows and the prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "finder/transfer/transfer.h"
#include "support/temp_dir.h"

namespace finder::transfer {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(TransferPlan, ModesSameFolderMovesAndCopyNames) {
    TempDir dir;
    std::string a = dir.mkdir("a");
    std::string b = dir.mkdir("b");
    std::string report = dir.write("a/report.pdf", "r");
    std::string photos = dir.mkdir("a/Photos");
    dir.write("b/taken.txt", "old");
    std::string taken = dir.write("a/taken.txt", "new");
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string dest;
        std::uint8_t mode;
        std::vector<fileops::Item> items;
    };
    const Case cases[] = {
        {"automatic on one device moves", {report}, b, kAutomatic, {{report, b + "/report.pdf", false, false}}},
        {"copy mode copies", {report}, b, kCopy, {{report, b + "/report.pdf", true, false}}},
        {"a move into its own folder is left out", {report, photos}, a, kMove, {}},
        {"automatic into its own folder does nothing", {report}, a + "/", kAutomatic, {}},
        {"a copy into its own folder takes a copy name",
         {report, photos},
         a,
         kCopy,
         {{report, a + "/report copy.pdf", true, false}, {photos, a + "/Photos copy", true, false}}},
        {"a taken name is a conflict", {taken}, b, kCopy, {{taken, b + "/taken.txt", true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Plan p = plan(c.paths, c.dest, c.mode);
        EXPECT_FALSE(p.notice);
        EXPECT_EQ(p.items, c.items);
    }
    dir.write("a/report copy.pdf", "1");
    EXPECT_EQ(plan({report}, a, kCopy).items.at(0).to, a + "/report copy 2.pdf");
}

TEST(TransferPlan, AutomaticCopiesAcrossDevices) {
    TempDir dir;
    struct stat here, shm;
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    std::string other = "/dev/shm/tolvane-plan-" + std::to_string(::getpid());
    fs::create_directory(other);
    std::string file = dir.write("f.txt", "x");
    EXPECT_TRUE(plan({file}, other, kAutomatic).items.at(0).copy);
    EXPECT_FALSE(plan({file}, other, kMove).items.at(0).copy);
    fs::remove_all(other);
}

TEST(TransferPlan, NothingGoesInsideItselfEvenThroughALink) {
    TempDir dir;
    std::string a = dir.mkdir("a");
    std::string b = dir.mkdir("b");
    std::string sub = dir.mkdir("a/sub");
    fs::create_directory_symlink(sub, dir / "to-sub");
    struct Case {
        std::vector<std::string> paths;
        std::string dest;
        std::string notice;
    };
    const Case cases[] = {
        {{a, b}, sub, "\u201ca\u201d can't go inside itself."},
        {{b, a}, sub, "\u201ca\u201d can't go inside itself."},
        {{a}, a, "\u201ca\u201d can't go inside itself."},
        {{a}, dir / "to-sub", "\u201ca\u201d can't go inside itself."},
        {{a}, dir / "to-sub/deeper", "\u201ca\u201d can't go inside itself."},
        {{"/"}, b, "\u201c\u201d can't go inside itself."},
        {{dir / "a/.."}, "/nowhere-else", "nothing to copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        Plan p = plan(c.paths, c.dest, kCopy);
        EXPECT_EQ(p.notice, c.notice);
        EXPECT_TRUE(p.items.empty());
    }
    // A link to a folder is copied as a link: its target's inside is fine.
    fs::create_directory_symlink(a, dir / "link-to-a");
    Plan p = plan({dir / "link-to-a"}, sub, kCopy);
    EXPECT_FALSE(p.notice);
    EXPECT_EQ(p.items.size(), 1u);
}

fileops::Item conflict(std::string from, std::string to, bool copy = true) {
    return {std::move(from), std::move(to), copy, true};
}

TEST(TransferConflicts, AnswersOneByOneOrAllAtOnce) {
    std::vector<fileops::Item> items{
        {"/s/free", "/d/free", true, false}, conflict("/s/1", "/d/1"), conflict("/s/2", "/d/2"),
        conflict("/s/3", "/d/3")};
    auto waiting = waiting_plan(items, "/d");
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->current, 1u);
    EXPECT_EQ(remaining(*waiting), 3u);
    EXPECT_FALSE(waiting_plan({items[0]}, "/d"));

    // One by one: each answer moves to the next conflict.
    Conflicts c = *waiting;
    Pairs pairs;
    EXPECT_EQ(resolve(c, 1, &pairs), Outcome::Waiting);
    EXPECT_EQ(c.current, 2u);
    EXPECT_EQ(remaining(c), 2u);
    EXPECT_EQ(resolve(c, 0, &pairs), Outcome::Waiting);
    EXPECT_EQ(remaining(c), 1u);
    EXPECT_EQ(resolve(c, 1, &pairs), Outcome::Run);
    ASSERT_EQ(pairs.size(), 4u);
    const fileops::Resolve want[] = {fileops::Resolve::KeepBoth, fileops::Resolve::Replace,
                                     fileops::Resolve::KeepBoth, fileops::Resolve::Replace};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pairs[i].first, items[i]);
        EXPECT_EQ(pairs[i].second, want[i]) << i;
    }

    // Apply to all answers every later conflict at once.
    c = *waiting;
    c.apply_to_all = true;
    EXPECT_EQ(resolve(c, 0, &pairs), Outcome::Run);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(pairs[i].second, fileops::Resolve::KeepBoth);

    // Stop on the second conflict drops everything.
    c = *waiting;
    EXPECT_EQ(resolve(c, 1, &pairs), Outcome::Waiting);
    EXPECT_EQ(resolve(c, kStop, &pairs), Outcome::Dropped);
}

TEST(TransferConflicts, MergeAllMergesRealFoldersAndReplacesTheRest) {
    TempDir dir;
    dir.mkdir("s/f1");
    dir.mkdir("s/f2");
    dir.write("s/file", "x");
    dir.mkdir("s/f3");
    dir.mkdir("s/app.app");
    dir.mkdir("d/f1");
    dir.mkdir("d/f2");
    dir.write("d/file", "y");
    dir.mkdir("real-f3");
    fs::create_directory_symlink(dir / "real-f3", dir / "d/f3");  // a link is no folder to merge into
    dir.mkdir("d/app.app");
    std::vector<fileops::Item> items;
    for (const char* name : {"f1", "f2", "file", "f3", "app.app"})
        items.push_back(conflict(dir / (std::string("s/") + name), dir / (std::string("d/") + name)));
    EXPECT_TRUE(can_merge(items[0]));
    EXPECT_FALSE(can_merge(items[2]));
    EXPECT_FALSE(can_merge(items[3]));
    EXPECT_FALSE(can_merge(items[4]));
    auto c = waiting_plan(items, dir / "d");
    ASSERT_TRUE(c);
    c->apply_to_all = true;
    Pairs pairs;
    ASSERT_EQ(resolve(*c, 2, &pairs), Outcome::Run);
    const fileops::Resolve want[] = {fileops::Resolve::Merge, fileops::Resolve::Merge, fileops::Resolve::Replace,
                                     fileops::Resolve::Replace, fileops::Resolve::Replace};
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(pairs[i].second, want[i]) << i;
}

TEST(TransferTexts, TitlesRowsAndPrompt) {
    fileops::Item copy{"/s/notes.txt", "/home/u/Work/notes.txt", true, true};
    fileops::Item move{"/s/b", "/home/u/Work/b", false, true};
    EXPECT_EQ(job_title({{copy, fileops::Resolve::KeepBoth}}, "/home/u/Work"),
              "Copying \u201cnotes.txt\u201d to \u201cWork\u201d");
    EXPECT_EQ(job_title({{move, {}}, {move, {}}, {move, {}}}, "/home/u/Work"), "Moving 3 items to \u201cWork\u201d");
    EXPECT_EQ(job_title({{copy, {}}, {move, {}}}, "/"), "Moving 2 items to \u201cFile System\u201d");
    EXPECT_EQ(job_title(Pairs(12000, {copy, {}}), "/home/u/Work"), "Copying 12,000 items to \u201cWork\u201d");

    EXPECT_EQ(prompt_title(copy), "An item named \u201cnotes.txt\u201d already exists in this location.");
    EXPECT_EQ(prompt_question(copy, false), "Do you want to replace it with the one you're copying?");
    EXPECT_EQ(prompt_question(move, true),
              "Do you want to replace it with the one you're moving? Merge puts what's in both folders together.");
    EXPECT_EQ(apply_all_label(5), "Apply to All (5)");
    EXPECT_EQ(apply_all_label(4000), "Apply to All (4,000)");

    struct Row {
        std::uint64_t done, total;
        double fraction;
    };
    for (const Row& r : {Row{0, 0, 0.0}, Row{50, 200, 0.25}, Row{300, 200, 1.0}}) {
        SCOPED_TRACE(r.done);
        EXPECT_DOUBLE_EQ(row_fraction(r.done, r.total), r.fraction);
    }
    EXPECT_EQ(row_text(0, 0), "Zero bytes of Zero bytes");

    Job job;
    job.started = Clock::time_point{} + std::chrono::seconds(10);
    EXPECT_FALSE(row_shown(job, job.started + std::chrono::milliseconds(399)));
    EXPECT_TRUE(row_shown(job, job.started + std::chrono::milliseconds(400)));
    EXPECT_FALSE(row_shown(job, job.started - std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace finder::transfer
