#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "archives/archive_maker.h"
#include "archives/archives.h"
#include "kestrin/fs.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using archives_test::Format;
using archives_test::Kind;
using archives_test::read;
using testing_support::TempDir;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void set_mtime(const std::string& path, std::time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::time_t mtime_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mtim.tv_sec;
}

TEST(ArchiveCache, Location) {
    testing_support::EnvGuard env;
    env.set("TOLVANE_SETTINGS", "/data/tv");
    EXPECT_EQ(archives::cache_location(), "/data/tv/Archives");
    env.unset("TOLVANE_SETTINGS");
    env.set("XDG_CACHE_HOME", "/c");
    EXPECT_EQ(archives::cache_location(), "/c/tolvane/Archives");
    env.set("XDG_CACHE_HOME", "relative");
    env.set("HOME", "/home/u");
    EXPECT_EQ(archives::cache_location(), "/home/u/.cache/tolvane/Archives");
}

TEST(ArchiveCache, CacheFolderIsPrivate) {
    const std::string& folder = archives::cache();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(&folder, &archives::cache());
}

TEST(ArchiveOf, FindsTheArchiveOfAPathInside) {
    TempDir tmp;
    std::string cache = tmp.mkdir("cache");
    tmp.write("cache/0123456789abcdef.source", "/home/u/Photos.zip");
    tmp.mkdir("cache/0123456789abcdef/a/b");
    archives::Source want{"/home/u/Photos.zip", cache + "/0123456789abcdef"};
    EXPECT_EQ(archives::of(cache, cache + "/0123456789abcdef/a/b/c.jpg"), want);
    EXPECT_EQ(archives::of(cache, cache + "/0123456789abcdef"), want);
    EXPECT_EQ(archives::of(cache, cache + "//0123456789abcdef/./a/"), want);
    // Remembered: a later change of K.source is not read again.
    tmp.write("cache/0123456789abcdef.source", "/elsewhere.zip");
    EXPECT_EQ(archives::of(cache, cache + "/0123456789abcdef/a"), want);

    EXPECT_EQ(archives::of(cache, cache), std::nullopt);
    EXPECT_EQ(archives::of(cache, tmp.path()), std::nullopt);
    EXPECT_EQ(archives::of(cache, tmp / "cachex/0123456789abcdef"), std::nullopt);
    EXPECT_EQ(archives::of(cache, cache + "/fedcba9876543210/x"), std::nullopt);  // no K.source
    EXPECT_EQ(archives::of(cache, cache + "/../cache2"), std::nullopt);
}

TEST(ArchiveOf, NeverReadsASourceThroughALink) {
    TempDir tmp;
    std::string cache = tmp.mkdir("cache");
    std::string outside = tmp.write("outside.txt", "/secret/path");
    ASSERT_EQ(::symlink(outside.c_str(), (cache + "/1111111111111111.source").c_str()), 0);
    EXPECT_EQ(archives::of(cache, cache + "/1111111111111111/x"), std::nullopt);
}

TEST(ArchiveCleaning, RemovesPartialAndStalePairsOnly) {
    TempDir tmp;
    std::string cache = tmp.mkdir("cache");
    const std::time_t now = 1'800'000'000;
    const std::time_t hour = 3600;
    // An outside folder that links inside the cache point to; it must survive.
    std::string outside = tmp.mkdir("outside");
    tmp.write("outside/keep.txt", "keep");

    tmp.write("cache/aaaaaaaaaaaaaaaa.partial/half.txt", "x");
    ASSERT_EQ(::symlink(outside.c_str(), (cache + "/bbbbbbbbbbbbbbbb.partial").c_str()), 0);

    struct Pair {
        std::string key;
        std::time_t source_time;
        bool removed;
    };
    const Pair pairs[] = {
        {"1000000000000001", now - 25 * hour, true},
        {"1000000000000002", now - 23 * hour, false},
        {"1000000000000003", now + hour, false},    // in the future
        {"1000000000000004", now - 86'400, false},  // exactly a day
    };
    for (const Pair& p : pairs) {
        tmp.write("cache/" + p.key + "/inner/file.txt", "data");
        ASSERT_EQ(::symlink(outside.c_str(), (cache + "/" + p.key + "/inner/out").c_str()), 0);
        std::string source = tmp.write("cache/" + p.key + ".source", "/a.zip");
        set_mtime(source, p.source_time);
    }
    // A stale pair whose K is a link out of the cache: the link goes, not its target.
    ASSERT_EQ(::symlink(outside.c_str(), (cache + "/2000000000000000").c_str()), 0);
    set_mtime(tmp.write("cache/2000000000000000.source", "/b.zip"), now - 48 * hour);
    tmp.write("cache/1000000000000002.source.partial", "/half-written");
    // A folder without a source, and a stray file, stay.
    tmp.write("cache/3000000000000000/x", "x");
    tmp.write("cache/notes.txt", "x");

    archives::clean_cache(cache, now);

    EXPECT_FALSE(exists(cache + "/aaaaaaaaaaaaaaaa.partial"));
    EXPECT_FALSE(exists(cache + "/bbbbbbbbbbbbbbbb.partial"));
    EXPECT_FALSE(exists(cache + "/1000000000000002.source.partial"));
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.key);
        EXPECT_EQ(exists(cache + "/" + p.key), !p.removed);
        EXPECT_EQ(exists(cache + "/" + p.key + ".source"), !p.removed);
    }
    EXPECT_FALSE(exists(cache + "/2000000000000000"));
    EXPECT_FALSE(exists(cache + "/2000000000000000.source"));
    EXPECT_TRUE(exists(cache + "/3000000000000000/x"));
    EXPECT_TRUE(exists(cache + "/notes.txt"));
    EXPECT_EQ(read(outside + "/keep.txt"), "keep");
}

class Browsing : public ::testing::Test {
protected:
    void SetUp() override {
        cache_ = tmp_.mkdir("cache");
        archive_ = tmp_ / "Photos.zip";
        archives_test::make_archive(archive_, Format::Zip,
                                    {{"Photos/", Kind::Folder}, {"Photos/a.jpg", Kind::File, "jpeg"}});
    }
    TempDir tmp_;
    std::string cache_;
    std::string archive_;
};

TEST_F(Browsing, UnpacksOnceAndReusesTheCopy) {
    auto root = archives::open_for_browsing(cache_, archive_);
    ASSERT_TRUE(root.ok()) << root.error().text;
    struct stat st {};
    ASSERT_EQ(::stat(archive_.c_str(), &st), 0);
    EXPECT_EQ(*root, cache_ + "/" + archives::cache_key(archive_, st.st_size, st.st_mtim.tv_sec));
    EXPECT_EQ(read(*root + "/Photos/a.jpg"), "jpeg");
    EXPECT_EQ(read(*root + ".source"), archive_);
    EXPECT_FALSE(exists(*root + ".partial"));
    EXPECT_EQ(archives::of(cache_, *root + "/Photos/a.jpg"), (archives::Source{archive_, *root}));

    // The second opening keeps the copy (a marker survives) and renews K.source.
    tmp_.write("cache/" + root->substr(cache_.size() + 1) + "/marker", "m");
    set_mtime(*root + ".source", 1'000'000);
    auto again = archives::open_for_browsing(cache_, archive_);
    ASSERT_TRUE(again.ok()) << again.error().text;
    EXPECT_EQ(*again, *root);
    EXPECT_TRUE(exists(*root + "/marker"));
    EXPECT_GT(mtime_of(*root + ".source"), 1'000'000);

    // A new modification time gives a new key; the old copy stays.
    set_mtime(archive_, 1'500'000'000);
    auto changed = archives::open_for_browsing(cache_, archive_);
    ASSERT_TRUE(changed.ok()) << changed.error().text;
    EXPECT_NE(*changed, *root);
    EXPECT_TRUE(exists(*root + "/marker"));
}

// Whatever sits at K or K.partial is replaced, never followed.
TEST_F(Browsing, LinksInTheCacheAreNotFollowed) {
    struct stat st {};
    ASSERT_EQ(::stat(archive_.c_str(), &st), 0);
    std::string key = archives::cache_key(archive_, st.st_size, st.st_mtim.tv_sec);
    std::string outside = tmp_.mkdir("outside");
    tmp_.write("outside/keep.txt", "keep");
    ASSERT_EQ(::symlink(outside.c_str(), (cache_ + "/" + key).c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (cache_ + "/" + key + ".partial").c_str()), 0);
    tmp_.write("cache/" + key + ".source", archive_);

    auto root = archives::open_for_browsing(cache_, archive_);
    ASSERT_TRUE(root.ok()) << root.error().text;
    ASSERT_EQ(::lstat(root->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(read(*root + "/Photos/a.jpg"), "jpeg");
    EXPECT_EQ(archives_test::tree(outside), (std::set<std::string>{"keep.txt"}));
}

TEST_F(Browsing, SameArchiveFromTwoThreads) {
    kestrin::Result<std::string> first = kestrin::Error(), second = kestrin::Error();
    {
        std::jthread a([&] { first = archives::open_for_browsing(cache_, archive_); });
        std::jthread b([&] { second = archives::open_for_browsing(cache_, archive_); });
    }
    ASSERT_TRUE(first.ok()) << first.error().text;
    ASSERT_TRUE(second.ok()) << second.error().text;
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(read(*first + "/Photos/a.jpg"), "jpeg");
    EXPECT_FALSE(exists(*first + ".partial"));
}

TEST_F(Browsing, SizeLimitAndFailures) {
    std::string big = tmp_ / "big.zip";
    {
        kestrin::fs::Fd fd(::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd.valid());
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(archives::browse_size_limit) + 1), 0);
    }
    auto refused = archives::open_for_browsing(cache_, big);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, archives::too_big_text);
    // Exactly the limit is accepted for unpacking (all zeros read as an empty tar).
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(archives::browse_size_limit)), 0);
    auto tried = archives::open_for_browsing(cache_, big);
    EXPECT_TRUE(tried.ok()) << tried.error().text;

    std::string corrupt = tmp_.write("corrupt.tar.gz", "not gzip");
    auto failed = archives::open_for_browsing(cache_, corrupt);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text.rfind("\u201ccorrupt.tar.gz\u201d couldn't be unpacked", 0), 0u)
        << failed.error().text;

    auto missing = archives::open_for_browsing(cache_, tmp_ / "gone.zip");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
}

}  // namespace
