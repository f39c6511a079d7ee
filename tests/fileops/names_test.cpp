// Names, sizes, identities and helper programs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/fileops.h"
#include "fileops/fixture.h"
#include "kestrin/utf8.h"
#include "support/temp_dir.h"

namespace {

using fileops_test::exists;
using fileops_test::read;
using testing_support::TempDir;

TEST(Split, NamesFilesFoldersAndPackages) {
    TempDir t;
    t.write("Archive.zip");
    t.write("archive.tar.gz");
    t.write(".profile");
    t.write("notes.");
    t.write("plain");
    t.mkdir("Q3.2024");
    t.mkdir("Safari.app");
    t.write(std::string("caf\xe9.txt"));  // not UTF-8: the bytes stay
    struct Case {
        std::string name, stem, ext;
    } cases[] = {
        {"Archive.zip", "Archive", "zip"},
        {"archive.tar.gz", "archive.tar", "gz"},
        {".profile", ".profile", ""},
        {"notes.", "notes", ""},
        {"plain", "plain", ""},
        {"Q3.2024", "Q3.2024", ""},
        {"Safari.app", "Safari", "app"},
        {"caf\xe9.txt", "caf\xe9", "txt"},
        {"missing.file.md", "missing.file", "md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [stem, ext] = fileops::split(t / c.name);
        EXPECT_EQ(stem, c.stem);
        EXPECT_EQ(ext, c.ext);
    }
    EXPECT_EQ(fileops::split("/"), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(fileops::split(t / ".."), std::make_pair(std::string(), std::string()));
}

TEST(Parent, DropsTheLastComponent) {
    struct Case {
        std::string path;
        std::optional<std::string> parent;
    } cases[] = {
        {"/", std::nullopt}, {"", std::nullopt}, {"//", std::nullopt}, {"a", ""},       {"/a", "/"},
        {"/a/b", "/a"},      {"/a/b/", "/a"},    {"a/b", "a"},         {"/a/..", "/a"}, {"/a//b", "/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto p = fileops::parent(c.path);
        if (!c.parent) {
            ASSERT_FALSE(p);
            EXPECT_EQ(p.error().text, "no enclosing folder");
        } else {
            ASSERT_TRUE(p);
            EXPECT_EQ(*p, *c.parent);
        }
    }
}

TEST(FreeName, SkipsTakenNamesAndDanglingLinks) {
    TempDir t;
    t.write("Report.pdf");
    t.write("Report 2.pdf");
    EXPECT_EQ(fileops::free_name(t.path(), "Report", "pdf"), t / "Report 3.pdf");
    ASSERT_EQ(::symlink("nowhere", (t / "Memo.txt").c_str()), 0);
    EXPECT_EQ(fileops::free_name(t.path(), "Memo", "txt"), t / "Memo 2.txt");
    EXPECT_EQ(fileops::free_name(t.path(), "untitled folder", ""), t / "untitled folder");
    t.mkdir("untitled folder");
    EXPECT_EQ(fileops::free_name(t.path(), "untitled folder", ""), t / "untitled folder 2");
}

TEST(FreeName, LongStemsAreCutOnACharacterBoundary) {
    TempDir t;
    std::string stem;
    for (int i = 0; i < 150; ++i)
        stem += "\xc3\xa9";  // "é", 300 bytes in all
    std::string first = fileops::free_name(t.path(), stem, "txt");
    std::string name = first.substr(t.path().size() + 1);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(kestrin::utf8::valid(name));
    EXPECT_TRUE(name.ends_with("\xc3\xa9.txt"));
    // The candidate can really be created, and the next one fits as well.
    t.write(name);
    std::string second = fileops::free_name(t.path(), stem, "txt");
    std::string second_name = second.substr(t.path().size() + 1);
    EXPECT_LE(second_name.size(), 255u);
    EXPECT_TRUE(kestrin::utf8::valid(second_name));
    EXPECT_TRUE(second_name.ends_with(" 2.txt"));
    t.write(second_name);
    EXPECT_TRUE(exists(second));
}

TEST(FreeName, ClaimTakesTheNextNameWhenOneIsTakenMeanwhile) {
    TempDir t;
    int calls = 0;
    auto made = fileops::claim_free_name(t.path(), "Archive", "zip", [&](const std::string& candidate) {
        if (++calls == 1) {
            t.write("Archive.zip", "someone else's");  // appears between the check and the create
        }
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    });
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_EQ(*made, t / "Archive 2.zip");
    EXPECT_EQ(read(t / "Archive.zip"), "someone else's");
    auto failed = fileops::claim_free_name(t.path(), "x", "", [](const std::string&) { return EACCES; });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().sys_errno, EACCES);
}

TEST(NewFolder, CountsUp) {
    TempDir t;
    auto a = fileops::new_folder(t.path());
    auto b = fileops::new_folder(t.path());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, t / "untitled folder");
    EXPECT_EQ(*b, t / "untitled folder 2");
    struct stat st;
    ASSERT_EQ(::stat(b->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    auto missing = fileops::new_folder(t / "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
}

TEST(Duplicate, NamesCopiesBesideTheirItems) {
    TempDir t;
    t.write(".profile", "p");
    t.write("archive.tar.gz", "gz");
    t.write("Q3.2024/inside.txt", "in");
    t.write("Report.pdf", "pdf");
    auto copies =
        fileops::duplicate({t / ".profile", t / "archive.tar.gz", t / "Q3.2024", t / "Report.pdf", t / "Report.pdf"});
    ASSERT_TRUE(copies) << copies.error().text;
    std::vector<std::string> expected = {t / ".profile copy", t / "archive.tar copy.gz", t / "Q3.2024 copy",
                                         t / "Report copy.pdf", t / "Report copy 2.pdf"};
    EXPECT_EQ(*copies, expected);
    EXPECT_EQ(read(t / ".profile copy"), "p");
    EXPECT_EQ(read(t / "Q3.2024 copy/inside.txt"), "in");
    EXPECT_EQ(read(t / "Report copy 2.pdf"), "pdf");
    // Nothing of the staging is left behind.
    for (const std::string& name : fileops_test::names_in(t.path()))
        EXPECT_FALSE(name.starts_with(".tolvane-tmp-")) << name;
}

TEST(Duplicate, LongNamesKeepCopyAndStopAtTheFirstError) {
    TempDir t;
    std::string stem(250, 'x');
    t.write(stem + ".txt", "long");
    auto copies = fileops::duplicate({t / (stem + ".txt")});
    ASSERT_TRUE(copies) << copies.error().text;
    std::string name = copies->front().substr(t.path().size() + 1);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with(" copy.txt"));
    EXPECT_EQ(read(copies->front()), "long");

    t.write("a.txt", "a");
    auto failed = fileops::duplicate({t / "a.txt", t / "gone.txt", t / "a.txt"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "No such file or directory (os error 2)");
    EXPECT_TRUE(exists(t / "a copy.txt"));
    EXPECT_FALSE(exists(t / "a copy 2.txt"));
}

// A stopped duplicate makes no copy and leaves no staging behind, for a file
// and for a folder.
TEST(Duplicate, StoppedMakesNothing) {
    for (const char* item : {"a.txt", "Photos"}) {
        SCOPED_TRACE(item);
        TempDir t;
        t.write("a.txt", "a");
        t.write("Photos/one.jpg", "1");
        const auto before = fileops_test::names_in(t.path());
        fileops::Progress progress;
        progress.cancelled.store(true);
        auto copies = fileops::duplicate({t / item}, progress);
        ASSERT_FALSE(copies);
        EXPECT_EQ(copies.error().text, "Stopped.");
        EXPECT_EQ(fileops_test::names_in(t.path()), before);
    }
}

TEST(SameFile, ByDeviceAndInode) {
    TempDir t;
    t.write("dir/file", "x");
    ASSERT_EQ(::symlink((t / "dir").c_str(), (t / "via").c_str()), 0);
    ASSERT_EQ(::symlink((t / "dir/file").c_str(), (t / "link").c_str()), 0);
    ASSERT_EQ(::link((t / "dir/file").c_str(), (t / "hard").c_str()), 0);
    EXPECT_TRUE(fileops::same_file(t / "dir/file", t / "via/file"));
    EXPECT_TRUE(fileops::same_file(t / "dir/file", t / "hard"));
    EXPECT_FALSE(fileops::same_file(t / "dir/file", t / "link"));
    EXPECT_FALSE(fileops::same_file(t / "missing", t / "dir/file"));
    EXPECT_FALSE(fileops::same_file(t / "missing", t / "missing"));
    auto id = fileops::identity_of(t / "hard");
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, *fileops::identity_of(t / "dir/file"));
    EXPECT_FALSE(fileops::identity_of(t / "missing"));
}

TEST(FolderSize, CountsBytesAndEntriesWithoutFollowingLinks) {
    TempDir t;
    std::atomic<bool> never{false};
    t.mkdir("empty");
    EXPECT_EQ(fileops::folder_size(t / "empty", never), (fileops::FolderSize{0, 0}));
    t.write("one/f", "abc");
    t.mkdir("one/sub");
    EXPECT_EQ(fileops::folder_size(t / "one", never), (fileops::FolderSize{3, 2}));
    // A link counts its own length, not its target's contents.
    t.write("big/data", std::string(1000, 'z'));
    t.mkdir("linked");
    ASSERT_EQ(::symlink("../big", (t / "linked/l").c_str()), 0);
    EXPECT_EQ(fileops::folder_size(t / "linked", never), (fileops::FolderSize{6, 1}));
    // The folder itself may be given through a link.
    ASSERT_EQ(::symlink("one", (t / "to-one").c_str()), 0);
    EXPECT_EQ(fileops::folder_size(t / "to-one", never), (fileops::FolderSize{3, 2}));
    std::atomic<bool> stop{true};
    EXPECT_EQ(fileops::folder_size(t / "one", stop), (fileops::FolderSize{0, 0}));
}

TEST(Run, ReportsTrimmedErrorOutput) {
    struct Case {
        std::string script;
        std::optional<std::string> error;
    } cases[] = {
        {"printf '  boom\\n' >&2; exit 1", "boom"},
        {"exit 1", ""},
        {"echo fine; exit 0", std::nullopt},
        {"kill -9 $$", ""},
        // Much output on both streams: stdout is discarded, so nothing blocks.
        {"head -c 2000000 /dev/zero; head -c 300000 /dev/zero | tr '\\0' e >&2; exit 3", std::string(300000, 'e')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = fileops::run({"/bin/sh", {"-c", c.script}, {}});
        if (!c.error) {
            EXPECT_TRUE(r);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text, *c.error);
        }
    }
}

TEST(Run, StartFailuresAndWorkingFolder) {
    TempDir t;
    auto missing = fileops::run({t / "no-such-program", {}, {}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    fileops::Command check{"/bin/sh", {"-c", "test -f here || { echo wrong folder >&2; exit 1; }"}, t.path()};
    auto before = fileops::run(check);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().text, "wrong folder");
    t.write("here");
    auto in_folder = fileops::run(check);
    EXPECT_TRUE(in_folder) << (in_folder ? "" : in_folder.error().text);
    auto nul = fileops::run({"/bin/sh", {std::string("-c\0x", 4)}, {}});
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().text, "bad path");
}

TEST(Cstr, RefusesNulBytes) {
    std::string ok = "/tmp/a";
    auto c = fileops::cstr(ok);
    ASSERT_TRUE(c);
    EXPECT_STREQ(*c, "/tmp/a");
    auto bad = fileops::cstr(std::string("/tmp/a\0b", 8));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "bad path");
}

}  // namespace
