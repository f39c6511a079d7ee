// The duplicate finder on a fixture: sets by content, hard links once (and
// freeing nothing), the 1 MiB boundary, equal head and tail with another
// middle, keeping order, cancelling, reading without touching access times,
// and the same sets as jdupes finds.
#include "cleanup/duplicates.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "cleanup/fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace cleanup {
namespace {

using testing_support::TempDir;

std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

TEST(Duplicates, SetsByContent) {
    TempDir t;
    const std::string a = noise(2 << 20, 1);
    t.write("x/a", a);
    t.write("y/copy-of-a", a);
    t.write("z/a-again", a);
    ASSERT_EQ(::link((t / "x/a").c_str(), (t / "x/hard-a").c_str()), 0);
    // Same size, same first and last 16 KiB, another middle.
    std::string middle = a;
    middle[1 << 20] ^= 1;
    t.write("x/middle", middle);
    // One byte below the bound: never compared.
    const std::string small = noise(kCopyMinimum - 1, 2);
    t.write("s/one", small);
    t.write("s/two", small);
    // Exactly at the bound.
    const std::string edge = noise(kCopyMinimum, 3);
    t.write("e/one", edge);
    t.write("e/two", edge);
    // Excluded places never take part.
    t.write("x/.git/objects/pack", edge);
    testing::set_mtime(t / "x/a", 100);
    testing::set_mtime(t / "y/copy-of-a", 100);
    testing::set_mtime(t / "z/a-again", 99);

    CopyProgress progress;
    auto sets = duplicates(testing::fixture_index(), t.path(), "/nonexistent-home", progress);
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 2u);
    const Copies& big = (*sets)[0];
    EXPECT_EQ(big.size, a.size());
    // Oldest first; among equal times the shorter path; hard links once.
    ASSERT_EQ(big.files.size(), 3u);
    EXPECT_EQ(big.files[0].path, t / "z/a-again");
    // x/a and x/hard-a are one file: whichever was met first stands for it.
    EXPECT_TRUE(big.files[1].path == t / "x/a" || big.files[1].path == t / "x/hard-a") << big.files[1].path;
    EXPECT_EQ(big.files[2].path, t / "y/copy-of-a");
    // Trashing one name of a file that has another frees nothing.
    EXPECT_EQ(big.files[1].frees, 0u);
    EXPECT_EQ(big.files[2].frees, a.size());
    EXPECT_EQ(big.freeable, a.size());
    const Copies& edges = (*sets)[1];
    ASSERT_EQ(edges.files.size(), 2u);
    EXPECT_EQ(edges.size, kCopyMinimum);
    // Only sets that passed the head-and-tail stage are read whole.
    EXPECT_EQ(progress.total.load(), 4 * a.size() + 2 * edge.size());
    EXPECT_EQ(progress.read.load(), progress.total.load());
}

TEST(Duplicates, CancelledGivesNothing) {
    TempDir t;
    const std::string a = noise(2 << 20, 4);
    t.write("a", a);
    t.write("b", a);
    CopyProgress progress;
    progress.cancelled = true;
    EXPECT_FALSE(duplicates(testing::fixture_index(), t.path(), "/", progress));
}

TEST(Duplicates, ReadingLeavesAccessTimes) {
    TempDir t;
    const std::string a = noise(2 << 20, 5);
    t.write("a", a);
    t.write("b", a);
    struct timespec times[2] = {{1'000'000, 0}, {1'000'000, 0}};
    for (const char* n : {"a", "b"})
        ASSERT_EQ(::utimensat(AT_FDCWD, (t / n).c_str(), times, 0), 0);
    CopyProgress progress;
    auto sets = duplicates(testing::fixture_index(), t.path(), "/", progress);
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((t / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_atime, 1'000'000);
}

TEST(Duplicates, HashesAndEdges) {
    EXPECT_EQ(fnv1a("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a("a", 1), 0xaf63dc4c8601ec8cull);
    TempDir t;
    t.write("f", "hello");
    EXPECT_EQ(head_and_tail(t / "f", 5), "hello");
    EXPECT_FALSE(head_and_tail(t / "f", 6)) << "a file shorter than it was is dropped";
    std::atomic<bool> no{false};
    auto digest = sha256_file(t / "f", no);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->size(), 32u);
    EXPECT_EQ(QByteArray::fromStdString(*digest).toHex().toStdString(),
              "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
    EXPECT_FALSE(sha256_file(t / "missing", no));
}

// rchar of this process: the bytes its read calls handed over.
long long bytes_read_so_far() {
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// A sparse file hashes as the zeros its holes read as, whether the data sits
// at the start, in the middle or at the end, and the holes are not read.
TEST(Duplicates, SparseFilesHashAsTheirZeros) {
    TempDir t;
    constexpr std::size_t size = 40 << 20;
    const std::string data = noise(3 << 20, 21);
    std::atomic<bool> no{false};
    const struct {
        const char* name;
        std::size_t at;  // where the data lies; size for none
    } cases[] = {{"holes only", size},
                 {"data first", 0},
                 {"data in the middle", 17 << 20},
                 {"data last", size - data.size()},
                 {"data unaligned", (5 << 20) + 123}};
    for (const auto& c : cases) {
        std::string dense(size, '\0');
        const std::string sparse = t / "sparse";
        int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        if (c.at < size) {
            dense.replace(c.at, data.size(), data);
            ASSERT_EQ(::pwrite(fd, data.data(), data.size(), static_cast<off_t>(c.at)),
                      static_cast<ssize_t>(data.size()));
        }
        ::close(fd);
        t.write("dense", dense);
        const long long before = bytes_read_so_far();
        const auto of_sparse = sha256_file(sparse, no);
        const long long read = bytes_read_so_far() - before;
        ASSERT_TRUE(of_sparse) << c.name;
        EXPECT_EQ(of_sparse, sha256_file(t / "dense", no)) << c.name;
        // Where the file system keeps holes, only the data is read.
        struct stat st {};
        ASSERT_EQ(::stat(sparse.c_str(), &st), 0);
        if (static_cast<std::uint64_t>(st.st_blocks) * 512 < size / 2) {
            EXPECT_LT(read, static_cast<long long>(data.size() + (1 << 20))) << c.name;
        }
        dense[size - 1] ^= 1;
        t.write("dense", dense);
        EXPECT_NE(of_sparse, sha256_file(t / "dense", no)) << c.name;
    }
}

}  // namespace
}  // namespace cleanup

namespace cleanup {
namespace {

TEST(DuplicatesClones, FreesFollowOwnBlocks) {
    const struct {
        std::int64_t own;
        std::uint64_t bytes;
        std::uint64_t frees;
    } cases[] = {
        {0, 5'000'000, 0},                  // a whole clone
        {4096, 5'000'000, 4096},            // one block rewritten
        {5'000'000, 5'000'000, 5'000'000},  // nothing shared
        {5'001'216, 5'000'000, 5'000'000},  // the last block rounds up
        {-1, 5'000'000, 5'000'000},         // not known
    };
    for (const auto& c : cases)
        EXPECT_EQ(frees_of(c.own, c.bytes), c.frees) << c.own;
}

// A small btrfs image mounted on a loop device, where cp --reflink makes
// clones. Needs root and btrfs-progs; skipped otherwise.
class Btrfs : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a loop image needs root";
        const std::string image = t / "fs.img";
        mount_point = t.mkdir("mnt");
        if (!testing_support::run_ok({"truncate", "-s", "160M", image}) ||
            !testing_support::run_ok({"mkfs.btrfs", "-q", "-f", image}))
            GTEST_SKIP() << "mkfs.btrfs is not available";
        if (!testing_support::run_ok({"mount", "-o", "loop", image, mount_point}))
            GTEST_SKIP() << "the loop image could not be mounted";
        mounted = true;
    }
    void TearDown() override {
        if (mounted)
            testing_support::run_ok({"umount", mount_point});
    }
    TempDir t;
    std::string mount_point;
    bool mounted = false;
};

TEST_F(Btrfs, ClonesFreeOnlyTheirOwnBlocks) {
    const std::string m = mount_point;
    const std::string a = noise(3 << 20, 7);
    {
        int fd = ::open((m + "/a").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, a.data(), a.size()), static_cast<ssize_t>(a.size()));
        ::fsync(fd);
        ::close(fd);
    }
    ASSERT_TRUE(testing_support::run_ok({"cp", "--reflink=always", m + "/a", m + "/clone"}));
    ASSERT_TRUE(testing_support::run_ok({"cp", "--reflink=always", m + "/a", m + "/touched"}));
    ASSERT_TRUE(testing_support::run_ok({"cp", "--reflink=never", m + "/a", m + "/copy"}));
    // One block of the second clone rewritten with the same bytes: it stays
    // equal in content but owns that block now.
    {
        int fd = ::open((m + "/touched").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, a.data() + (1 << 20), 4096, 1 << 20), 4096);
        ::fsync(fd);
        ::close(fd);
    }
    ASSERT_TRUE(testing_support::run_ok({"sync"}));
    CopyProgress progress;
    auto sets = duplicates(testing::fixture_index(), m, "/nonexistent-home", progress);
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 1u);
    std::map<std::string, std::uint64_t> frees;
    for (const auto& f : (*sets)[0].files)
        frees[f.path.substr(m.size() + 1)] = f.frees;
    ASSERT_EQ(frees.size(), 4u);
    EXPECT_EQ(frees["a"], 0u) << "every block of the original is shared";
    EXPECT_EQ(frees["clone"], 0u);
    EXPECT_EQ(frees["touched"], 4096u);
    EXPECT_EQ(frees["copy"], a.size());
    std::uint64_t first = frees[(*sets)[0].files[0].path.substr(m.size() + 1)];
    EXPECT_EQ((*sets)[0].freeable, a.size() + 4096u - first);
}

}  // namespace
}  // namespace cleanup

namespace cleanup {
namespace {

// jdupes' output: sets of paths, one a line, a blank line after each set.
// None when jdupes can't be run.
std::optional<std::vector<std::vector<std::string>>> jdupes_sets(const std::string& folder, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv = {"jdupes", "-r", "-q", "-X", "size+=:1048576", folder};
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "jdupes", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    std::vector<std::vector<std::string>> sets(1);
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            sets.back().push_back(line);
        else if (!sets.back().empty())
            sets.emplace_back();
    }
    if (sets.back().empty())
        sets.pop_back();
    return sets;
}

// A set as the files it holds, each named by its inode: of several hard
// links each finder names whichever it met first, and a file named twice
// shows as its inode twice.
std::set<std::multiset<ino_t>> as_files(const std::vector<std::vector<std::string>>& sets) {
    std::set<std::multiset<ino_t>> out;
    for (const auto& paths : sets) {
        std::multiset<ino_t> files;
        for (const auto& p : paths) {
            struct stat st {};
            EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
            files.insert(st.st_ino);
        }
        out.insert(files);
    }
    return out;
}

// An independent finder agrees on every set of a fixture with the cases that
// trip finders up: the bound, equal size with a difference at the head, the
// middle or the tail, hard links, two names of a file with no copy, links to
// a copy and to a folder of copies, empty files and small copies.
TEST(DuplicatesAgainstJdupes, SameSets) {
    TempDir t;
    const std::string bound = noise(kCopyMinimum, 11);
    t.write("bound/a", bound);
    t.write("bound/b", bound);
    const std::string below = noise(kCopyMinimum - 1, 12);
    t.write("below/a", below);
    t.write("below/b", below);
    const std::string three = noise(3 << 20, 13);
    t.write("photos/one", three);
    t.write("photos/two", three);
    t.write("elsewhere/three", three);
    ASSERT_EQ(::link((t / "photos/one").c_str(), (t / "photos/one-linked").c_str()), 0);
    const std::string base = noise(2 << 20, 14);
    t.write("same/base", base);
    t.write("same/base-copy", base);
    for (const auto& [name, at] :
         {std::pair<const char*, std::size_t>{"head", 0}, {"middle", base.size() / 2}, {"tail", base.size() - 1}}) {
        std::string other = base;
        other[at] ^= 1;
        t.write(std::string("same/") + name, other);
    }
    t.write("names/only", noise(2 << 20, 15));
    ASSERT_EQ(::link((t / "names/only").c_str(), (t / "names/only-again").c_str()), 0);
    ASSERT_EQ(::symlink("../photos/two", (t / "names/to-file").c_str()), 0);
    ASSERT_EQ(::symlink("../photos", (t / "names/to-folder").c_str()), 0);
    for (const char* e : {"empty/a", "empty/b", "empty/c"})
        t.write(e, "");

    CopyProgress progress;
    auto ours = duplicates(testing::fixture_index(), t.path(), "/nonexistent-home", progress);
    ASSERT_TRUE(ours);
    TempDir out;
    auto theirs = jdupes_sets(t.path(), out / "jdupes.txt");
    if (!theirs)
        GTEST_SKIP() << "jdupes is not installed";
    std::vector<std::vector<std::string>> our_paths;
    for (const auto& c : *ours) {
        our_paths.emplace_back();
        for (const auto& f : c.files)
            our_paths.back().push_back(f.path);
    }
    const auto mine = as_files(our_paths);
    EXPECT_EQ(mine, as_files(*theirs));
    // The sets themselves: bound, three copies (one of them with two names)
    // and the base with its copy; nothing else.
    auto ino = [&](const char* rel) {
        struct stat st {};
        EXPECT_EQ(::lstat((t / rel).c_str(), &st), 0) << rel;
        return st.st_ino;
    };
    const std::set<std::multiset<ino_t>> expected = {
        {ino("bound/a"), ino("bound/b")},
        {ino("photos/one"), ino("photos/two"), ino("elsewhere/three")},
        {ino("same/base"), ino("same/base-copy")},
    };
    EXPECT_EQ(mine, expected);
}

}  // namespace
}  // namespace cleanup
