// An index built from a real walk of a small folder tree finds every item with
// its size, time and kind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kestrin/index.h"
#include "kestrin/walk.h"
#include "support/temp_dir.h"

namespace kestrin::index {
namespace {

using namespace std::literals;

void set_mtime(const std::string& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(IndexWalk, EveryWalkedItemIsFound) {
    testing_support::TempDir dir;
    const std::vector<std::string> files = {
        "notes.txt",
        "Read Me",
        "sub/deeper/leaf.bin",
        "sub/\xFF"
        "odd",
        "sub/caf\xC3\xA9",
        "sub/bad\x80name",
        "cache/0123456789abcdef0123456789abcdef.tmp",
        "cache/7d444840-9dc0-11d1-b245-5ffdce74fad2",
    };
    for (size_t i = 0; i < files.size(); ++i) {
        std::string p = dir.write(files[i], std::string(i * 100, 'x'));
        if (i == 0) {
            ASSERT_EQ(::truncate(p.c_str(), (off_t{1} << 31) + 5), 0) << "sparse, above the exact range";
        }
        set_mtime(p, 1600000000 + static_cast<time_t>(i));
    }
    ASSERT_EQ(::symlink("sub", (dir / "link").c_str()), 0);

    Index idx = Index::build(walk::scan_with(dir.path(), 2, false), 1, 2, "/");
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        auto e = idx.lookup("/" + files[i]);
        ASSERT_TRUE(e);
        EXPECT_EQ(idx.path(*e), "/" + files[i]);
        EXPECT_EQ(idx.kind(*e), walk::Kind::File);
        EXPECT_EQ(idx.mtime(*e), 1600000000u + i);
        if (i > 0) {
            EXPECT_EQ(idx.size(*e), i * 100);
        }
    }
    EXPECT_EQ(idx.size(*idx.lookup("/notes.txt")), decode_size(encode_size((uint64_t{1} << 31) + 5)));
    auto link = idx.lookup("/link");
    ASSERT_TRUE(link);
    EXPECT_EQ(idx.kind(*link), walk::Kind::Symlink);
    EXPECT_FALSE(idx.lookup("/link/leaf.bin")) << "links are not followed";
    auto sub = idx.lookup("/sub");
    ASSERT_TRUE(sub && idx.folder_of(*sub));
    EXPECT_EQ(idx.child_count(*idx.folder_of(*sub)), 4u);
}

}  // namespace
}  // namespace kestrin::index
