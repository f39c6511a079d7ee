#include "kestrin/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace kestrin::fs {
namespace {

TEST(Fs, AtomicWriteReplacesWholeFileWithPrivateMode) {
    testing_support::TempDir dir;
    std::string path = dir / "a.json";
    ASSERT_TRUE(write_file_atomic(path, "old"));
    ASSERT_TRUE(write_file_atomic(path, "new contents"));
    auto read = read_file(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "new contents");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(::stat((path + ".tmp").c_str(), &st), 0) << "the temporary sibling is gone";
}

TEST(Fs, AtomicWriteIntoMissingFolderFailsAndLeavesNothing) {
    testing_support::TempDir dir;
    Status s = write_file_atomic(dir / "no/such/a.json", "x");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, ErrorCode::NotFound);
}

TEST(Fs, ReadFileErrors) {
    testing_support::TempDir dir;
    EXPECT_EQ(read_file(dir / "missing").error().code, ErrorCode::NotFound);
    EXPECT_FALSE(read_file(dir.path())) << "a folder is not a file";
}

TEST(Fs, MakeDirsCreatesPrivateParents) {
    testing_support::TempDir dir;
    std::string deep = dir / "a/b/c";
    ASSERT_TRUE(make_dirs(deep));
    struct stat st;
    ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(make_dirs(deep)) << "an existing folder is fine";
    std::string file = dir.write("f", "x");
    EXPECT_FALSE(make_dirs(file + "/sub"));
}

TEST(Fs, ParentOf) {
    const struct {
        const char* path;
        const char* parent;
    } cases[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"}, {"a", ""}, {"a/b", "a"}, {"/a//b", "/a"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(parent_of(c.path), c.parent);
    }
}

TEST(Fs, MappingSeesFileBytes) {
    testing_support::TempDir dir;
    std::string p = dir.write("m", "hello");
    auto m = Mapping::map_file(p);
    ASSERT_TRUE(m);
    EXPECT_EQ(std::string_view(m->data(), m->size()), "hello");
    auto empty = Mapping::map_file(dir.write("e", ""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
}

}  // namespace
}  // namespace kestrin::fs
