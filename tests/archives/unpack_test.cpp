#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archives/archive_maker.h"
#include "archives/archives.h"
#include "kestrin/fs.h"
#include "support/temp_dir.h"

namespace {

using archives_test::Format;
using archives_test::Kind;
using archives_test::Spec;
using archives_test::tree;
using testing_support::TempDir;

// Caps on the bytes and the entries only.
archives::Limits caps(std::uint64_t bytes, std::uint64_t entries) {
    archives::Limits limits;
    limits.max_bytes = bytes;
    limits.max_entries = entries;
    return limits;
}

bool starts_with(const std::string& text, const std::string& head) {
    return text.rfind(head, 0) == 0;
}

// Hostile archives: each is refused or has its bad entries skipped, and
// nothing appears outside the destination.
TEST(Unpack, HostileEntries) {
    struct Case {
        std::string label;
        Format format;
        std::vector<Spec> entries;  // "{OUT}" in names and targets stands for the outside folder
        bool refused;
        std::set<std::string> inside;  // what the destination holds afterwards (when not refused)
    };
    const Case cases[] = {
        {"dot-dot name", Format::Tar, {{"../x", Kind::File, "evil"}}, true, {}},
        {"dot-dot inside a name", Format::Zip, {{"a/../../x", Kind::File, "evil"}}, true, {}},
        {"absolute name", Format::Tar, {{"{OUT}/x", Kind::File, "evil"}}, true, {}},
        {"file through a symlink",
         Format::Tar,
         {{"link", Kind::Symlink, "", "{OUT}"}, {"link/x", Kind::File, "evil"}},
         true,
         {}},
        {"file through a relative symlink",
         Format::Zip,
         {{"link", Kind::Symlink, "", "../outside"}, {"link/x", Kind::File, "evil"}},
         true,
         {}},
        {"hard link out by dot-dot", Format::Tar, {{"h", Kind::Hardlink, "", "../outside/secret"}}, true, {}},
        {"hard link to an absolute path", Format::Tar, {{"h", Kind::Hardlink, "", "{OUT}/secret"}}, true, {}},
        {"hard link to no earlier entry",
         Format::Tar,
         {{"h", Kind::Hardlink, "", "later"}, {"later", Kind::File}},
         true,
         {}},
        {"hard link to a symlink",
         Format::Tar,
         {{"s", Kind::Symlink, "", "{OUT}/secret"}, {"h", Kind::Hardlink, "", "s"}},
         true,
         {}},
        {"hard link to an earlier file",
         Format::Tar,
         {{"a", Kind::File, "same"}, {"h", Kind::Hardlink, "", "a"}},
         false,
         {"a", "h"}},
        {"devices and FIFOs skipped",
         Format::Tar,
         {{"dev", Kind::CharDevice}, {"fifo", Kind::Fifo}, {"ok.txt", Kind::File, "ok"}},
         false,
         {"ok.txt"}},
        {"leading ./ and doubled slashes",
         Format::Tar,
         {{"./", Kind::Folder}, {".//d//f.txt", Kind::File, "f"}},
         false,
         {"d", "d/f.txt"}},
        {"name longer than a path may be",
         Format::Tar,
         {{[] {
               std::string deep;
               for (int i = 0; i < 20; ++i)
                   deep += std::string(250, static_cast<char>('a' + i)) + "/";
               return deep + "f";
           }(),
           Kind::File, "long"}},
         true,
         {}},
        {"symlink out is kept as a link", Format::Tar, {{"link", Kind::Symlink, "", "{OUT}/secret"}}, false, {"link"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        std::string outside = tmp.mkdir("outside");
        tmp.write("outside/secret", "secret");
        std::vector<Spec> entries = c.entries;
        for (Spec& e : entries) {
            for (std::string* s : {&e.name, &e.target}) {
                if (auto pos = s->find("{OUT}"); pos != std::string::npos)
                    s->replace(pos, 5, outside);
            }
        }
        std::string archive = tmp / (c.format == Format::Zip ? "bad.zip" : "bad.tar");
        archives_test::make_archive(archive, c.format, entries);
        std::string dest = tmp / "dest/in";
        auto result = archives::unpack(archive, dest);
        if (c.refused) {
            ASSERT_FALSE(result.ok());
            EXPECT_TRUE(starts_with(result.error().text, "\u201c" + archives::stem(archive).value()))
                << result.error().text;
        } else {
            ASSERT_TRUE(result.ok()) << result.error().text;
            EXPECT_EQ(tree(dest), c.inside);
        }
        EXPECT_EQ(tree(outside), (std::set<std::string>{"secret"}));
        EXPECT_EQ(*kestrin::fs::read_file(outside + "/secret"), "secret");
        EXPECT_EQ(tree(tmp / "dest"), [&] {
            std::set<std::string> want{"in"};
            for (const std::string& p : tree(dest))
                want.insert("in/" + p);
            return want;
        }());
        EXPECT_EQ(tree(tmp.path()).count("x"), 0u);
    }
}

TEST(Unpack, HardLinkSharesTheEarlierFile) {
    TempDir tmp;
    std::string archive = tmp / "links.tar";
    archives_test::make_archive(archive, Format::Tar, {{"a", Kind::File, "same"}, {"h", Kind::Hardlink, "", "a"}});
    std::string dest = tmp / "out";
    ASSERT_TRUE(archives::unpack(archive, dest).ok());
    struct stat a {
    }, h{};
    ASSERT_EQ(::lstat((dest + "/a").c_str(), &a), 0);
    ASSERT_EQ(::lstat((dest + "/h").c_str(), &h), 0);
    EXPECT_EQ(a.st_ino, h.st_ino);
}

TEST(Unpack, PermissionBitsBeyondTheModeAreDropped) {
    TempDir tmp;
    std::string archive = tmp / "modes.tar";
    archives_test::make_archive(archive, Format::Tar,
                                {{"suid", Kind::File, "x", "", 04755},
                                 {"locked/", Kind::Folder, "", "", 0500},
                                 {"locked/f", Kind::File, "f", "", 0600}});
    std::string dest = tmp / "out";
    mode_t old = ::umask(022);
    auto result = archives::unpack(archive, dest);
    ::umask(old);
    ASSERT_TRUE(result.ok()) << result.error().text;
    struct stat st {};
    ASSERT_EQ(::lstat((dest + "/suid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::lstat((dest + "/locked").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0700, 0700u);  // the owner can always clear what was unpacked
}

TEST(Unpack, BombsStopAtTheCaps) {
    TempDir tmp;
    // 100 MiB of zeros: a tiny zip whose expansion passes the default cap.
    std::string bomb = tmp / "bomb.zip";
    archives_test::make_archive(bomb, Format::Zip, {{"zeros", Kind::File, "", "", 0644, std::uint64_t{100} << 20}});
    struct stat st {};
    ASSERT_EQ(::stat(bomb.c_str(), &st), 0);
    ASSERT_LT(st.st_size, 1 << 20);
    auto result = archives::unpack(bomb, tmp / "out");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(starts_with(result.error().text, "\u201cbomb.zip\u201d couldn't be unpacked: it expands to more than"))
        << result.error().text;

    // Explicit caps: bytes and entry count.
    std::string many = tmp / "many.tar";
    std::vector<Spec> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({"f" + std::to_string(i), Kind::File, std::string(1000, 'a')});
    archives_test::make_archive(many, Format::Tar, entries);
    auto by_count = archives::unpack(many, tmp / "count", caps(1 << 20, 10));
    ASSERT_FALSE(by_count.ok());
    EXPECT_NE(by_count.error().text.find("more than 10 items"), std::string::npos) << by_count.error().text;
    EXPECT_LE(tree(tmp / "count").size(), 10u);
    auto by_bytes = archives::unpack(many, tmp / "bytes", caps(5000, 100));
    ASSERT_FALSE(by_bytes.ok());
    EXPECT_LE(tree(tmp / "bytes").size(), 6u);
    EXPECT_TRUE(archives::unpack(many, tmp / "fits", caps(20000, 20)).ok());
}

TEST(Unpack, ZipFromAMacDropsItsSidecars) {
    TempDir tmp;
    std::string archive = tmp / "Site.zip";
    archives_test::make_archive(archive, Format::Zip,
                                {{"Site/index.html", Kind::File, "<p>"},
                                 {"Site/._index.html", Kind::File, "apple double"},
                                 {"Site/._lonely", Kind::File, "no partner"},
                                 {"__MACOSX/Site/._index.html", Kind::File, "apple double"},
                                 {"__MACOSX/._Site", Kind::File, "apple double"}});
    std::string dest = tmp / "out";
    ASSERT_TRUE(archives::unpack(archive, dest).ok());
    EXPECT_EQ(tree(dest), (std::set<std::string>{"Site", "Site/index.html", "Site/._lonely"}));

    // A tar keeps "._" names: only zips get this treatment.
    std::string tar = tmp / "Site.tar";
    archives_test::make_archive(tar, Format::Tar, {{"a", Kind::File}, {"._a", Kind::File}});
    ASSERT_TRUE(archives::unpack(tar, tmp / "tar").ok());
    EXPECT_EQ(tree(tmp / "tar"), (std::set<std::string>{"a", "._a"}));
}

TEST(Unpack, Formats) {
    struct Case {
        std::string file;
        Format format;
    };
    const Case cases[] = {
        {"a.zip", Format::Zip},     {"a.tar", Format::Tar},   {"a.tar.gz", Format::TarGz},
        {"a.7z", Format::SevenZip}, {"a.cpio", Format::Cpio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir tmp;
        std::string archive = tmp / c.file;
        archives_test::make_archive(archive, c.format,
                                    {{"d/", Kind::Folder}, {"d/f.txt", Kind::File, "text"}, {"top", Kind::File, "t"}});
        std::string dest = tmp / "out";
        auto result = archives::unpack(archive, dest);
        ASSERT_TRUE(result.ok()) << result.error().text;
        EXPECT_EQ(tree(dest), (std::set<std::string>{"d", "d/f.txt", "top"}));
        EXPECT_EQ(*kestrin::fs::read_file(dest + "/d/f.txt"), "text");
    }
}

TEST(Unpack, EncryptedZipNeedsAPassphrase) {
    TempDir tmp;
    std::string archive = tmp / "Locked.zip";
    archives_test::make_archive(archive, Format::EncryptedZip, {{"plan.txt", Kind::File, "secret plan"}});
    auto result = archives::unpack(archive, tmp / "out");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(starts_with(result.error().text, "\u201cLocked.zip\u201d couldn't be unpacked: "))
        << result.error().text;
    EXPECT_NE(result.error().text.find("assphrase"), std::string::npos) << result.error().text;
}

TEST(Unpack, CorruptOrMissingArchives) {
    TempDir tmp;
    std::string corrupt = tmp.write("broken.tar.gz", "this is not gzip data at all");
    auto result = archives::unpack(corrupt, tmp / "out");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(starts_with(result.error().text, "\u201cbroken.tar.gz\u201d couldn't be unpacked"))
        << result.error().text;

    auto missing = archives::unpack(tmp / "nothing.zip", tmp / "out2");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
}

}  // namespace
