// The folder walk over fixture trees: sizes, links, the cutting rules, an
// unreadable folder, a mount point below the root and cancelling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <map>
#include <mutex>
#include <tbb/parallel_for.h>
#include <sstream>

#include "support/disk_space.h"
#include "support/temp_dir.h"
#include "usage/usage.h"

namespace usage {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const Node* child(const Node& n, std::string_view name) {
    for (const auto& c : n.children)
        if (c.name == name)
            return &c;
    return nullptr;
}

// bytes = children + folded + own, items = children's (items + 1) + folded,
// everywhere; nothing folded takes no bytes.
void expect_balanced(const Node& n) {
    if (!n.is_folder)
        return;
    if (n.folded_items == 0) {
        EXPECT_EQ(n.folded_bytes, 0u) << n.path;
    }
    std::uint64_t bytes = n.folded_bytes + n.own_bytes, items = n.folded_items;
    for (const auto& c : n.children) {
        bytes += c.bytes;
        items += c.items + 1;
        expect_balanced(c);
    }
    EXPECT_EQ(bytes, n.bytes) << n.path;
    EXPECT_EQ(items, n.items) << n.path;
}

using testing_support::allocated;
using testing_support::du_bytes;

void sized(const std::string& path, off_t length, std::size_t written = 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string data(written, 'x');
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
}

class Walk : public ::testing::TestWithParam<unsigned> {};

TEST_P(Walk, SizesLinksAndLoops) {
    TempDir t;
    t.write("tree/a/one.txt", std::string(1000, 'a'));
    t.write("tree/a/two.txt", std::string(24, 'b'));
    t.mkdir("tree/b");
    ASSERT_EQ(::link((t / "tree/a/one.txt").c_str(), (t / "tree/b/hard.txt").c_str()), 0);
    t.write("big/data.bin", std::string(50'000, 'c'));
    // A link to a big folder counts only itself; a loop is never followed.
    ASSERT_EQ(::symlink((t / "big").c_str(), (t / "tree/to-big").c_str()), 0);
    ASSERT_EQ(::symlink("..", (t / "tree/a/loop").c_str()), 0);
    ASSERT_EQ(::symlink("self", (t / "tree/b/self").c_str()), 0);
    t.write("tree/empty/nothing.txt");

    Progress progress;
    auto root = walk(t / "tree", progress, {GetParam()});
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->is_folder);
    EXPECT_EQ(root->name, "tree");
    const std::uint64_t links = (t / "big").size() + 2 + 4;
    // The hard link counts at both places.
    EXPECT_EQ(root->bytes, 1000u + 24u + 1000u + links);
    // a, one, two, loop, b, hard, self, to-big, empty, nothing
    EXPECT_EQ(root->items, 10u);
    EXPECT_EQ(progress.items.load(), 10u);
    EXPECT_EQ(progress.unreadable.load(), 0u);
    const Node* a = child(*root, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bytes, 1024u + 2u);
    EXPECT_EQ(a->items, 3u);
    EXPECT_EQ(child(*root, "b")->bytes, 1004u);
    const Node* link = child(*root, "to-big");
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->is_folder);
    EXPECT_EQ(link->bytes, (t / "big").size());
    // A folder holding only an empty file is folded away with it.
    EXPECT_EQ(child(*root, "empty"), nullptr);
    EXPECT_EQ(root->folded_items, 2u);
    expect_balanced(*root);
}

TEST_P(Walk, LargeFilesCountAllocatedBlocks) {
    TempDir t;
    t.mkdir("d");
    sized(t / "d/sparse", 128ll << 20, 1 << 20);  // 128 MiB long, about 1 MiB written
    sized(t / "d/holey", 63ll << 20);             // below 64 MiB: its length
    t.write("d/small", "12345");
    Progress progress;
    auto root = walk(t / "d", progress, {GetParam()});
    ASSERT_TRUE(root);
    const std::uint64_t sparse = allocated(t / "d/sparse");
    if (sparse >= (128ull << 20))
        GTEST_SKIP() << "this file system does not keep sparse files";
    EXPECT_EQ(child(*root, "sparse")->bytes, sparse);
    EXPECT_EQ(child(*root, "holey")->bytes, 63ull << 20);
    EXPECT_EQ(root->bytes, sparse + (63ull << 20) + 5u);
}

// Counted on the disk, a sparse file counts what is written, a file with
// three names counts once, folders count their own blocks: the whole is what
// du counts and never more than the file system holds.
TEST_P(Walk, OnTheDiskCountsAllocatedSpaceAndHardLinksOnce) {
    TempDir t;
    t.mkdir("d/images");
    sized(t / "d/images/vast.img", 1ll << 40, 4096);  // a terabyte long, 4 KiB written
    sized(t / "d/images/holey", 63ll << 20, 8192);    // below 64 MiB, mostly holes
    t.write("d/docs/note.txt", std::string(5000, 'n'));
    t.write("d/a/shared.bin", std::string(300'000, 's'));
    t.mkdir("d/b");
    t.mkdir("d/c");
    ASSERT_EQ(::link((t / "d/a/shared.bin").c_str(), (t / "d/b/shared.bin").c_str()), 0);
    ASSERT_EQ(::link((t / "d/a/shared.bin").c_str(), (t / "d/c/again.bin").c_str()), 0);
    ASSERT_EQ(::symlink("images", (t / "d/to-images").c_str()), 0);
    if (allocated(t / "d/images/vast.img") >= (1ull << 30))
        GTEST_SKIP() << "this file system does not keep sparse files";

    Progress progress;
    auto root = walk(t / "d", progress, {GetParam(), {}, Count::Disk});
    ASSERT_TRUE(root);
    expect_balanced(*root);
    const auto du = du_bytes(t / "d");
    ASSERT_TRUE(du);
    EXPECT_EQ(root->bytes, *du);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(t.path().c_str(), &vfs), 0);
    EXPECT_LE(root->bytes, static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize);
    // images, vast, holey, docs, note, a, b, c, the three names, to-images
    EXPECT_EQ(root->items, 12u);

    const Node* images = child(*root, "images");
    ASSERT_TRUE(images);
    ASSERT_TRUE(child(*images, "vast.img"));
    EXPECT_EQ(child(*images, "vast.img")->bytes, allocated(t / "d/images/vast.img"));
    EXPECT_EQ(images->own_bytes, allocated(t / "d/images"));
    EXPECT_EQ(images->bytes, allocated(t / "d/images") + allocated(t / "d/images/vast.img") +
                                 allocated(t / "d/images/holey"));
    // The shared file's space lies at one of its names; the others count nothing.
    std::uint64_t shared = 0;
    int holders = 0;
    for (auto [folder, name] : {std::pair{"a", "shared.bin"}, {"b", "shared.bin"}, {"c", "again.bin"}}) {
        // A folder taking no blocks of its own (tmpfs) is folded with a name that takes none.
        const Node* f = child(*root, folder);
        const Node* file = f ? child(*f, name) : nullptr;
        const std::uint64_t bytes = file ? file->bytes : 0;
        shared += bytes;
        holders += bytes > 0;
        EXPECT_EQ(f ? f->bytes : 0, allocated(t / ("d/" + std::string(folder))) + bytes) << folder;
    }
    EXPECT_EQ(shared, allocated(t / "d/a/shared.bin"));
    EXPECT_EQ(holders, 1);
}

TEST_P(Walk, CutsTo200ChildrenAndAThousandth) {
    TempDir t;
    for (int i = 0; i < 250; ++i)
        t.write("r/many/f" + std::to_string(i), std::string(static_cast<std::size_t>(10 + i), 'x'));
    t.write("r/huge/one", std::string(2'000'000, 'h'));
    t.write("r/huge/sub/tiny", std::string(100, 't'));  // depth 3, below a thousandth
    t.write("r/huge/sub/bigger", std::string(3000, 't'));
    t.write("r/small", "s");
    Progress progress;
    auto root = walk(t / "r", progress, {GetParam()});
    ASSERT_TRUE(root);
    expect_balanced(*root);
    // The root's own children stay while they hold a byte.
    ASSERT_EQ(root->children.size(), 3u);
    EXPECT_EQ(root->children[0].name, "huge");
    EXPECT_EQ(root->children[2].name, "small");
    const Node* many = child(*root, "many");
    ASSERT_TRUE(many);
    // Below the root's children the thousandth rule (about 2 MB / 1000)
    // folds files of 10 to 259 bytes.
    EXPECT_EQ(many->items, 250u);
    EXPECT_TRUE(many->children.empty());
    EXPECT_EQ(many->folded_items, 250u);
    const Node* sub = child(*child(*root, "huge"), "sub");
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->children.size(), 1u);
    EXPECT_EQ(sub->children[0].name, "bigger");
    EXPECT_EQ(sub->folded_bytes, 100u);
}

TEST_P(Walk, AFolderOf250FilesKeepsThe200Largest) {
    TempDir t;
    for (int i = 0; i < 250; ++i)
        t.write("r/f" + std::to_string(i), std::string(static_cast<std::size_t>(10 + i), 'x'));
    Progress progress;
    auto root = walk(t / "r", progress, {GetParam()});
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 200u);
    EXPECT_EQ(root->children.front().bytes, 259u);
    EXPECT_EQ(root->children.back().bytes, 60u);
    EXPECT_EQ(root->folded_items, 50u);
    expect_balanced(*root);
}

TEST_P(Walk, DeepTreesStopAtSevenLevels) {
    TempDir t;
    std::string rel = "deep";
    for (int i = 0; i < 40; ++i)
        rel += "/l" + std::to_string(i);
    t.write(rel + "/file", std::string(4096, 'd'));
    Progress progress;
    auto root = walk(t / "deep", progress, {GetParam()});
    ASSERT_TRUE(root);
    EXPECT_EQ(root->bytes, 4096u);
    EXPECT_EQ(root->items, 41u);
    int levels = 1;
    for (const Node* n = &*root; !n->children.empty(); n = &n->children[0])
        ++levels;
    EXPECT_EQ(levels, 7);
    expect_balanced(*root);
}

// Every folder is read at idle I/O priority, and the threads get their own
// class back afterwards (the calling thread, and TBB's workers, which serve
// other work too).
TEST_P(Walk, ReadsAtIdleIoPriority) {
    TempDir t;
    for (int i = 0; i < 40; ++i)
        t.write("d" + std::to_string(i) + "/sub/f", "x");
    const int before = io_class();
    ASSERT_GE(before, 0);
    ASSERT_NE(before, 3);
    std::mutex mutex;
    std::map<int, int> classes;  // class -> folders read in it
    Options options;
    options.threads = GetParam();
    options.on_folder = [&] {
        std::lock_guard lock(mutex);
        ++classes[io_class()];
    };
    Progress progress;
    auto tree = walk(t.path(), progress, options);
    ASSERT_TRUE(tree);
    EXPECT_EQ(classes, (std::map<int, int>{{3, 81}})) << "1 + 40 + 40 folders, all idle";
    EXPECT_EQ(io_class(), before);
    // A worker of the shared pool, after the walk, reads at its own class again.
    std::atomic<int> idle_workers{0};
    tbb::parallel_for(0, 64, [&](int) {
        if (io_class() == 3)
            ++idle_workers;
    });
    EXPECT_EQ(idle_workers.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, Walk, ::testing::Values(1u, 0u));

// An unreadable folder counts as empty and is counted. Root reads everything,
// so the walk runs on this thread with the file-system identity of "nobody".
TEST(WalkUnreadable, IsCountedAndEmpty) {
    TempDir t;
    t.write("u/open/a", std::string(300, 'a'));
    t.write("u/shut/b", std::string(700, 'b'));
    ::chmod((t / "u/shut").c_str(), 0);
    // The temporary folder itself is 0700.
    for (fs::path p = t / "u"; p != fs::path(t.path()).parent_path(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            ::chmod(p.c_str(), st.st_mode | S_IXOTH | S_IROTH);
    }
    const bool root = ::geteuid() == 0;
    if (root) {
        ::setfsgid(65534);
        ::setfsuid(65534);
    }
    Progress progress;
    auto tree = walk(t / "u", progress, {1});
    if (root) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    ::chmod((t / "u/shut").c_str(), 0755);
    ASSERT_TRUE(tree);
    EXPECT_EQ(progress.unreadable.load(), 1u);
    EXPECT_EQ(tree->bytes, 300u);
    EXPECT_EQ(tree->items, 3u);  // open, a, shut
}

// A file system mounted below the walked folder is neither entered nor counted.
TEST(WalkDevices, StaysOnOneDevice) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    std::optional<std::string> mount;
    for (const std::string parent : {"/dev", "/proc/sys/fs", "/sys/kernel"}) {
        info.clear();
        info.seekg(0);
        while (std::getline(info, line)) {
            std::istringstream in(line);
            std::string id, up, devno, where, point;
            in >> id >> up >> devno >> where >> point;
            if (fs::path(point).parent_path() == parent) {
                mount = point;
                break;
            }
        }
        if (mount)
            break;
    }
    if (!mount)
        GTEST_SKIP() << "no mount point below a small folder";
    const std::string parent = fs::path(*mount).parent_path();
    struct stat a {
    }, b{};
    ASSERT_EQ(::lstat(parent.c_str(), &a), 0);
    ASSERT_EQ(::lstat(mount->c_str(), &b), 0);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << *mount << " shares its parent's device";
    Progress progress;
    auto tree = walk(parent, progress, {1});
    ASSERT_TRUE(tree);
    const std::string name = fs::path(*mount).filename();
    std::function<bool(const Node&)> holds = [&](const Node& n) {
        if (n.path == *mount)
            return true;
        for (const auto& c : n.children)
            if (holds(c))
                return true;
        return false;
    };
    EXPECT_FALSE(holds(*tree)) << *mount;
}

TEST(WalkCancel, ACancelledWalkGivesNothing) {
    TempDir t;
    t.write("c/a/b", "x");
    Progress progress;
    progress.cancel = true;
    EXPECT_FALSE(walk(t / "c", progress));
    Progress fresh;
    EXPECT_FALSE(walk(t / "missing", fresh));
    EXPECT_TRUE(walk(t / "c", fresh));
}

TEST(DisplayName, NamesTheLastComponent) {
    const std::map<std::string, std::string> cases = {
        {"/home/ann/Backup", "Backup"}, {"/media/Backup/", "Backup"}, {"/a/b\xff", "b\xef\xbf\xbd"}};
    for (const auto& [path, name] : cases)
        EXPECT_EQ(display_name(path), name) << path;
    EXPECT_FALSE(display_name("/").empty());
    EXPECT_NE(display_name("/"), "/");
}

}  // namespace
}  // namespace usage
