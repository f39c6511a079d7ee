#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archives/archive_maker.h"
#include "archives/archives.h"
#include "fileops/fileops.h"
#include "kestrin/fs.h"
#include "support/temp_dir.h"

namespace {

using archives_test::Format;
using archives_test::Kind;
using archives_test::names_in;
using archives_test::read;
using archives_test::Spec;
using testing_support::TempDir;

TEST(Extract, ResultNaming) {
    struct Case {
        std::string label;
        std::string archive;  // file name
        Format format;
        std::vector<Spec> entries;
        std::vector<std::string> taken;  // names already in the destination
        std::string result;              // name of the extracted item
    };
    const Case cases[] = {
        {"one file keeps its name",
         "Report.pdf.zip",
         Format::Zip,
         {{"Report.pdf", Kind::File, "pdf"}},
         {},
         "Report.pdf"},
        {"one file, name taken",
         "Report.pdf.zip",
         Format::Zip,
         {{"Report.pdf", Kind::File, "pdf"}},
         {"Report.pdf"},
         "Report 2.pdf"},
        {"one folder", "x.tar.gz", Format::Tar, {{"Site/", Kind::Folder}, {"Site/i.html", Kind::File}}, {}, "Site"},
        {"a folder with a dot is not split",
         "Tool.zip",
         Format::Zip,
         {{"Tool.app/", Kind::Folder}, {"Tool.app/x", Kind::File}},
         {"Tool.app"},
         "Tool.app 2"},
        {"several files become a folder",
         "Docs.tar",
         Format::Tar,
         {{"a.txt", Kind::File, "a"}, {"b.txt", Kind::File, "b"}},
         {"Docs"},
         "Docs 2"},
        {"macOS sidecars don't count",
         "Site.zip",
         Format::Zip,
         {{"__MACOSX/._Site", Kind::File},
          {"Site/", Kind::Folder},
          {"Site/i.html", Kind::File},
          {".DS_Store", Kind::File}},
         {},
         "Site"},
        {"an empty archive gives an empty folder", "Empty.tar", Format::Tar, {}, {}, "Empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        std::string archive = tmp / c.archive;
        archives_test::make_archive(archive, c.format, c.entries);
        std::string dest = tmp.mkdir("dest");
        for (const std::string& name : c.taken)
            tmp.write("dest/" + name, "older");
        auto result = archives::extract(archive, dest);
        ASSERT_TRUE(result.ok()) << result.error().text;
        EXPECT_EQ(*result, dest + "/" + c.result);
        std::set<std::string> want(c.taken.begin(), c.taken.end());
        want.insert(c.result);
        EXPECT_EQ(names_in(dest), want);  // no working folder, no sidecars left
        for (const std::string& name : c.taken)
            EXPECT_EQ(read(dest + "/" + name), "older");
    }
}

TEST(Extract, SeveralFilesLandTogether) {
    TempDir tmp;
    std::string archive = tmp / "Docs.tar";
    archives_test::make_archive(archive, Format::Tar, {{"a.txt", Kind::File, "a"}, {"b.txt", Kind::File, "b"}});
    std::string dest = tmp.mkdir("dest");
    auto result = archives::extract(archive, dest);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(names_in(*result), (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(read(*result + "/b.txt"), "b");
}

TEST(Extract, FailuresLeaveNothingBehind) {
    TempDir tmp;
    std::string dest = tmp.mkdir("dest");
    tmp.write("dest/existing", "e");

    auto not_archive = archives::extract(tmp.write("notes.txt", "x"), dest);
    ASSERT_FALSE(not_archive.ok());
    EXPECT_EQ(not_archive.error().text, archives::not_an_archive_text);

    auto corrupt = archives::extract(tmp.write("Broken.zip", "PK\x03\x04 truncated"), dest);
    ASSERT_FALSE(corrupt.ok());
    EXPECT_EQ(corrupt.error().text.rfind("\u201cBroken.zip\u201d couldn't be unpacked", 0), 0u) << corrupt.error().text;

    std::string hostile = tmp / "Evil.tar";
    archives_test::make_archive(hostile, Format::Tar, {{"fine.txt", Kind::File, "ok"}, {"../escape", Kind::File, "x"}});
    auto refused = archives::extract(hostile, dest);
    ASSERT_FALSE(refused.ok());

    EXPECT_EQ(names_in(dest), (std::set<std::string>{"existing"}));
    EXPECT_EQ(names_in(tmp.path()).count("escape"), 0u);
}

TEST(Extract, EachArchiveInOrder) {
    TempDir tmp;
    std::string one = tmp / "a/One.zip";
    std::string two = tmp / "b/Two.tar";
    tmp.mkdir("a");
    tmp.mkdir("b");
    archives_test::make_archive(one, Format::Zip, {{"one.txt", Kind::File, "1"}});
    archives_test::make_archive(two, Format::Tar, {{"two.txt", Kind::File, "2"}});
    std::string broken = tmp.write("b/Broken.tar", "garbage");

    // Without a destination each lands beside its archive.
    archives::Extracted beside = archives::extract_each({one, two}, std::nullopt);
    EXPECT_FALSE(beside.error);
    EXPECT_EQ(beside.made, (std::vector<std::string>{tmp / "a/one.txt", tmp / "b/two.txt"}));

    // With one (created when missing), all land there; a failure stops the
    // run and keeps what was made.
    std::string dest = tmp / "new/dest";
    archives::Extracted into = archives::extract_each({one, broken, two}, dest);
    ASSERT_TRUE(into.error);
    EXPECT_EQ(into.error->text.rfind("\u201cBroken.tar\u201d couldn't be unpacked", 0), 0u) << into.error->text;
    EXPECT_EQ(into.made, (std::vector<std::string>{dest + "/one.txt"}));
    EXPECT_EQ(names_in(dest), (std::set<std::string>{"one.txt"}));
}

// A run stopped while it unpacks: only its hidden working folder existed, and
// afterwards neither it nor a result is left; the later archives are not
// touched. Stopped at the first question, between entries and inside one.
TEST(Extract, StoppedRunLeavesNothingBehind) {
    TempDir tmp;
    std::string one = tmp / "One.tar";
    std::string two = tmp / "Two.zip";
    archives_test::make_archive(
        one, Format::Tar,
        {{"a.txt", Kind::File, "a"}, {"big.bin", Kind::File, std::string(1 << 20, 'b')}, {"c.txt", Kind::File, "c"}});
    archives_test::make_archive(two, Format::Zip, {{"two.txt", Kind::File, "2"}});
    for (int stop_at : {1, 2, 4, 6}) {
        SCOPED_TRACE(stop_at);
        std::string dest = tmp / ("dest" + std::to_string(stop_at));
        tmp.mkdir("dest" + std::to_string(stop_at));
        tmp.write("dest" + std::to_string(stop_at) + "/existing", "e");
        int asked = 0;
        std::set<std::string> seen_while_unpacking;
        archives::Extracted done = archives::extract_each({one, two}, dest, [&] {
            if (++asked == stop_at)
                seen_while_unpacking = names_in(dest);
            return asked >= stop_at;
        });
        ASSERT_TRUE(done.error);
        EXPECT_EQ(done.error->text, "Stopped.");
        EXPECT_TRUE(done.made.empty());
        EXPECT_EQ(asked, stop_at) << "nothing is asked once stopped";
        ASSERT_EQ(seen_while_unpacking.size(), 2u);
        EXPECT_EQ(seen_while_unpacking.count("existing"), 1u);
        EXPECT_EQ(seen_while_unpacking.begin()->rfind(".One.tolvane-unpacking-", 0), 0u);
        EXPECT_EQ(names_in(dest), (std::set<std::string>{"existing"}));
    }
}

// Two runs extracting same-named archives into one folder at once each get
// their own working folder and their own result.
TEST(Extract, ConcurrentSameNamedArchives) {
    TempDir tmp;
    std::string dest = tmp.mkdir("dest");
    constexpr int runs = 4;
    std::vector<std::string> archives_made;
    for (int i = 0; i < runs; ++i) {
        std::string archive = tmp.mkdir("src" + std::to_string(i)) + "/Docs.tar";
        std::vector<Spec> entries;
        for (int f = 0; f < 50; ++f)
            entries.push_back({"run" + std::to_string(i) + "-" + std::to_string(f) + ".txt", Kind::File,
                               std::string(4096, static_cast<char>('a' + i))});
        archives_test::make_archive(archive, Format::Tar, entries);
        archives_made.push_back(archive);
    }
    std::vector<kestrin::Result<std::string>> results(runs, kestrin::Error());
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < runs; ++i)
            threads.emplace_back([&, i] { results[i] = archives::extract(archives_made[i], dest); });
    }
    std::set<std::string> made;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(results[i].ok()) << results[i].error().text;
        made.insert(*results[i]);
        std::set<std::string> names = names_in(*results[i]);
        EXPECT_EQ(names.size(), 50u);
        for (const std::string& name : names)
            EXPECT_EQ(name.rfind("run" + std::to_string(i) + "-", 0), 0u) << name;
    }
    EXPECT_EQ(made.size(), static_cast<size_t>(runs));
    EXPECT_EQ(names_in(dest), (std::set<std::string>{"Docs", "Docs 2", "Docs 3", "Docs 4"}));
}

// Another writer takes the free name between the choice and the rename: the
// extraction moves on to the next name and the other item stays untouched.
class RacingFs : public fileops::Fs {
public:
    explicit RacingFs(std::string squat) : squat_(std::move(squat)) {}
    int renameat2(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) override {
        std::string name(new_name);
        if (!raced_ && (name == squat_ || squat_.ends_with("/" + name))) {
            raced_ = true;
            kestrin::fs::Fd fd(::open(squat_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            (void)kestrin::fs::write_full(fd.get(), "theirs");
        }
        return Fs::renameat2(old_dir, old_name, new_dir, new_name, flags);
    }

private:
    std::string squat_;
    bool raced_ = false;
};

TEST(Extract, NameTakenAtTheLastMoment) {
    TempDir tmp;
    std::string archive = tmp / "Report.pdf.zip";
    archives_test::make_archive(archive, Format::Zip, {{"Report.pdf", Kind::File, "ours"}});
    std::string dest = tmp.mkdir("dest");
    RacingFs racing(dest + "/Report.pdf");
    fileops::ScopedFs scoped(racing);
    auto result = archives::extract(archive, dest);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(*result, dest + "/Report 2.pdf");
    EXPECT_EQ(read(dest + "/Report.pdf"), "theirs");
    EXPECT_EQ(read(dest + "/Report 2.pdf"), "ours");
    EXPECT_EQ(names_in(dest), (std::set<std::string>{"Report.pdf", "Report 2.pdf"}));
}

}  // namespace
