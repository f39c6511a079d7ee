// The facade's pure parts: the ranking boost, the Quick Open hit filter,
// path ranges and subtree sizes over a live index built without a disk.
#include <gtest/gtest.h>

#include "kestrin/index.h"
#include "kestrin/live.h"
#include "search/search.h"

namespace search {
namespace {

TEST(Boost, GrowsWithUseAndStopsAtForty) {
    EXPECT_EQ(boost(0), 0);
    EXPECT_EQ(boost(-3), 0);
    EXPECT_EQ(boost(1), 8);  // a file modified just now, no frecency, no history: 12 ln 2
    EXPECT_EQ(boost(2), 13);
    EXPECT_EQ(boost(27), 39);
    EXPECT_EQ(boost(1e9), 40);
}

TEST(KeepHit, PlacesAndFolders) {
    struct Case {
        const char* path;
        bool strict;
        bool kept;
    } cases[] = {
        {"/home/ann/notes.txt", false, true},
        {"/usr/bin/ls", false, false},
        {"/mnt/disk/photo.jpg", false, true},
        {"/media/ann/USB/photo.jpg", false, true},
        {"/run/media/ann/USB/a.txt", false, true},
        {"/media/ann/USB/.cache/a.txt", false, false},
        {"/home/ann/.config/app/a.conf", false, false},
        {"/home/ann/.bashrc", false, true},  // a hidden name in a plain folder
        {"/home/ann/src/node_modules/x/index.js", false, false},
        {"/home/ann/Caches/x", false, false},
        {"/home/ann/src/build/out.o", false, true},
        {"/home/ann/src/build/out.o", true, false},
        {"/home/ann/src/target/app", true, false},
        {"/home/ann/Tools/Thing.app/run", false, true},
        {"/home/ann/Tools/Thing.app/run", true, false},
        {"/home/annex/file", false, false},  // prefix of the home folder's name only
        {"/", false, true},                  // no parent folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.strict ? " strict" : ""));
        EXPECT_EQ(keep_hit(c.path, "/home/ann", c.strict), c.kept);
    }
    // Only the folders below the home or mount folder count.
    struct InHome {
        const char* path;
        const char* home;
        bool kept;
    } homes[] = {
        {"/work/build/ann/notes.txt", "/work/build/ann", true},
        {"/srv/.homes/ann/notes.txt", "/srv/.homes/ann", true},
        {"/work/build/ann/src/build/out.o", "/work/build/ann", false},
        {"/work/build/ann/.cache/a", "/work/build/ann", false},
        {"/mnt/dist/photo.jpg", "/home/ann", false},  // a built folder below the mount folder
    };
    for (const auto& c : homes) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.home);
        EXPECT_EQ(keep_hit(c.path, c.home, true), c.kept);
    }
}

TEST(ShowsEverything, SlashAnywhereOrLeadingDot) {
    EXPECT_TRUE(shows_everything("src/main"));
    EXPECT_TRUE(shows_everything("  .bashrc"));
    EXPECT_FALSE(shows_everything("notes .txt"));
    EXPECT_FALSE(shows_everything("notes"));
}

TEST(Paths, InsideAndComponentPrefix) {
    EXPECT_EQ(inside("/a/b"), std::make_pair(std::string("/a/b/"), std::string("/a/b0")));
    EXPECT_EQ(inside("/"), std::make_pair(std::string("/"), std::string("0")));
    EXPECT_TRUE(at_or_below("/a/b/c", "/a/b/"));
    EXPECT_TRUE(at_or_below("/a//b", "/a/b"));
    EXPECT_TRUE(at_or_below("/anything", "/"));
    EXPECT_FALSE(at_or_below("/a/bc", "/a/b"));
    EXPECT_FALSE(at_or_below("/a", "/a/b"));
}

TEST(EntryOf, TakesEverythingFromTheHit) {
    kestrin::engine::Found hit{"/home/ann/Photos", 4096, 1'700'000'000, 12, 1 | 4};
    auto e = entry_of(hit);
    EXPECT_EQ(e.path, "/home/ann/Photos");
    EXPECT_EQ(e.name.str(), "Photos");
    EXPECT_TRUE(e.is_dir);
    EXPECT_TRUE(e.hidden);
    EXPECT_EQ(e.size, 4096u);
    EXPECT_EQ(e.modified, 1'700'000'000);
    EXPECT_FALSE(e.line);
    EXPECT_FALSE(e.is_alias);

    auto odd = entry_of({std::string("/tmp/bad\xff", 9), 3, 0, 0, 2});
    EXPECT_EQ(odd.name.str(), "bad\uFFFD");
    EXPECT_FALSE(odd.is_dir);
    EXPECT_FALSE(odd.hidden);
}

TEST(SubtreeSize, IndexEntriesPlusTheOverlay) {
    using kestrin::index::Item;
    std::vector<Item> items = {
        {"/a", 1, 0, 0}, {"/a/x.txt", 0, 10, 0}, {"/a/sub", 1, 0, 0}, {"/a/sub/y.bin", 0, 5, 0}, {"/ab.txt", 0, 7, 0},
    };
    auto live = kestrin::live::Live::lazy(kestrin::index::Index::build(kestrin::index::listings_of(items), 0, 0, "/"));
    EXPECT_EQ(subtree_size(live, "/a"), std::make_pair(std::uint64_t{15}, std::uint64_t{3}));
    EXPECT_EQ(subtree_size(live, "/a/sub"), std::make_pair(std::uint64_t{5}, std::uint64_t{1}));
    EXPECT_FALSE(subtree_size(live, "/a/x.txt"));  // not a folder
    EXPECT_FALSE(subtree_size(live, "/missing"));

    // A folder made since the index was built lives in the overlay only.
    kestrin::live::OEnt folder;
    folder.kind = 1;
    kestrin::live::OEnt file;
    file.size = 100;
    live.put("/new", folder);
    live.put("/new/f.txt", file);
    live.put("/a/z.txt", file);
    EXPECT_EQ(subtree_size(live, "/new"), std::make_pair(std::uint64_t{100}, std::uint64_t{1}));
    EXPECT_EQ(subtree_size(live, "/a"), std::make_pair(std::uint64_t{115}, std::uint64_t{4}));
    // Everything: the index's five entries plus the three overlay records.
    EXPECT_EQ(subtree_size(live, "/"), std::make_pair(std::uint64_t{222}, std::uint64_t{8}));
}

}  // namespace
}  // namespace search
