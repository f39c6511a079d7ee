#include "kestrin/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>

#include "deep_tree.h"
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

TEST(Fs, LongPathsAreCutIntoPiecesShorterThanPathMax) {
    const std::string name(200, 'n');
    std::string twenty_one;  // "/n…n" 21 times: 4221 bytes
    for (int i = 0; i < 21; ++i)
        twenty_one += "/" + name;
    // "/" at byte PATH_MAX - 1 leaves a first piece of PATH_MAX - 1 bytes.
    const std::string edge = "/" + std::string(PATH_MAX - 2, 'e') + "/tail";
    const struct {
        const char* what;
        std::string path;
        std::vector<std::string> pieces;
    } cases[] = {
        {"short", "/a/b", {"/a/b"}},
        {"one byte short of PATH_MAX", "/" + std::string(PATH_MAX - 2, 'x'), {"/" + std::string(PATH_MAX - 2, 'x')}},
        {"longer: cut at the last slash that fits", twenty_one, {twenty_one.substr(0, 20 * 201), name}},
        {"cut right at PATH_MAX - 1", edge, {edge.substr(0, PATH_MAX - 1), "tail"}},
        {"doubled slashes at the cut: the rest stays relative",
         edge.substr(0, PATH_MAX - 1) + "///tail",
         {edge.substr(0, PATH_MAX - 1), "tail"}},
        {"a name longer than PATH_MAX", "/" + std::string(PATH_MAX, 'z'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        for (std::string_view p : path_pieces(c.path)) {
            EXPECT_LT(p.size(), size_t{PATH_MAX});
            got.emplace_back(p);
        }
        EXPECT_EQ(got, c.pieces);
    }
}

TEST(Fs, AtPathReachesFilesBeyondPathMax) {
    testing_support::TempDir dir;
    deep_tree::Chain chain(dir.path());
    chain.write("f", "12345");
    const std::string file = chain.deepest() + "/f";
    ASSERT_GT(file.size(), size_t{PATH_MAX});
    struct stat st {};
    ASSERT_NE(::lstat(file.c_str(), &st), 0) << "the whole path is too long for the kernel";
    auto at = at_path(file);
    ASSERT_TRUE(at);
    ASSERT_EQ(::fstatat(at->dir, at->rest.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_FALSE(at_path(std::string("/tmp\0x", 6)));
    EXPECT_FALSE(at_path(dir / std::string(PATH_MAX, 'z')));
    EXPECT_FALSE(at_path(dir / "missing" + chain.deepest().substr(dir.path().size()))) << "a leading folder is missing";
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
