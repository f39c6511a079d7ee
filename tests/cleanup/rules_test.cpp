// The cleanup rules over fixture homes: installers, old downloads, caches,
// large files (never an active swap file), the exclusion rule and the
// application-data flag.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "cleanup/cleanup.h"
#include "cleanup/fixture.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace cleanup {
namespace {

using testing_support::TempDir;

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86'400;

std::vector<std::string> paths(const std::vector<Found>& items) {
    std::vector<std::string> out;
    for (const auto& f : items)
        out.push_back(f.path);
    return out;
}

void allocated(const std::string& path, off_t length) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, length), 0);
    ::close(fd);
}

TEST(Rules, ExtensionsAndAppData) {
    const std::map<std::string, std::optional<std::string>> ext = {
        {"/d/Setup.DMG", "dmg"}, {"/d/.dmg", std::nullopt}, {"/d/a.tar.GZ", "gz"}, {"/d/noext", std::nullopt}};
    for (const auto& [path, want] : ext)
        EXPECT_EQ(extension(path), want) << path;
    EXPECT_FALSE(app_data("/home/ann", "/home/ann"));
    EXPECT_TRUE(app_data("/home/ann/.mozilla/cache2/x", "/home/ann"));
    EXPECT_FALSE(app_data("/home/ann/Videos/.hidden", "/home/ann"));
    EXPECT_FALSE(app_data("/srv/x", "/home/ann"));
}

TEST(Rules, LeftOutTable) {
    TempDir t;
    t.write("rust/Cargo.toml");
    t.write("rust/target/debug/app");
    t.write("plain/target/out.bin");
    const std::string home = "/home/ann";
    struct Case {
        std::string path;
        bool strict, lenient;
    };
    const Case cases[] = {
        {"/usr/lib/x.so", true, true},
        {"/var/lib/docker/overlay2/big", true, true},
        {"/lib64/ld.so", true, true},
        {"/snap/core/1/x", true, true},
        {"/proc/kcore", true, true},
        {home + "/.local/share/Trash/files/x", true, true},
        {"/media/disk/.Trash-1000/files/x", true, true},
        {home + "/.local/share/flatpak/repo/x", true, true},
        {home + "/.var/app/org.x/cache/y", true, true},
        {home + "/.local/share/containers/storage/overlay/l/x", true, true},
        {home + "/.config/app/big.db", true, false},
        {home + "/.cache/thumbnails/x.png", true, false},
        {home + "/code/.git/objects/pack/x.pack", true, false},
        {home + "/code/node_modules/a/b.js", true, false},
        {home + "/Photos/Library.photoslibrary/x.jpg", true, true},
        {home + "/Videos/film.mkv", false, false},
        {t / "rust/target/debug/app", true, false},
        {t / "plain/target/out.bin", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(left_out(c.path, home, true), c.strict) << c.path << " strict";
        EXPECT_EQ(left_out(c.path, home, false), c.lenient) << c.path << " lenient";
    }
}

TEST(Rules, CategoriesOfAFixtureHome) {
    TempDir t;
    const std::string home = t.path();
    const Index index = testing::fixture_index();
    // Installers: anywhere below Downloads, by extension.
    t.write("Downloads/deep/er/Setup.DMG", "dmg");
    t.write("Downloads/tool.deb", "deb!");
    t.write("Downloads/.dmg", "x");
    t.write("Documents/other.iso", "iso");
    auto installers = category(Kind::Installers, index, home, kNow, {});
    std::vector<std::string> want = {t / "Downloads/tool.deb", t / "Downloads/deep/er/Setup.DMG"};
    EXPECT_EQ(paths(installers), want);

    // Old downloads: untouched for over 182 days and not opened since.
    t.write("Downloads/old.pdf", "old");
    t.write("Downloads/opened.pdf", "opened");
    t.write("Downloads/fresh.pdf", "fresh");
    t.write("Downloads/future.pdf", "future");
    t.write("Downloads/old.pkg", "pkg");
    t.mkdir("Downloads/old-folder");
    t.write("Downloads/old-folder/inside.txt", "0123456789");
    for (const char* name : {"old.pdf", "opened.pdf", "old.pkg", "old-folder"})
        testing::set_mtime(t / ("Downloads/" + std::string(name)), kNow - 183 * kDay);
    testing::set_mtime(t / "Downloads/fresh.pdf", kNow - 100 * kDay);
    testing::set_mtime(t / "Downloads/future.pdf", kNow + 400 * kDay);
    const Opened opened = {{t / "Downloads/opened.pdf", kNow - 10 * kDay}};
    auto old = category(Kind::OldDownloads, index, home, kNow, opened);
    want = {t / "Downloads/old-folder", t / "Downloads/old.pdf"};
    EXPECT_EQ(paths(old), want);
    EXPECT_EQ(old[0].bytes, 10u) << "a folder is measured";
    EXPECT_FALSE(old[1].last_opened);

    // Caches: per-application folders of 1 MiB or more, never our own.
    t.write(".cache/big/blob", std::string(kCacheMinimum, 'c'));
    t.write(".cache/small/blob", std::string(kCacheMinimum - 1, 'c'));
    t.write(".cache/tolvane/thumbs", std::string(2 * kCacheMinimum, 'c'));
    auto caches = category(Kind::Caches, index, home, kNow, {});
    EXPECT_EQ(paths(caches), std::vector<std::string>{t / ".cache/big"});
    EXPECT_EQ(caches[0].bytes, kCacheMinimum);

    EXPECT_TRUE(category(Kind::Backups, index, home, kNow, {}).empty());
}

// The application's own cache and its search index are in use while it
// runs: never offered, wherever the index folder is set to be.
TEST(Rules, CachesLeaveOutOurOwnAndTheIndex) {
    testing_support::EnvGuard env;
    const struct {
        const char* index_dir;  // below the fixture home
        std::vector<std::string> offered;
    } cases[] = {
        {".cache/kestrin", {".cache/other", ".cache/nested"}},
        {".cache/nested/kestrin", {".cache/kestrin", ".cache/other"}},
        {".cache/nested", {".cache/kestrin", ".cache/other"}},
        {"elsewhere/kestrin", {".cache/kestrin", ".cache/other", ".cache/nested"}},
    };
    for (const auto& c : cases) {
        TempDir t;
        t.write(".cache/kestrin/index.bin", std::string(3 * kCacheMinimum, 'k'));
        t.write(".cache/nested/kestrin/index.bin", std::string(2 * kCacheMinimum, 'n'));
        t.write(".cache/other/blob", std::string(kCacheMinimum + 1, 'o'));
        t.write(".cache/tolvane/thumbs", std::string(4 * kCacheMinimum, 't'));
        env.set("TOLVANE_INDEX_DIR", t / c.index_dir);
        std::vector<std::string> want;
        for (const auto& rel : c.offered)
            want.push_back(t / rel);
        std::sort(want.begin(), want.end());
        auto offered = paths(category(Kind::Caches, testing::fixture_index(), t.path(), kNow, {}));
        std::sort(offered.begin(), offered.end());
        EXPECT_EQ(offered, want) << c.index_dir;
        env.restore();
    }
}

TEST(Rules, LargeFiles) {
    TempDir t;
    const Index index = testing::fixture_index();
    allocated(t / "films.mkv", kLarge + 1);
    t.mkdir(".hidden-tool");
    allocated(t / ".hidden-tool/big.img", kLarge);
    t.mkdir("Thing.app/Contents");
    allocated(t / "Thing.app/Contents/big", kLarge * 2);
    // 200 MiB long with next to nothing allocated: not large.
    int fd = ::open((t / "sparse.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(2 * kLarge)), 0);
    ::close(fd);
    allocated(t / "small.bin", kLarge - 1);
    // The search index in use is not the user's to move.
    t.mkdir("index");
    allocated(t / "index/names.bin", kLarge * 3);
    testing_support::EnvGuard env("TOLVANE_INDEX_DIR", t / "index");
    auto found = large(index, t.path(), {});
    env.restore();
    std::vector<std::string> want = {t / "films.mkv", t / ".hidden-tool/big.img"};
    EXPECT_EQ(paths(found), want);
}

// /proc/swaps writes blanks and backslashes of a file name as \ooo.
TEST(Rules, ActiveSwapFilesByTheirListedNames) {
    const std::string swaps =
        "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
        "/dev/vda2                               partition\t1048572\t\t0\t\t-2\n"
        "/home/ann/my\\040swap                   file\t\t40956\t\t0\t\t-3\n"
        "/srv/back\\134slash\\011tab               file\t\t40956\t\t0\t\t-4\n"
        "/swapfile                               file\t\t40956\t\t0\t\t-5\n";
    const struct {
        std::string path;
        bool active;
    } cases[] = {
        {"/home/ann/my swap", true},
        {"/home/ann/my\\040swap", false},
        {"/home/ann/my", false},
        {"/srv/back\\slash\ttab", true},
        {"/swapfile", true},
        {"/swapfile2", false},
        {"/swap", false},
        {"/dev/vda2", true},
        {"Filename", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(active_swap(c.path, swaps), c.active) << c.path;
    EXPECT_FALSE(active_swap("/swapfile", "Filename\tType\tSize\tUsed\tPriority\n"));
}

TEST(Rules, RootsFollowTheOverrideOnlyWithSettings) {
    ASSERT_NE(std::getenv("TOLVANE_SETTINGS"), nullptr);
    testing_support::EnvGuard env;
    env.set("TOLVANE_CLEANUP_ROOT", "/srv/fixture");
    EXPECT_EQ(roots(), std::make_pair(std::string("/srv/fixture"), std::string("/srv/fixture")));
    env.unset("TOLVANE_SETTINGS");
    EXPECT_EQ(roots().first, "/");
    EXPECT_EQ(roots().second, home_folder());
}

}  // namespace
}  // namespace cleanup
