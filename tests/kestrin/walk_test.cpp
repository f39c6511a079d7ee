#include "kestrin/walk.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "kestrin/fs.h"
#include "support/temp_dir.h"
#include "walk_listing.h"

namespace kw = kestrin::walk;
using testing_support::TempDir;
using walk_testing::flatten;
using walk_testing::Item;

namespace {

// What lstat says about every item below root, for comparison.
std::map<std::string, Item> reference(const std::string& root) {
    std::map<std::string, Item> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        struct stat st;
        EXPECT_EQ(::lstat(it->path().c_str(), &st), 0);
        Item item;
        if (S_ISREG(st.st_mode)) item.flags = 0;
        else if (S_ISDIR(st.st_mode)) item.flags = 1;
        else if (S_ISLNK(st.st_mode)) item.flags = 2;
        else item.flags = 3;
        item.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        item.mtime = st.st_mtime < 0 ? 0 : static_cast<uint32_t>(st.st_mtime);
        out[it->path().string().substr(root.size() + 1)] = item;
    }
    return out;
}

void set_mtime(const std::string& path, int64_t secs) {
    struct timespec ts[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void make_fixture(const TempDir& t) {
    t.write("a.txt", "hello");
    t.write("docs/report final.pdf", std::string(5000, 'x'));
    t.write("docs/deep/er/still/x.bin", "12345678");
    t.write(".dotfile", "d");
    t.mkdir("empty");
    t.mkdir("docs/.git/objects");
    t.write("docs/deep/\xff\xfe raw", "ff");      // starts with 0xFF, not UTF-8
    t.write("docs/caf\xe9 latin1", "e9");          // Latin-1, not UTF-8
    t.write("docs/line\nfeed", "nl");
    ASSERT_EQ(::truncate(t.write("sparse").c_str(), int64_t{3} << 31), 0);  // 6 GiB, no blocks
    set_mtime(t / "a.txt", -100);                   // before 1970
    set_mtime(t / "docs/report final.pdf", 1600000000);
    ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
}

}  // namespace

TEST(Walk, RealTreeIsListedWholeWithIdsConsistent) {
    TempDir t;
    make_fixture(t);
    auto want = reference(t.path());
    ASSERT_EQ(want["a.txt"].mtime, 0u);
    ASSERT_EQ(want["pipe"].flags, 3);
    for (unsigned threads : {1u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        auto got = flatten(kw::scan_with(t.path(), threads, false));
        EXPECT_EQ(got, want);
    }
}

TEST(Walk, ScanOfFolderWithoutSubfoldersAndMissingOrLinkedRoots) {
    TempDir t;
    t.write("flat/one", "1");
    t.write("flat/two", "22");
    t.mkdir("real/sub");
    ASSERT_EQ(::symlink((t / "real").c_str(), (t / "link").c_str()), 0);

    auto flat = kw::scan_with(t / "flat", 4, false);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].dir, 0u);
    EXPECT_EQ(flat[0].entries.size(), 2u);

    for (std::string root : {t / "missing", t / "link", t / "link/sub", t / "flat/one", std::string("relative")}) {
        SCOPED_TRACE(root);
        auto got = kw::scan_with(root, 4, false);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].dir, 0u);
        EXPECT_TRUE(got[0].entries.empty());
    }
    EXPECT_TRUE(kw::scan_with(std::string("/tmp\0x", 6), 2, false)[0].entries.empty());
}

TEST(Walk, SymbolicLinksAreListedButNeverFollowed) {
    TempDir t;
    t.write("d/file", "abc");
    ASSERT_EQ(::symlink("..", (t / "d/up").c_str()), 0);      // a loop back to the root
    ASSERT_EQ(::symlink(".", (t / "d/self").c_str()), 0);
    ASSERT_EQ(::symlink("file", (t / "d/to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (t / "dangling").c_str()), 0);
    auto got = flatten(kw::scan_with(t.path(), 4, false));
    EXPECT_EQ(got.size(), 6u);
    for (const char* link : {"d/up", "d/self", "d/to-file", "dangling"}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(got.count(link));
        EXPECT_EQ(got[link].flags, 2);
    }
    EXPECT_EQ(got["d/to-file"].size, 4u);  // the link's own length
    EXPECT_EQ(got, reference(t.path()));
}

TEST(Walk, NonUtf8NamesRoundTripByteForByte) {
    TempDir t;
    const std::string names[] = {"\xff", "\xff\xfe\xfd", "caf\xe9", "tab\there", "line\nfeed", " lead space"};
    for (const auto& n : names) t.write("sub/" + n, n);
    auto got = flatten(kw::scan_with(t.path(), 2, false));
    for (const auto& n : names) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(got.count("sub/" + n));
        EXPECT_EQ(got["sub/" + n].size, n.size());
    }
    auto one = kw::list_one(t / "sub");
    ASSERT_TRUE(one.has_value());
    std::set<std::string> listed;
    for (const auto& e : one->entries) listed.insert(std::string(one->name(e)));
    EXPECT_EQ(listed, std::set<std::string>(std::begin(names), std::end(names)));
}

TEST(Walk, SkipListCoversFolderAndBelowOnly) {
    struct Case {
        const char* path;
        bool skipped;
    } cases[] = {
        {"/Users/a/Desktop", true},    {"/Users/a/Desktop/x", true}, {"/Users/a/Desktopper", false},
        {"/Users/a", false},           {"/Users/a/Desk", false},     {"/other", false},
    };
    std::vector<std::string> list{"/Users/a/Desktop", "/var/x"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kw::skips(list, c.path), c.skipped);
    }
    kw::SkipList local;
    EXPECT_FALSE(local.skips("/Users/a/Desktop"));  // unset: nothing skipped
    EXPECT_TRUE(local.set(list));
    EXPECT_FALSE(local.set({"/other"}));  // set once
    EXPECT_TRUE(local.skips("/Users/a/Desktop/x"));
    EXPECT_FALSE(local.skips("/other"));
}

TEST(Walk, SkippedFoldersStayAsUndescendedEntries) {
    TempDir t;
    t.write("a/Desktop/secret.txt", "s");
    t.write("a/Desktop/inner/more", "m");
    t.write("a/Desktopper/visible.txt", "v");
    std::vector<std::string> skip{t / "a/Desktop"};
    auto got = flatten(kw::scan_skipping(t.path(), 4, false, skip));
    ASSERT_TRUE(got.count("a/Desktop"));
    EXPECT_EQ(got["a/Desktop"].flags, 1);
    EXPECT_FALSE(got.count("a/Desktop/secret.txt"));
    EXPECT_TRUE(got.count("a/Desktopper/visible.txt"));
    for (const auto& l : kw::scan_skipping(t.path(), 4, false, skip)) {
        for (const auto& e : l.entries) {
            if (l.name(e) == "Desktop") {
                EXPECT_EQ(e.dir, kw::kNoDir);
            }
        }
    }
    auto root_skipped = kw::scan_skipping(t / "a/Desktop/inner", 4, false, skip);
    ASSERT_EQ(root_skipped.size(), 1u);
    EXPECT_TRUE(root_skipped[0].entries.empty());
}

TEST(Walk, RefusalErrorsAreEaccesAndEperm) {
    for (int err : {EACCES, EPERM}) EXPECT_TRUE(kw::denied_errno(err)) << err;
    for (int err : {0, ENOENT, ENOTDIR, ELOOP, EMFILE, EIO}) EXPECT_FALSE(kw::denied_errno(err)) << err;
}

// Root passes every permission check, so the refusal is made real in a child
// that gives up root. The child (a fresh run of this test) hands its own
// fixture to that user first so that it can remove it before it exits.
int walk_as_nobody(const TempDir& t, const struct passwd* nobody) {
    const std::string locked = t / "locked";
    if (::geteuid() == 0) {
        for (auto& p : std::filesystem::recursive_directory_iterator(t.path())) {
            if (::lchown(p.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return 2;
        }
        if (::lchown(t.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
            return 2;
        }
    }
    size_t before = kw::DENIED.snapshot().size();
    // A non-empty skip list makes the walk track paths.
    auto listings = kw::scan_skipping(t.path(), 2, false, {"/nonexistent-skip"});
    auto denied = kw::DENIED.snapshot();
    bool found = std::find(denied.begin() + static_cast<long>(before), denied.end(), locked) != denied.end();
    bool empty_listing = false;
    for (const auto& l : listings) {
        for (const auto& e : l.entries) {
            if (l.name(e) != "locked") continue;
            for (const auto& c : listings) {
                if (c.dir == e.dir) empty_listing = c.entries.empty();
            }
        }
    }
    ::chmod(locked.c_str(), 0700);
    std::error_code ec;
    std::filesystem::remove_all(t.path(), ec);
    return found && empty_listing ? 0 : 1;
}

TEST(Walk, UnreadableFolderReachesDenied) {
    struct passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() == 0 && !nobody) GTEST_SKIP() << "running as root without a nobody account";
    TempDir t;
    t.write("open/file", "f");
    t.write("locked/hidden-from-us", "h");
    t.mkdir("locked/sub");
    ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((t / "locked").c_str(), 0), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(walk_as_nobody(t, nobody)), ::testing::ExitedWithCode(0), "");
}

TEST(Walk, ListOneListsDirectEntriesOnly) {
    TempDir t;
    t.write("x/file", "12");
    t.write("x/sub/deeper", "3");
    auto one = kw::list_one(t / "x");
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->dir, 0u);
    ASSERT_EQ(one->entries.size(), 2u);
    for (const auto& e : one->entries) EXPECT_EQ(e.dir, kw::kNoDir);
    EXPECT_FALSE(kw::list_one(t / "missing").has_value());
    EXPECT_FALSE(kw::list_one(t / "x/file").has_value());
    EXPECT_FALSE(kw::list_one(std::string("/tmp\0", 5)).has_value());
}

TEST(Walk, HiddenFileMarksListedNamesOnly) {
    TempDir t;
    t.write("d/.hidden", "secret.txt\r\nnot-there\n\nsub\n");
    t.write("d/secret.txt", "s");
    t.write("d/open.txt", "o");
    t.write("d/.dotted", "not flagged: ranking reads the dot from the name");
    t.mkdir("d/sub");
    auto got = flatten(kw::scan_with(t.path(), 2, false));
    EXPECT_EQ(got["d/secret.txt"].flags, kw::kHidden | 0);
    EXPECT_EQ(got["d/sub"].flags, kw::kHidden | 1);
    EXPECT_EQ(got["d/open.txt"].flags, 0);
    EXPECT_EQ(got["d/.dotted"].flags, 0);
    EXPECT_EQ(got["d/.hidden"].flags, 0);
}

TEST(Walk, ListedCountsOnlyYieldingScans) {
    TempDir t;
    t.write("a/1", "");
    t.write("a/b/2", "");
    t.write("c", "");
    // Entries: a, c, 1, b, 2.
    uint64_t before = kw::LISTED.load();
    (void)kw::scan_with(t.path(), 2, false);
    (void)kw::list_one(t.path());
    EXPECT_EQ(kw::LISTED.load(), before);
    auto got = flatten(kw::scan_with(t.path(), 2, true));
    EXPECT_EQ(got.size(), 5u);
    EXPECT_EQ(kw::LISTED.load(), before + 5);
}

TEST(Walk, YieldingScanFinishesWhileForegroundWorkHolds) {
    TempDir t;
    t.write("file", "1");  // the root alone: one wait of at most ~2 s
    kw::HOLD.fetch_add(1);
    auto got = flatten(kw::scan_with(t.path(), 2, true));
    kw::HOLD.fetch_sub(1);
    EXPECT_EQ(got, reference(t.path()));
}

TEST(Walk, RealMountPointsAreFlaggedAndNotDescended) {
    auto text = kestrin::fs::read_file("/proc/self/mountinfo");
    ASSERT_TRUE(text.ok());
    int checked = 0;
    for (const auto& m : kw::parse_mountinfo(*text)) {
        struct stat st;
        if (m.point == "/" || ::lstat(m.point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        std::string parent = kestrin::fs::parent_of(m.point);
        auto listing = kw::list_one(parent);
        if (!listing) continue;
        std::string name = m.point.substr(m.point.rfind('/') + 1);
        for (const auto& e : listing->entries) {
            if (listing->name(e) != name) continue;
            SCOPED_TRACE(m.point);
            EXPECT_EQ(e.flags & 0x0b, kw::kMountPoint | 1);
            EXPECT_TRUE(kw::is_mount(m.point));
            ++checked;
        }
    }
    auto roots = kw::index_roots(*text);
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots[0], "/");
    for (const auto& r : roots) EXPECT_TRUE(kw::is_mount(r)) << r;
    if (checked == 0) GTEST_SKIP() << "no folder mount point visible";
    TempDir t;
    t.mkdir("plain");
    EXPECT_FALSE(kw::is_mount(t / "plain"));
    EXPECT_TRUE(kw::is_mount("/"));
    EXPECT_FALSE(kw::is_mount(t / "missing"));
}

TEST(Roots, MountinfoChoosesLocalPersistentMounts) {
    const char* text =
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "22 28 0:21 / /proc rw - proc proc rw\n"
        "24 28 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
        "30 28 0:40 / /run rw - tmpfs tmpfs rw\n"
        "31 30 8:33 / /run/media/u/USB rw - vfat /dev/sdc1 rw\n"  // inside tmpfs: not reachable
        "40 28 8:2 / /home rw shared:5 - ext4 /dev/sda2 rw\n"
        "41 40 8:3 / /home/u/My\\040Data rw - xfs /dev/sda3 rw\n"
        "42 28 8:2 /u/work /srv/work rw - ext4 /dev/sda2 rw\n"       // bind of a folder already under /home
        "43 28 0:50 / /mnt/nas rw - nfs4 server:/export rw\n"
        "44 28 0:51 / /mnt/cloud rw - fuse.rclone remote: rw\n"
        "45 43 8:5 / /mnt/nas/inner rw - ext4 /dev/sda5 rw\n"        // on top of a network mount
        "46 28 8:6 / /data rw - btrfs /dev/sda6 rw\n"
        "47 46 8:6 /@snap /data/snap rw - btrfs /dev/sda6 rw\n"       // same device, root already covered
        "48 28 0:60 / /scratch rw - tmpfs tmpfs rw\n"
        "49 48 8:7 / /scratch rw - ext4 /dev/sda7 rw\n"               // ext4 over a tmpfs at the same point
        "50 28 7:1 / /snap/core/1 ro - squashfs /dev/loop1 ro\n"
        "51 28 0:70 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
        "garbage line\n";
    std::vector<std::string> want{"/", "/data", "/home", "/home/u/My Data", "/scratch"};
    EXPECT_EQ(kw::index_roots(text), want);
    EXPECT_EQ(kw::index_roots(""), std::vector<std::string>{"/"});

    auto mounts = kw::parse_mountinfo(text);
    ASSERT_EQ(mounts.size(), 17u);
    EXPECT_EQ(mounts[6].point, "/home/u/My Data");
    EXPECT_EQ(mounts[6].major, 8u);
    EXPECT_EQ(mounts[6].minor, 3u);
    EXPECT_EQ(mounts[7].root, "/u/work");
    for (const char* fs : {"ext4", "xfs", "btrfs", "vfat"}) EXPECT_TRUE(kw::local_persistent(fs)) << fs;
    for (const char* fs : {"tmpfs", "proc", "nfs4", "cifs", "fuse.sshfs", "overlay", "squashfs", "cgroup2"}) {
        EXPECT_FALSE(kw::local_persistent(fs)) << fs;
    }
}

namespace {

kw::Listing make_listing(uint32_t dir, std::vector<std::tuple<std::string, uint8_t, uint32_t>> items) {
    kw::Listing l;
    l.dir = dir;
    for (auto& [name, flags, child] : items) {
        kw::Ent e;
        e.name_off = static_cast<uint32_t>(l.names.size());
        e.name_len = static_cast<uint16_t>(name.size());
        e.flags = flags;
        e.dir = child;
        l.names += name;
        l.entries.push_back(e);
    }
    return l;
}

}  // namespace

TEST(Roots, GraftAttachesScanUnderMountPointEntry) {
    const uint8_t mount = 1 | kw::kMountPoint;
    std::vector<kw::Listing> tree{
        make_listing(0, {{"home", mount, kw::kNoDir}, {"usr", 1, 1}, {"proc", mount, kw::kNoDir}}),
        make_listing(1, {{"bin", 1, 2}, {"mnt", mount, kw::kNoDir}}),
        make_listing(2, {{"ls", 0, kw::kNoDir}}),
    };
    std::vector<kw::Listing> home{
        make_listing(1, {{"notes.txt", 0, kw::kNoDir}}),
        make_listing(0, {{"u", 1, 1}, {"lost+found", 1, kw::kNoDir}}),
    };
    std::vector<kw::Listing> inner{make_listing(0, {{"data.bin", 0, kw::kNoDir}})};
    ASSERT_TRUE(kw::graft(tree, "home", home));
    ASSERT_TRUE(kw::graft(tree, "usr/mnt", inner));
    EXPECT_FALSE(kw::graft(tree, "home", inner));         // already attached
    EXPECT_FALSE(kw::graft(tree, "usr/bin/ls", inner));   // not a folder
    EXPECT_FALSE(kw::graft(tree, "missing/x", inner));
    EXPECT_FALSE(kw::graft(tree, "", inner));
    auto got = flatten(tree);
    std::set<std::string> paths;
    for (auto& [p, item] : got) paths.insert(p);
    std::set<std::string> want{"home", "home/u", "home/u/notes.txt", "home/lost+found", "usr", "usr/bin",
                               "usr/bin/ls", "usr/mnt", "usr/mnt/data.bin", "proc"};
    EXPECT_EQ(paths, want);
    EXPECT_EQ(got["home"].flags, 1);     // grafted: no longer a mount point entry
    EXPECT_EQ(got["usr/mnt"].flags, 1);
    EXPECT_EQ(got["proc"].flags, mount);  // left out: stays flagged
}

TEST(Roots, ScanRootsNeverDoublesAFolderAlreadyWalked) {
    TempDir t;
    t.write("m/file", "1");
    t.write("other/file", "2");
    // m is no mount here, so the base scan already holds it; grafting must not repeat it.
    auto got = flatten(kw::scan_roots({t.path(), t / "m", t / "missing", "/elsewhere"}, 2, false));
    EXPECT_EQ(got, reference(t.path()));
}
