// The copy engine: what it carries over, progress, stopping, faults, races.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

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
using testing_support::BoundSocket;
using testing_support::TempDir;

struct stat lstat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

void set_mtime(const std::string& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(Copy, KeepsKindsModesTimesAndAttributes) {
    TempDir t;
    t.write("src/plain.txt", "hello");
    ::chmod((t / "src/plain.txt").c_str(), 0640);
    t.write("src/ro.txt", "ro");
    ::chmod((t / "src/ro.txt").c_str(), 0444);
    t.mkdir("src/sub");
    t.write("src/sub/deep.txt", "deep");
    ::chmod((t / "src/sub").c_str(), 0750);
    ASSERT_EQ(::symlink("sub/deep.txt", (t / "src/rel-link").c_str()), 0);
    ASSERT_EQ(::symlink("/nowhere/at/all", (t / "src/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((t / "src/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((t / "src/fifo").c_str(), 0620), 0);
    ASSERT_EQ(::setxattr((t / "src/plain.txt").c_str(), "user.xdg.tags", "Red", 3, 0), 0);
    set_mtime(t / "src/plain.txt", 1000000000);
    set_mtime(t / "src/rel-link", 1100000000);
    set_mtime(t / "src/sub", 1200000000);

    fileops::Progress progress;
    auto s = fileops::copy_tracked(t / "src", t / "dst", progress);
    ASSERT_TRUE(s) << s.error().text;

    EXPECT_EQ(read(t / "dst/plain.txt"), "hello");
    EXPECT_EQ(read(t / "dst/sub/deep.txt"), "deep");
    EXPECT_EQ(lstat_of(t / "dst/plain.txt").st_mode & 07777, 0640u);
    EXPECT_EQ(lstat_of(t / "dst/ro.txt").st_mode & 07777, 0444u);
    EXPECT_EQ(lstat_of(t / "dst/sub").st_mode & 07777, 0750u);
    EXPECT_EQ(lstat_of(t / "dst/plain.txt").st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(lstat_of(t / "dst/plain.txt").st_mtim.tv_nsec, 500);
    EXPECT_EQ(lstat_of(t / "dst/sub").st_mtim.tv_sec, 1200000000);

    // Links stay links with their own text, even when dangling.
    char target[256] = {};
    ASSERT_TRUE(S_ISLNK(lstat_of(t / "dst/rel-link").st_mode));
    ASSERT_GT(::readlink((t / "dst/rel-link").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "sub/deep.txt");
    EXPECT_EQ(lstat_of(t / "dst/rel-link").st_mtim.tv_sec, 1100000000);
    ASSERT_TRUE(S_ISLNK(lstat_of(t / "dst/dangling").st_mode));

    struct stat fifo = lstat_of(t / "dst/fifo");
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    EXPECT_EQ(fifo.st_mode & 07777, 0620u);

    char tags[16] = {};
    ASSERT_EQ(::getxattr((t / "dst/plain.txt").c_str(), "user.xdg.tags", tags, sizeof tags), 3);
    EXPECT_STREQ(tags, "Red");
    EXPECT_TRUE(no_temp_in(t.path()));
}

TEST(Copy, KeepsAccessControlLists) {
    TempDir t;
    std::string path = t.write("shared.txt", "acl");
    // POSIX ACL in its xattr form: version 2, then (tag, perm, id) entries in tag order.
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const Entry entries[] = {
        {0x01, 6, 0xFFFFFFFF}, {0x02, 4, 1234}, {0x04, 4, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};
    std::string acl(4, '\0');
    acl[0] = 2;
    for (const Entry& e : entries)
        acl.append(reinterpret_cast<const char*>(&e), sizeof e);
    if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no POSIX ACLs here";
    fileops::Progress progress;
    ASSERT_TRUE(fileops::copy_tracked(path, t / "copy.txt", progress));
    std::string back(acl.size() + 16, '\0');
    ssize_t n = ::getxattr((t / "copy.txt").c_str(), "system.posix_acl_access", back.data(), back.size());
    ASSERT_GT(n, 0);
    back.resize(static_cast<size_t>(n));
    EXPECT_EQ(back, acl);
}

TEST(Copy, KeepsHoles) {
    TempDir t;
    const off_t size = 8 << 20;
    std::string path = t / "sparse";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, "middle", 6, 5 << 20), 6);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    if (lstat_of(path).st_blocks * 512 >= size)
        GTEST_SKIP() << "this file system stores no holes";

    for (bool plain_writes : {false, true}) {
        SCOPED_TRACE(plain_writes ? "read/write" : "default");
        HookFs hooks(t / "trash");
        if (plain_writes) {
            hooks.on_clone = [] { return fail_with(EOPNOTSUPP); };
            hooks.on_range = [] { return fail_with(EXDEV); };
        }
        fileops::ScopedFs scoped(hooks);
        std::string copy = t / (plain_writes ? "copy-rw" : "copy");
        fileops::Progress progress;
        ASSERT_TRUE(fileops::copy_tracked(path, copy, progress));
        struct stat st = lstat_of(copy);
        EXPECT_EQ(st.st_size, size);
        EXPECT_LT(st.st_blocks * 512, 1 << 20);
        EXPECT_EQ(read(copy), read(path));
        EXPECT_EQ(progress.done.load(), static_cast<std::uint64_t>(size));
    }
}

TEST(Copy, ProgressEndsAtBasePlusSize) {
    TempDir t;
    std::uint64_t bytes = 0;
    for (int i = 0; i < 10; ++i) {
        std::string data(1000 + i * 700, 'a' + i);
        t.write("ten/f" + std::to_string(i), data);
        bytes += data.size();
    }
    for (bool clone_silent : {false, true}) {
        SCOPED_TRACE(clone_silent);
        HookFs hooks(t / "trash");
        // A clone that "succeeds" without any data passing through the engine.
        if (clone_silent)
            hooks.on_clone = [] { return 0; };
        fileops::ScopedFs scoped(hooks);
        fileops::Progress progress;
        progress.done = 5000;
        std::string to = t / (clone_silent ? "cloned" : "copied");
        ASSERT_TRUE(fileops::copy_tracked(t / "ten", to, progress));
        EXPECT_EQ(progress.done.load(), 5000 + bytes);
    }
}

TEST(Copy, StoppingLeavesNothingBehind) {
    TempDir t;
    t.write("src/a.txt", "a");
    t.write("src/big", std::string(3 << 20, 'b'));
    t.write("dest/other.txt", "theirs");

    fileops::Progress before;
    before.cancelled = true;
    auto s = fileops::copy_tracked(t / "src", t / "dest/src", before);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "Stopped.");
    EXPECT_EQ(names_in(t / "dest"), std::vector<std::string>{"other.txt"});

    // Stopped after the first chunk of data has gone through.
    fileops::Progress during;
    HookFs hooks(t / "trash");
    hooks.on_clone = [] { return fail_with(EOPNOTSUPP); };
    hooks.on_range = [&] {
        if (during.done.load() > 0)
            during.cancelled = true;
        return 0;
    };
    fileops::ScopedFs scoped(hooks);
    s = fileops::copy_tracked(t / "src", t / "dest/src", during);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "Stopped.");
    EXPECT_EQ(names_in(t / "dest"), std::vector<std::string>{"other.txt"});
    EXPECT_EQ(read(t / "dest/other.txt"), "theirs");
    EXPECT_EQ(read(t / "src/big"), std::string(3 << 20, 'b'));
}

// A copy keeps a record while it is made; a later run removes the copies
// whose process ended (their records left unheld) and nothing else: not a
// copy still being made, nor a path that isn't a staging name.
TEST(Copy, RemovingUnfinishedCopiesTakesOnlyThoseCutOff) {
    TempDir t;
    t.write("src/big", std::string(3 << 20, 'b'));
    t.write("dest/kept.txt", "theirs");
    fileops::keep_staging_records(t / "records");

    // A copy in progress has a record, gone once it has ended.
    fileops::Progress progress;
    HookFs hooks(t / "trash");
    hooks.on_clone = [] { return fail_with(EOPNOTSUPP); };
    std::size_t records_during = 0;
    hooks.on_range = [&] {
        records_during = std::max(records_during, names_in(t / "records").size());
        return 0;
    };
    {
        fileops::ScopedFs scoped(hooks);
        ASSERT_TRUE(fileops::copy_tracked(t / "src/big", t / "dest/big", progress));
    }
    EXPECT_EQ(records_during, 1u);
    EXPECT_TRUE(names_in(t / "records").empty());

    // Records of a process that ended without closing them.
    struct Left {
        std::string temp, to;
        bool removed;
    };
    const std::string cut_off = fileops::temp_name_in(t / "dest");
    const Left left[] = {
        {cut_off, t / "dest/big copy", true},
        {t / "dest/kept.txt", t / "dest/kept.txt", false},
        {fileops::temp_name_in(t / "dest"), t / "src/elsewhere", false},
    };
    for (const Left& l : left)
        t.write(l.temp.substr(t.path().size() + 1), "half");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const Left& l : left)
            new fileops::StagingRecord(l.temp, l.to);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A copy of this process, still being made.
    const std::string live = fileops::temp_name_in(t / "dest");
    t.write(live.substr(t.path().size() + 1), "half");
    auto record = std::make_unique<fileops::StagingRecord>(live, t / "dest/live");

    const auto removed = fileops::remove_unfinished();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].temp, cut_off);
    EXPECT_EQ(removed[0].to, t / "dest/big copy");
    for (const Left& l : left)
        EXPECT_EQ(exists(l.temp), !l.removed) << l.temp;
    EXPECT_TRUE(exists(live));
    EXPECT_EQ(names_in(t / "records").size(), 1u) << "the live copy's record stays";

    record.reset();
    EXPECT_TRUE(fileops::remove_unfinished().empty());
    EXPECT_TRUE(exists(live)) << "a copy's own process tidies its item";
    fileops::keep_staging_records("");
}

TEST(Copy, FullDiskMidwayRemovesOnlyOurTemporaryCopy) {
    TempDir t;
    t.write("src/first.txt", "first");
    t.write("src/big", std::string(2 << 20, 'x'));
    t.write("dest/keep.txt", "keep");
    HookFs hooks(t / "trash");
    hooks.on_clone = [] { return fail_with(EOPNOTSUPP); };
    hooks.on_range = [] { return fail_with(EXDEV); };
    hooks.write_limit = 100000;
    fileops::ScopedFs scoped(hooks);
    fileops::Progress progress;
    auto s = fileops::copy_tracked(t / "src", t / "dest/src", progress);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "No space left on device (os error 28)");
    EXPECT_EQ(names_in(t / "dest"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(read(t / "dest/keep.txt"), "keep");
    EXPECT_EQ(read(t / "src/first.txt"), "first");

    // A file copied onto a name someone fills in meanwhile: theirs stays.
    hooks.write_limit = -1;
    t.write("one.txt", "mine");
    hooks.on_rename = [&](const char*, const char* to, unsigned) {
        if (std::string(to) == t / "dest/one.txt")
            t.write("dest/one.txt", "theirs");
        return 0;
    };
    s = fileops::copy_tracked(t / "one.txt", t / "dest/one.txt", progress);
    ASSERT_FALSE(s);
    EXPECT_TRUE(fileops::is_taken(s.error()));
    EXPECT_EQ(s.error().text, "An item named “one.txt” already exists in “dest”.");
    EXPECT_EQ(read(t / "dest/one.txt"), "theirs");
    EXPECT_TRUE(no_temp_in(t / "dest"));
}

// A file written to while its data is copied: the copy would hold part of
// the old and part of the new file (or zeros where it shrank). The copy and
// the move across devices fail and leave no item; the source keeps what was
// written.
TEST(Copy, AFileWrittenToMeanwhileIsNotCopiedHalfChanged) {
    const std::string big(3 << 20, 'o');
    struct Case {
        const char* what;
        std::string written;
    };
    const Case cases[] = {
        {"shrunk", "short"},
        {"grown", big + "more"},
        {"rewritten at the same size", std::string(big.size(), 'n')},
    };
    for (const bool move : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(move ? "move: " : "copy: ") + c.what);
            TempDir t;
            const std::string from = t.write("src/big", big);
            t.mkdir("dest");
            // An old time, so the write below shows in the time however coarse the clock.
            const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), old_times, 0), 0);
            HookFs hooks(t / "trash");
            hooks.on_clone = [] { return fail_with(EOPNOTSUPP); };
            bool written = false;
            hooks.on_range = [&] {
                if (!written) {
                    written = true;
                    t.write("src/big", c.written);
                }
                return 0;
            };
            hooks.on_rename = [&](const char* old_name, const char*, unsigned) {
                return move && std::string(old_name) == t / "src" ? fail_with(EXDEV) : 0;
            };
            fileops::ScopedFs scoped(hooks);
            fileops::Progress progress;
            auto s = move ? fileops::move_tracked(t / "src", t / "dest/src", progress)
                          : fileops::copy_tracked(t / "src", t / "dest/src", progress);
            ASSERT_TRUE(written);
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().text, "“big” changed while it was copied.");
            EXPECT_TRUE(names_in(t / "dest").empty());
            EXPECT_EQ(read(from), c.written);
        }
    }
}

TEST(Copy, RefusesAnExistingDestinationDevicesAndALoneSocket) {
    TempDir t;
    t.write("a.txt", "mine");
    t.write("b.txt", "theirs");
    fileops::Progress progress;
    auto s = fileops::copy_tracked(t / "a.txt", t / "b.txt", progress);
    ASSERT_FALSE(s);
    EXPECT_TRUE(fileops::is_taken(s.error()));
    EXPECT_EQ(read(t / "b.txt"), "theirs");

    BoundSocket sock(t / "sock");
    ASSERT_TRUE(sock.ok());
    s = fileops::copy_tracked(t / "sock", t / "copy", progress);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "“sock” is a socket and can't be copied.");
    EXPECT_FALSE(exists(t / "copy"));
    EXPECT_TRUE(no_temp_in(t.path()));

    if (::mknod((t / "dev").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
        s = fileops::copy_tracked(t / "dev", t / "dev-copy", progress);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, "“dev” is a device and can't be copied.");
        EXPECT_FALSE(exists(t / "dev-copy"));
    }
}

TEST(Copy, LeavesOutTheSocketsOfAFolderAndCopiesTheRest) {
    TempDir t;
    t.write("app/fine.txt", "ok");
    t.write("app/run/state.txt", "state");
    BoundSocket top(t / "app/agent.sock"), deep(t / "app/run/s");
    ASSERT_TRUE(top.ok() && deep.ok());
    for (const bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "staged" : "tracked");
        const std::string to = t / (staged ? "staged" : "copy");
        fileops::Progress progress;
        std::string made = to;
        if (staged) {
            auto c = fileops::copy_staged(t / "app", to, progress);
            ASSERT_TRUE(c) << c.error().text;
            made = *c;
        } else {
            auto s = fileops::copy_tracked(t / "app", to, progress);
            ASSERT_TRUE(s) << s.error().text;
        }
        EXPECT_EQ(names_in(made), (std::vector<std::string>{"fine.txt", "run"}));
        EXPECT_EQ(names_in(made + "/run"), std::vector<std::string>{"state.txt"});
        EXPECT_EQ(read(made + "/run/state.txt"), "state");
        std::vector<std::string> left = progress.left_out;
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{t / "app/agent.sock", t / "app/run/s"}));
        EXPECT_TRUE(S_ISSOCK(lstat_of(t / "app/run/s").st_mode)) << "the source keeps its sockets";
    }
}

TEST(Copy, NeverIntoItselfAlsoThroughALink) {
    TempDir t;
    t.write("A/sub/x.txt", "x");
    ASSERT_EQ(::symlink((t / "A/sub").c_str(), (t / "into").c_str()), 0);
    fileops::Progress progress;
    for (const std::string& to : {t / "A/A", t / "A/sub/A", t / "into/A"}) {
        SCOPED_TRACE(to);
        auto s = fileops::copy_tracked(t / "A", to, progress);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, "“A” can't go inside itself.");
    }
    EXPECT_EQ(names_in(t / "A/sub"), std::vector<std::string>{"x.txt"});
    // Beside itself is fine.
    EXPECT_TRUE(fileops::copy_tracked(t / "A", t / "A copy", progress));
    EXPECT_EQ(read(t / "A copy/sub/x.txt"), "x");
}

TEST(LiesInside, CanonicalAndByIdentity) {
    TempDir t;
    t.mkdir("a/b/c");
    t.mkdir("other");
    ASSERT_EQ(::symlink((t / "a/b").c_str(), (t / "other/to-b").c_str()), 0);
    struct Case {
        std::string path, folder;
        bool inside;
    } cases[] = {
        {t / "a/b/c", t / "a", true},
        {t / "a", t / "a", true},
        {t / "a", t / "a/b", false},
        {t / "other/to-b/c", t / "a", true},
        {t / "other/to-b/new/deeper", t / "a/b", true},
        {t / "other", t / "a", false},
        {t / "ab", t / "a", false},
        {t / "a/b/c", t / "missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " in " + c.folder);
        EXPECT_EQ(fileops::lies_inside(c.path, c.folder), c.inside);
    }
}

TEST(RemoveTree, NeverFollowsLinksOut) {
    TempDir t;
    t.write("outside/precious.txt", "keep me");
    t.write("tree/a.txt", "a");
    t.write("tree/sub/b.txt", "b");
    ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "tree/sub/to-outside").c_str()), 0);
    ASSERT_EQ(::symlink((t / "outside/precious.txt").c_str(), (t / "tree/to-file").c_str()), 0);
    t.mkdir("tree/locked/inner");
    t.write("tree/locked/inner/c.txt", "c");
    ::chmod((t / "tree/locked/inner").c_str(), 0500);
    ::chmod((t / "tree/locked").c_str(), 0);
    // A link as the item itself: only the link goes.
    ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "link-item").c_str()), 0);

    ASSERT_TRUE(fileops::remove_tree(t / "link-item/"));
    auto s = fileops::remove_tree(t / "tree");
    ASSERT_TRUE(s) << s.error().text;
    EXPECT_FALSE(exists(t / "tree"));
    EXPECT_FALSE(exists(t / "link-item"));
    EXPECT_EQ(read(t / "outside/precious.txt"), "keep me");

    auto missing = fileops::remove_tree(t / "tree");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().sys_errno, ENOENT);
}

}  // namespace
