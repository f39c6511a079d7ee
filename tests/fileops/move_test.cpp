// Moves: one rename on a device, copy-then-remove across devices, and the
// no-clobber renames under them.

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/fileops.h"
#include "fileops/fixture.h"
#include "support/bound_socket.h"
#include "support/temp_dir.h"

namespace {

using fileops_test::exists;
using fileops_test::fail_with;
using fileops_test::HookFs;
using fileops_test::names_in;
using fileops_test::no_temp_in;
using fileops_test::read;
using testing_support::TempDir;

std::string last_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Fails renames of `from` with EXDEV, as a move to another device does.
void fake_other_device(HookFs& hooks, const std::string& from) {
    hooks.on_rename = [from](const char* old_name, const char*, unsigned) {
        return std::string(old_name) == from ? fail_with(EXDEV) : 0;
    };
}

TEST(Move, OnOneDeviceIsARenameThatNeverReplaces) {
    TempDir t;
    t.write("src/a.txt", "12345");
    t.write("src/b.txt", "678");
    fileops::Progress progress;
    progress.done = 10;
    bool placed = false;
    ASSERT_TRUE(fileops::move_tracked(t / "src", t / "dst", progress, &placed));
    EXPECT_TRUE(placed);
    EXPECT_FALSE(exists(t / "src"));
    EXPECT_EQ(read(t / "dst/a.txt"), "12345");
    EXPECT_EQ(progress.done.load(), 18u);

    t.write("x.txt", "mine");
    t.write("y.txt", "theirs");
    auto s = fileops::move_tracked(t / "x.txt", t / "y.txt", progress, &placed);
    ASSERT_FALSE(s);
    EXPECT_FALSE(placed);
    EXPECT_EQ(s.error().text, "An item named “y.txt” already exists in “" + last_name(t.path()) + "”.");
    EXPECT_EQ(read(t / "x.txt"), "mine");
    EXPECT_EQ(read(t / "y.txt"), "theirs");

    // Two hard links of one file: the second name is taken, both stay.
    ASSERT_EQ(::link((t / "x.txt").c_str(), (t / "x2.txt").c_str()), 0);
    s = fileops::rename_noreplace(t / "x.txt", t / "x2.txt");
    ASSERT_FALSE(s);
    EXPECT_TRUE(fileops::is_taken(s.error()));
    EXPECT_TRUE(exists(t / "x.txt"));
}

TEST(Move, WithoutNoReplaceSupportStillNeverReplaces) {
    TempDir t;
    HookFs hooks(t / "trash");
    int refused = 0;
    hooks.on_rename = [&](const char*, const char*, unsigned flags) {
        if (flags & RENAME_NOREPLACE) {
            ++refused;
            return fail_with(EINVAL);
        }
        return 0;
    };
    fileops::ScopedFs scoped(hooks);
    t.write("file.txt", "f");
    t.write("folder/inside.txt", "i");
    t.write("taken.txt", "theirs");
    fileops::Progress progress;
    ASSERT_TRUE(fileops::move_tracked(t / "file.txt", t / "moved.txt", progress));
    ASSERT_TRUE(fileops::move_tracked(t / "folder", t / "moved folder", progress));
    EXPECT_EQ(read(t / "moved.txt"), "f");
    EXPECT_EQ(read(t / "moved folder/inside.txt"), "i");
    EXPECT_FALSE(exists(t / "file.txt"));
    EXPECT_FALSE(exists(t / "folder"));
    auto s = fileops::move_tracked(t / "moved.txt", t / "taken.txt", progress);
    ASSERT_FALSE(s);
    EXPECT_TRUE(fileops::is_taken(s.error()));
    EXPECT_EQ(read(t / "taken.txt"), "theirs");
    EXPECT_EQ(read(t / "moved.txt"), "f");
    EXPECT_EQ(refused, 3);
}

TEST(Move, AcrossDevicesCopiesThenRemovesTheSource) {
    TempDir t;
    t.write("src/a.txt", "aaaa");
    t.write("src/sub/b.txt", "bb");
    ASSERT_EQ(::symlink("sub/b.txt", (t / "src/link").c_str()), 0);
    t.mkdir("dest");
    HookFs hooks(t / "trash");
    fake_other_device(hooks, t / "src");
    fileops::ScopedFs scoped(hooks);
    fileops::Progress progress;
    progress.done = 100;
    bool placed = false;
    auto s = fileops::move_tracked(t / "src", t / "dest/src", progress, &placed);
    ASSERT_TRUE(s) << s.error().text;
    EXPECT_TRUE(placed);
    EXPECT_FALSE(exists(t / "src"));
    EXPECT_EQ(read(t / "dest/src/a.txt"), "aaaa");
    EXPECT_EQ(read(t / "dest/src/sub/b.txt"), "bb");
    EXPECT_EQ(read(t / "dest/src/link"), "bb");
    EXPECT_EQ(progress.done.load(), 100u + 4 + 2 + 9);
    EXPECT_TRUE(no_temp_in(t / "dest"));
}

TEST(Move, AcrossDevicesKeepsWhatChangedDuringTheCopy) {
    TempDir t;
    t.write("src/a.txt", "original");
    t.write("src/b.txt", "b");
    t.mkdir("dest");
    HookFs hooks(t / "trash");
    hooks.on_rename = [&](const char* old_name, const char* new_name, unsigned) {
        std::string from(old_name);
        if (from == t / "src")
            return fail_with(EXDEV);
        if (std::string(new_name) == t / "dest/src") {
            // The copy is complete; meanwhile the user keeps working in the source.
            t.write("src/added.txt", "new");
            t.write("src/a.txt", "changed!");
        }
        return 0;
    };
    fileops::ScopedFs scoped(hooks);
    fileops::Progress progress;
    bool placed = false;
    auto s = fileops::move_tracked(t / "src", t / "dest/src", progress, &placed);
    ASSERT_FALSE(s);
    EXPECT_TRUE(placed);
    EXPECT_TRUE(s.error().text.starts_with("Copied “src”, but the original couldn't be removed: ")) << s.error().text;
    EXPECT_EQ(read(t / "dest/src/a.txt"), "original");
    EXPECT_EQ(names_in(t / "src"), (std::vector<std::string>{"a.txt", "added.txt"}));
    EXPECT_EQ(read(t / "src/a.txt"), "changed!");
    EXPECT_EQ(read(t / "src/added.txt"), "new");
}

TEST(Move, AcrossDevicesFailingOrRacedLeavesTheSourceWhole) {
    TempDir t;
    t.write("src/a.txt", "a");
    t.write("src/big", std::string(2 << 20, 'z'));
    t.write("dest/keep.txt", "keep");
    HookFs hooks(t / "trash");
    fake_other_device(hooks, t / "src");
    hooks.on_clone = [] { return fail_with(EOPNOTSUPP); };
    hooks.on_range = [] { return fail_with(EXDEV); };
    hooks.write_limit = 4096;
    fileops::ScopedFs scoped(hooks);
    fileops::Progress progress;
    bool placed = true;
    auto s = fileops::move_tracked(t / "src", t / "dest/src", progress, &placed);
    ASSERT_FALSE(s);
    EXPECT_FALSE(placed);
    EXPECT_EQ(s.error().sys_errno, ENOSPC);
    EXPECT_EQ(names_in(t / "src"), (std::vector<std::string>{"a.txt", "big"}));
    EXPECT_EQ(names_in(t / "dest"), std::vector<std::string>{"keep.txt"});

    // The destination name is taken between the copy and its rename.
    hooks.write_limit = -1;
    hooks.on_rename = [&](const char* old_name, const char* new_name, unsigned) {
        if (std::string(old_name) == t / "src")
            return fail_with(EXDEV);
        if (std::string(new_name) == t / "dest/src")
            t.write("dest/src", "theirs");
        return 0;
    };
    s = fileops::move_tracked(t / "src", t / "dest/src", progress, &placed);
    ASSERT_FALSE(s);
    EXPECT_TRUE(fileops::is_taken(s.error()));
    EXPECT_EQ(read(t / "dest/src"), "theirs");
    EXPECT_EQ(names_in(t / "src"), (std::vector<std::string>{"a.txt", "big"}));
    EXPECT_TRUE(no_temp_in(t / "dest"));
}

TEST(Move, ToARealSecondFileSystem) {
    TempDir t;
    struct stat here, shm;
    if (::stat(t.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "/dev/shm is not another device here";
    std::string templ = "/dev/shm/tolvane-move-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    struct Cleanup {
        std::string path;
        ~Cleanup() { (void)fileops::remove_tree(path); }
    } cleanup{templ};

    t.write("src/a.txt", "across");
    ASSERT_EQ(::mkfifo((t / "src/fifo").c_str(), 0600), 0);
    fileops::Progress progress;
    auto s = fileops::move_tracked(t / "src", templ + "/src", progress);
    ASSERT_TRUE(s) << s.error().text;

    // A socket can't go: everything else does, and the socket stays with its folder.
    t.write("app/run/a.txt", "moved");
    testing_support::BoundSocket sock(t / "app/run/agent.sock");
    ASSERT_TRUE(sock.ok());
    auto partly = fileops::move_tracked(t / "app", templ + "/app", progress);
    ASSERT_FALSE(partly);
    EXPECT_EQ(partly.error().text,
              "Copied “app”, but the original couldn't be removed: “agent.sock” is a socket and can't be moved to "
              "another device.");
    EXPECT_EQ(read(templ + "/app/run/a.txt"), "moved");
    EXPECT_EQ(names_in(t / "app/run"), std::vector<std::string>{"agent.sock"});
    EXPECT_FALSE(exists(t / "src"));
    EXPECT_EQ(read(templ + "/src/a.txt"), "across");
    struct stat fifo;
    ASSERT_EQ(::lstat((templ + "/src/fifo").c_str(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    // And back again, a single file this time.
    ASSERT_TRUE(fileops::move_tracked(templ + "/src/a.txt", t / "back.txt", progress));
    EXPECT_EQ(read(t / "back.txt"), "across");
    EXPECT_FALSE(exists(templ + "/src/a.txt"));
}

TEST(Exchange, SwapsAndReplaceWithFallsBack) {
    TempDir t;
    t.write("a", "A");
    t.write("b", "B");
    ASSERT_TRUE(fileops::exchange(t / "a", t / "b"));
    EXPECT_EQ(read(t / "a"), "B");
    EXPECT_EQ(read(t / "b"), "A");

    for (bool without_exchange : {false, true}) {
        SCOPED_TRACE(without_exchange);
        HookFs hooks(t / "trash");
        if (without_exchange) {
            hooks.on_rename = [](const char*, const char*, unsigned flags) {
                return (flags & RENAME_EXCHANGE) ? fail_with(EINVAL) : 0;
            };
        }
        fileops::ScopedFs scoped(hooks);
        t.write("old", "old");
        t.write("new", "new");
        auto aside = fileops::replace_with(t / "new", t / "old");
        ASSERT_TRUE(aside) << aside.error().text;
        EXPECT_EQ(read(t / "old"), "new");
        EXPECT_EQ(read(*aside), "old");
        ASSERT_TRUE(fileops::remove_tree(*aside));
        (void)fileops::remove_tree(t / "new");
    }
}

}  // namespace
