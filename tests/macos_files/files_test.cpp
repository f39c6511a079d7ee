#include "macos/files.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "macos_files/fixture.h"

namespace {

std::string xattr(const std::string& path, const char* name) {
    char buf[4096];
    ssize_t n = ::lgetxattr(path.c_str(), name, buf, sizeof buf);
    return n < 0 ? std::string("<none>") : std::string(buf, static_cast<size_t>(n));
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = files_test::make_dir();
        file_ = dir_->write("item.txt", "x");
        if (!files_test::has_user_xattrs(file_))
            GTEST_SKIP() << "this file system has no user xattrs";
    }
    std::unique_ptr<testing_support::TempDir> dir_;
    std::string file_;
};

TEST_F(FilesTest, TagsRoundTripWithColours) {
    EXPECT_TRUE(macos::tags(file_).empty());
    ASSERT_EQ(macos::set_tags(file_, {"Red", "project", "Gray"}), std::nullopt);
    EXPECT_EQ(xattr(file_, "user.xdg.tags"), "Red,project,Gray");
    std::vector<macos::Tag> expected = {{"Red", 6}, {"project", 0}, {"Gray", 1}};
    EXPECT_EQ(macos::tags(file_), expected);

    // A stored colour wins over the standard one and survives a rewrite that keeps the name.
    const std::string colors = "project\t4\nGray\t7\nold\t2\n";
    ASSERT_EQ(::lsetxattr(file_.c_str(), "user.tolvane.tag-colors", colors.data(), colors.size(), 0), 0);
    ASSERT_EQ(macos::set_tags(file_, {"project", "Gray"}), std::nullopt);
    expected = {{"project", 4}, {"Gray", 7}};
    EXPECT_EQ(macos::tags(file_), expected);
    EXPECT_EQ(xattr(file_, "user.tolvane.tag-colors"), "project\t4\nGray\t7\n");

    ASSERT_EQ(macos::set_tags(file_, {}), std::nullopt);
    EXPECT_TRUE(macos::tags(file_).empty());
    EXPECT_EQ(xattr(file_, "user.xdg.tags"), "<none>");
    EXPECT_EQ(macos::set_tags(file_, {}), std::nullopt);  // removing nothing is fine
}

TEST_F(FilesTest, TagWritesThatCantSucceedAreReported) {
    auto comma = macos::set_tags(file_, {"a,b"});
    ASSERT_TRUE(comma);
    EXPECT_NE(comma->find("comma"), std::string::npos);
    EXPECT_EQ(xattr(file_, "user.xdg.tags"), "<none>");

    auto nul = macos::set_tags(file_, {"ok", std::string("x\0y", 3)});
    EXPECT_EQ(nul, "nul byte found in provided data at position: 4");
    EXPECT_EQ(macos::set_tags(std::string("a\0b", 3), {"x"}), "bad path");

    // Links can't carry user xattrs on Linux: an error, never a quiet success.
    std::string link = *dir_ / "link";
    ASSERT_EQ(::symlink(file_.c_str(), link.c_str()), 0);
    EXPECT_TRUE(macos::set_tags(link, {"Red"}));
    EXPECT_TRUE(macos::set_comment(link, "note"));
    EXPECT_TRUE(macos::tags(link).empty());
    EXPECT_TRUE(macos::tags(file_).empty());
}

TEST_F(FilesTest, Comments) {
    EXPECT_EQ(macos::comment(file_), std::nullopt);
    EXPECT_EQ(macos::set_comment(file_, ""), std::nullopt);  // nothing to remove
    ASSERT_EQ(macos::set_comment(file_,
                                 "Gr\xc3\xbc\xc3\x9f"
                                 "e"),
              std::nullopt);
    EXPECT_EQ(xattr(file_, "user.xdg.comment"),
              "Gr\xc3\xbc\xc3\x9f"
              "e");
    EXPECT_EQ(macos::comment(file_),
              "Gr\xc3\xbc\xc3\x9f"
              "e");
    ASSERT_EQ(macos::set_comment(file_, ""), std::nullopt);
    EXPECT_EQ(macos::comment(file_), std::nullopt);
}

TEST(ParseTags, Lines) {
    std::vector<macos::Tag> expected = {{"a", 6}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 7}, {"", 2}, {"f", 0}};
    EXPECT_EQ(macos::parse_tags("a\t6\nb\t\nc\t+\nd\t256\ne\t+7\nno tab\n\t2\nf\tg\t1"), expected);
    EXPECT_TRUE(macos::parse_tags("").empty());
}

TEST(Aliases, ResolveAndMake) {
    auto dir = files_test::make_dir();
    std::string target = dir->mkdir("target");
    std::string link = *dir / "link";
    ASSERT_EQ(macos::make_alias(target, link), std::nullopt);
    char real[4096];
    ASSERT_TRUE(::realpath(target.c_str(), real));
    EXPECT_EQ(macos::resolve_alias(link), std::string(real));
    EXPECT_EQ(macos::resolve_alias(target), target);
    EXPECT_TRUE(macos::make_alias(target, link));  // exists already
    ASSERT_EQ(::rmdir(target.c_str()), 0);
    EXPECT_EQ(macos::resolve_alias(link), std::nullopt);
    EXPECT_EQ(macos::resolve_alias(std::string("a\0b", 3)), std::nullopt);
}

TEST(Locked, PlainFilesAreNotLocked) {
    auto dir = files_test::make_dir();
    EXPECT_FALSE(macos::is_locked(dir->write("f", "x")));
    EXPECT_FALSE(macos::is_locked(*dir / "missing"));
    EXPECT_FALSE(macos::has_hidden_extension(*dir / "f"));
    // Kept in a user attribute: set and cleared where the file system has them.
    if (!macos::set_hidden_extension(*dir / "f", true)) {
        EXPECT_TRUE(macos::has_hidden_extension(*dir / "f"));
        EXPECT_FALSE(macos::set_hidden_extension(*dir / "f", false));
        EXPECT_FALSE(macos::has_hidden_extension(*dir / "f"));
    }
    EXPECT_EQ(macos::cloud_state(*dir / "f"), 0);
}

TEST(VolumeFlags, MountPointsOnly) {
    EXPECT_EQ(macos::volume_flags("/") & 1, 1);
    EXPECT_EQ(macos::volume_flags("/proc"), 1);
    EXPECT_EQ(macos::volume_flags("/proc/"), 0);  // written differently from the mount point
    EXPECT_EQ(macos::volume_flags("/proc/self"), 0);
    EXPECT_EQ(macos::volume_flags(std::string("/\0", 2)), 0);
}

}  // namespace

namespace {

TEST(SavedSearch, RoundTripAndReading) {
    auto dir = files_test::make_dir();
    std::string file = *dir / "Big files.savedSearch";
    ASSERT_EQ(macos::write_saved_search(file, "size:>100mb <&>", "/home/user/Projects"), std::nullopt);
    EXPECT_EQ(macos::saved_search(file), "size:>100mb <&>\n/home/user/Projects");
    ASSERT_EQ(macos::write_saved_search(file, "kind:pdf", ""), std::nullopt);
    EXPECT_EQ(macos::saved_search(file), "kind:pdf");  // the whole computer: no folder line

    // Scope entries that are no text or don't begin with "/" are left out; no query: none.
    std::string other = dir->write("other.savedSearch",
                                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                   "<key>RawQuery</key><string>q</string><key>SearchCriteria</key><dict>"
                                   "<key>FXScopeArrayOfPaths</key><array><string>/a</string><integer>3</integer>"
                                   "<string>relative</string><string>/b</string></array></dict></dict></plist>");
    EXPECT_EQ(macos::saved_search(other), "q\n/a\n/b");
    EXPECT_EQ(macos::saved_search(dir->write("none.savedSearch",
                                             "<plist><dict><key>RawQuery</key><string></string>"
                                             "</dict></plist>")),
              std::nullopt);
    EXPECT_EQ(macos::saved_search(dir->write("junk", "not xml at all")), std::nullopt);
    EXPECT_EQ(macos::saved_search(*dir / "missing"), std::nullopt);
}

TEST(Eject, RefusesWhatIsNoMountPoint) {
    auto dir = files_test::make_dir();
    EXPECT_EQ(macos::eject(dir->path()), "This isn't a disk that can be ejected.");
    EXPECT_EQ(macos::eject(std::string("a\0b", 3)), "bad path");
}

}  // namespace
