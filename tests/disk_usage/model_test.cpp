// The analyser's state: volumes, scans and their hand-back, navigation,
// hover tracking, texts, and the item commands' refusals.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <map>

#include "disk_usage/disk_usage.h"
#include "support/disk_space.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace disk_usage {
namespace {

using testing_support::allocated;
using testing_support::du_bytes;
using testing_support::TempDir;
using testing_support::wait_for;

TEST(MountPoints, RootFirstThenBlockDevicesByComponents) {
    const char* info =
        "22 1 0:21 / /proc rw - proc proc rw\n"
        "29 1 254:1 / / rw,relatime - ext4 /dev/vda1 rw\n"
        "30 29 8:17 / /media/ann/My\\040Disk rw - vfat /dev/sdb1 rw\n"
        "31 29 8:2 / /home rw shared:5 - ext4 /dev/sda2 rw\n"
        "32 29 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
        "33 29 0:5 / /run tmpfs rw - tmpfs tmpfs rw\n"
        "34 29 0:40 / /merged rw - overlay overlay rw\n"
        "35 29 8:2 / /home rw - ext4 /dev/sda2 rw\n"
        "36 29 8:3 / /media/ann/a-b rw - ext4 /dev/sda3 rw\n";
    const std::vector<std::string> want = {"/", "/home", "/media/ann/My Disk", "/media/ann/a-b"};
    EXPECT_EQ(mount_points(info), want);
    EXPECT_EQ(mount_points(""), std::vector<std::string>{"/"});
    // This system's volumes always start with "/".
    auto v = volumes();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.front().path, "/");
    EXPECT_GE(v.front().total, v.front().free);
    EXPECT_LE(v.front().used + v.front().free, v.front().total) << "reserved blocks are neither";
}

TEST(Texts, DurationsAndCrumbs) {
    using namespace std::chrono;
    EXPECT_EQ(scanned_text(milliseconds(400)), "Scanned in 400 ms");
    EXPECT_EQ(scanned_text(nanoseconds(10)), "Scanned in 1 ms");
    EXPECT_EQ(scanned_text(milliseconds(2460)), "Scanned in 2.5 s");

    auto c = crumbs("/media/disk", "/media/disk/a/b");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].label, "disk");
    EXPECT_EQ(c[1].path, "/media/disk/a");
    EXPECT_EQ(c[2].label, "b");
    EXPECT_EQ(crumbs("/media/disk", "/elsewhere").size(), 1u);
    EXPECT_EQ(crumbs("/", "/usr/lib").back().path, "/usr/lib");
    EXPECT_EQ(parent_of("/a/b"), "/a");
    EXPECT_EQ(parent_of("/a"), "/");
    EXPECT_EQ(parent_of("/"), std::nullopt);
}

TEST(KeptFolder, RefusesSystemFoldersAndTrashHolders) {
    const std::string home = std::getenv("HOME");
    const std::vector<Volume> vols = {{"Disk", "/media/disk", 1, 1}};
    const std::vector<std::string> trashes = {home + "/.local/share/Trash", "/media/disk/.Trash-0"};
    const std::map<std::string, bool> cases = {
        {"/", true},
        {home, true},
        {home + "/", true},
        {home + "/.local", true},
        {home + "/.config", true},
        {home + "/.cache", true},
        {home + "/.local/share", true},
        {home + "/.local/share/Trash", true},
        {"/media/disk", true},
        {"/media/disk/.Trash-0", true},
        {home + "/.cache/thumbnails", false},
        {home + "/Videos", false},
        {"/media/disk/films", false},
    };
    for (const auto& [path, kept] : cases)
        EXPECT_EQ(kept_folder(path, vols, trashes).has_value(), kept) << path;
}

class Analyser : public ::testing::Test {
protected:
    void SetUp() override {
        t.write("root/big/one", std::string(9000, 'x'));
        t.write("root/big/sub/two", std::string(3000, 'y'));
        t.write("root/small.txt", std::string(1000, 'z'));
        ports.volumes = [this] {
            ++volume_reads;
            return std::vector<Volume>{{"Root", "/", 100'000'000, 50'000}, {"Fixture", t / "root", 400'000, 4'000, used}};
        };
        ports.trash_folders = [] { return std::vector<std::string>{}; };
    }
    bool settled(const DiskUsage& d) { return !d.scanning() && d.tree && d.tree->path == d.path; }

    TempDir t;
    DiskUsage::Ports ports;
    int volume_reads = 0;
    std::uint64_t used = 396'000;  // the fixture volume's used space
};

TEST_F(Analyser, ScansNavigatesAndTracksHover) {
    DiskUsage d(ports);
    d.show(t / "root/big");
    EXPECT_EQ(d.root, t / "root");  // the longest volume holding it
    ASSERT_TRUE(wait_for([&] { return settled(d); }));
    EXPECT_EQ(d.tree->bytes, du_bytes(t / "root/big"));
    EXPECT_EQ(d.status.rfind("Scanned in ", 0), 0u) << d.status;
    EXPECT_FALSE(d.at_volume_root());
    ASSERT_EQ(d.slices.size(), 3u);  // one, sub, sub/two

    // The chart at 400 x 300: ring 1 at twelve o'clock is "one", the largest.
    d.chart_bounds = {0, 0, 400, 300};
    int changes = 0;
    QObject::connect(&d, &DiskUsage::changed, [&] { ++changes; });
    d.point_at_chart(200, 100);
    EXPECT_EQ(d.hover, t / "root/big/one");
    EXPECT_EQ(d.label_node()->name, "one");
    d.point_at_chart(200, 100);
    EXPECT_EQ(changes, 1) << "the same slice again changes nothing";
    d.point_at_chart(5, 5);
    EXPECT_FALSE(d.hover);
    EXPECT_EQ(d.label_node(), d.tree.get());
    d.point_at_row(t / "root/big/sub");
    EXPECT_EQ(d.label_node()->name, "sub");
    EXPECT_EQ(d.hit.kind, Hit::Miss);

    // A file row does nothing; a folder row is shown; the centre goes up.
    d.click_row(t / "root/big/one");
    EXPECT_EQ(d.path, t / "root/big");
    d.click_row(t / "root/big/sub");
    EXPECT_EQ(d.path, t / "root/big/sub");
    EXPECT_FALSE(d.hover);
    ASSERT_TRUE(wait_for([&] { return settled(d); }));
    d.click_chart(200, 150);
    EXPECT_EQ(d.path, t / "root/big");
    d.go_up();
    EXPECT_EQ(d.path, t / "root");
    d.go_up();
    EXPECT_EQ(d.path, t / "root") << "the volume's root is the top";
    ASSERT_TRUE(wait_for([&] { return settled(d); }));
    // At the volume root the gap between used space and the total is named.
    EXPECT_NE(d.status_line().find("not counted"), std::string::npos) << d.status_line();
}

TEST_F(Analyser, OnlyTheLastShowLands) {
    DiskUsage d(ports);
    d.show(t / "root");
    d.show(t / "root/big/sub");
    ASSERT_TRUE(wait_for([&] { return settled(d); }));
    EXPECT_EQ(d.tree->path, t / "root/big/sub");
    EXPECT_EQ(d.tree->bytes, du_bytes(t / "root/big/sub"));
    // A folder that cannot be examined leaves no tree, and says how long it took.
    d.show(t / "root/missing");
    ASSERT_TRUE(wait_for([&] { return !d.scanning() && !d.status.empty() && !d.tree; }));
    EXPECT_TRUE(d.slices.empty());
}

// The chart and its totals count the space taken on the disk: sparse files
// (a terabyte long, or below 64 MiB) what is written, a file with two names
// once.
TEST_F(Analyser, CountsTheSpaceTakenOnTheDisk) {
    const std::string vast = t / "root/big/vast.img", holey = t / "root/big/sub/holey";
    t.write("root/big/vast.img", "data");
    ASSERT_EQ(::truncate(vast.c_str(), 1ll << 40), 0);
    t.write("root/big/sub/holey", "data");
    ASSERT_EQ(::truncate(holey.c_str(), 60ll << 20), 0);
    if (allocated(vast) >= (1ull << 30) || allocated(holey) >= (1ull << 20))
        GTEST_SKIP() << "this file system does not keep sparse files";
    ASSERT_EQ(::link((t / "root/big/one").c_str(), (t / "root/big/sub/one-again").c_str()), 0);
    DiskUsage d(ports);
    d.show(t / "root/big");
    ASSERT_TRUE(wait_for([&] { return settled(d); }));
    EXPECT_EQ(d.tree->bytes, du_bytes(t / "root/big"));
    const usage::Node* file = node(d.tree.get(), vast);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes, allocated(vast));
    // The folder's own blocks are its own, not a row of smaller items.
    EXPECT_EQ(d.tree->own_bytes, allocated(t / "root/big"));
    EXPECT_EQ(d.tree->folded_items, 0u);
    EXPECT_EQ(d.tree->folded_bytes, 0u);
    EXPECT_LT(d.tree->bytes, 1u << 20);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(vast.c_str(), &vfs), 0);
    EXPECT_LE(d.tree->bytes, static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize);
}

// At the volume's root the used space the walk did not find is named: what
// the file system says its blocks hold, never the blocks kept back for root.
TEST_F(Analyser, NamesTheUsedSpaceTheWalkDidNotFind) {
    const auto scanned = du_bytes(t / "root");
    ASSERT_TRUE(scanned);
    struct Case {
        std::uint64_t used;
        std::string named;  // empty: nothing named
    };
    for (const auto& c : {Case{*scanned, ""}, Case{*scanned + 2'000'000, "2.0 MB not counted"}}) {
        SCOPED_TRACE(c.used);
        used = c.used;  // far below total - free: the rest is kept back
        DiskUsage d(ports);
        d.show(t / "root");
        ASSERT_TRUE(wait_for([&] { return settled(d); }));
        ASSERT_EQ(d.tree->bytes, *scanned);
        if (c.named.empty())
            EXPECT_EQ(d.status_line().find("not counted"), std::string::npos) << d.status_line();
        else
            EXPECT_NE(d.status_line().find(c.named), std::string::npos) << d.status_line();
    }
}

TEST_F(Analyser, TrashRefusesOrMovesAndRescans) {
    std::vector<std::string> moved;
    ports.trash = [&](const std::string& p) -> std::pair<std::optional<std::string>, std::string> {
        if (p.find("locked") != std::string::npos)
            return {std::nullopt, "Operation not permitted"};
        moved.push_back(p);
        return {"/trash/x", {}};
    };
    DiskUsage d(ports);
    d.show(t / "root");
    ASSERT_TRUE(wait_for([&] { return settled(d); }));
    d.trash(t / "root");
    EXPECT_TRUE(moved.empty());
    EXPECT_NE(d.status.find("Couldn't move it to the "), std::string::npos);
    d.trash(t / "root/locked");
    EXPECT_NE(d.status.find(": Operation not permitted"), std::string::npos) << d.status;
    const int reads = volume_reads;
    d.trash(t / "root/small.txt");
    EXPECT_EQ(moved, std::vector<std::string>{t / "root/small.txt"});
    // 600 ms later the volumes are read again and the folder rescanned.
    ASSERT_TRUE(wait_for([&] { return volume_reads > reads; }));
    ASSERT_TRUE(wait_for([&] { return settled(d); }));
}

}  // namespace
}  // namespace disk_usage
