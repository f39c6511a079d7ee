#include "kestrin/live.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "deep_tree.h"
#include "live_fixture.h"
#include "support/temp_dir.h"

namespace kestrin::live {
namespace {

using live_fixture::View;
using testing_support::TempDir;
namespace fsys = std::filesystem;

index::Index index_of(std::vector<index::Item> items) {
    return live_fixture::build(index::listings_of(items));
}

OEnt file_rec(std::string_view name, uint64_t size, uint32_t mtime, uint8_t kind = 0) {
    OEnt r;
    r.size = size;
    r.mtime = mtime;
    r.kind = kind;
    r.mask = index::name_mask(name);
    return r;
}

walk::Listing listing(std::vector<std::tuple<std::string, uint8_t, uint64_t, uint32_t, uint32_t>> ents,
                      uint32_t dir = 0) {
    walk::Listing l;
    l.dir = dir;
    for (auto& [name, flags, size, mtime, sub] : ents) {
        walk::Ent e;
        e.name_off = static_cast<uint32_t>(l.names.size());
        e.name_len = static_cast<uint16_t>(name.size());
        e.flags = flags;
        e.size = size;
        e.mtime = mtime;
        e.dir = sub;
        l.names += name;
        l.entries.push_back(e);
    }
    return l;
}

TEST(Live, JoinAndSubtreeBounds) {
    const struct {
        std::string_view parent, name, joined;
    } joins[] = {{"/", "a", "/a"}, {"/a", "b", "/a/b"}, {"", "b", "/b"}, {"/a/", "b", "/a//b"}};
    for (const auto& c : joins) {
        SCOPED_TRACE(std::string(c.parent) + " + " + std::string(c.name));
        EXPECT_EQ(join(c.parent, c.name), c.joined);
    }
    auto [low, high] = subtree_bounds("/a");
    EXPECT_EQ(low, "/a/");
    EXPECT_EQ(high, "/a0");
    for (std::string_view p : {"/a", "/a-b", "/a.b"})
        EXPECT_FALSE(p >= low && p < high) << p;
    for (std::string_view p : {"/a/b", "/a/b/c"})
        EXPECT_TRUE(p >= low && p < high) << p;
    EXPECT_EQ(subtree_bounds("/"), std::make_pair(std::string("/"), std::string("0")));
}

TEST(Live, SlotsAreReusedAndHiddenBitsCountOnce) {
    Live live = Live::lazy(index_of({{"/a/f", 0, 10, 5}, {"/a/sub/x", 0, 1, 1}, {"/b.txt", 0, 1, 1}}));
    EXPECT_EQ(live.event_id, 1u);
    EXPECT_EQ(live.stamp, 1000u);
    live.put("/n", file_rec("n", 1, 1));
    live.put("/n", file_rec("n", 2, 2));
    ASSERT_EQ(live.overlay.size(), 1u);
    EXPECT_EQ(live.flat.ents.size(), 1u);
    EXPECT_EQ(live.flat.ents[0].second.size, 2u);
    live.put("/m", file_rec("m", 1, 1));
    live.remove_path("/n");
    EXPECT_EQ(live.flat.masks[0], 0u);
    EXPECT_TRUE(live.flat.ents[0].first.empty());
    EXPECT_EQ(live.flat.free_slots, std::vector<uint32_t>{0});
    live.put("/o", file_rec("o", 1, 1));
    EXPECT_EQ(live.overlay.at("/o").slot, 0u);
    EXPECT_EQ(live.flat.ents.size(), 2u);

    live.changed.clear();
    live.remove_path("/nowhere");
    EXPECT_EQ(live.changed, std::vector<std::string>{"/nowhere"});
    EXPECT_EQ(live.hidden_count, 0u);

    live.kill_subtree(*live.index_entry("/b.txt"));
    EXPECT_EQ(live.hidden_count, 1u);
    live.kill_subtree(*live.index_entry("/a"));  // a, a/f, a/sub, a/sub/x
    live.kill_subtree(*live.index_entry("/a/sub"));
    EXPECT_EQ(live.hidden_count, 5u);
    // The index answers "/A" case-folded; the overlay must not take it for "/a".
    EXPECT_FALSE(live.index_entry("/A").has_value());
}

// A snapshot reads as the Live did when it was taken, whatever the Live does
// afterwards, and keeps the image when the Live is gone.
TEST(Live, SnapshotKeepsWhatTheLiveHeld) {
    auto live =
        std::make_unique<Live>(Live::lazy(index_of({{"/a/f", 0, 10, 5}, {"/a/g", 0, 3, 6}, {"/b.txt", 0, 1, 1}})));
    live->put("/a/new", file_rec("new", 4, 7));
    live->kill_subtree(*live->index_entry("/a/g"));
    live->event_id = 42;
    const View before = live_fixture::view_of_live(*live, "/");

    Live snap = live->snapshot();
    EXPECT_EQ(live_fixture::view_of_live(snap, "/"), before);
    EXPECT_EQ(snap.hidden_count, 1u);
    EXPECT_EQ(snap.event_id, 42u);
    EXPECT_EQ(snap.stamp, live->stamp);
    EXPECT_EQ(snap.index.image().data(), live->index.image().data()) << "the image is shared, not copied";

    live->put("/a/later", file_rec("later", 1, 8));
    live->remove_path("/a/f");
    live->remove_path("/a/new");
    live->kill_subtree(*live->index_entry("/b.txt"));
    ASSERT_NE(live_fixture::view_of_live(*live, "/"), before);
    EXPECT_EQ(live_fixture::view_of_live(snap, "/"), before);

    live.reset();
    EXPECT_EQ(live_fixture::view_of_live(snap, "/"), before);
    EXPECT_EQ(snap.index_entry("/a/f"), snap.index.lookup("/a/f"));
}

TEST(Live, PutInheritsTheBiasOfTheNearestIndexFolder) {
    Live live = Live::lazy(index_of({{"/usr/lib/x", 0, 1, 1}}));
    int8_t lib = live.index.folder_bias(*live.index.folder_of(*live.index_entry("/usr/lib")));
    live.put("/top", file_rec("top", 1, 1));
    live.put("/usr/lib/new/deeper/f", file_rec("f", 1, 1));
    EXPECT_EQ(live.overlay.at("/top").bias, 0);
    EXPECT_EQ(live.overlay.at("/usr/lib/new/deeper/f").bias, lib);
    EXPECT_EQ(live.flat.ents[live.overlay.at("/usr/lib/new/deeper/f").slot].second,
              live.overlay.at("/usr/lib/new/deeper/f"));
}

TEST(Live, ApplyMergesAPlainRelisting) {
    const uint64_t big = (uint64_t{3} << 30) + 100;  // stored in 2 MiB units
    Live live = Live::lazy(index_of({{"/d/same", 0, 10, 5},
                                     {"/d/grown", 0, 10, 5},
                                     {"/d/big", 0, big, 5},
                                     {"/d/to_file/inner", 0, 1, 1},
                                     {"/d/to_folder", 0, 1, 1},
                                     {"/d/stays/x", 0, 1, 1},
                                     {"/d/gone/y", 0, 1, 1},
                                     {"/d/gone_file", 0, 1, 1}}));
    live.put("/d/over", file_rec("over", 1, 1));
    live.put("/d/over_gone", file_rec("over_gone", 1, 1));
    Fetched f;
    f.path = "/d";
    f.listing = listing({{"same", 0, 10, 5, walk::kNoDir},
                         {"grown", 0, 11, 5, walk::kNoDir},
                         {"big", 0, big + 1000, 5, walk::kNoDir},
                         {"to_file", 0, 4, 9, walk::kNoDir},
                         {"to_folder", 1, 0, 9, walk::kNoDir},
                         {"stays", 1, 0, 99, walk::kNoDir},
                         {"over", 0, 2, 1, walk::kNoDir},
                         {"new", 0, 1, 1, walk::kNoDir}});
    f.subtrees["/d/to_folder"] = {listing({{"child", 0, 7, 7, walk::kNoDir}})};
    live.changed.clear();
    EXPECT_FALSE(live.apply(std::move(f)));

    View want = {
        {"/d/same", {0, 10, 5}},   {"/d/grown", {0, 11, 5}},    {"/d/big", {0, big & ~((uint64_t{1} << 21) - 1), 5}},
        {"/d/to_file", {0, 4, 9}}, {"/d/to_folder", {1, 0, 0}}, {"/d/to_folder/child", {0, 7, 7}},
        {"/d/stays", {1, 0, 0}},   {"/d/stays/x", {0, 1, 1}},   {"/d/over", {0, 2, 1}},
        {"/d/new", {0, 1, 1}}};
    EXPECT_EQ(live_fixture::view_of_live(live, "/d"), want);
    std::vector<std::string> changed = live.changed;
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{"/d/gone", "/d/to_file", "/d/to_folder"}));
    // Unchanged items stay in the index; "big" changed within its 2 MiB step.
    for (const char* p : {"/d/same", "/d/big", "/d/stays"})
        EXPECT_FALSE(live.overlay.contains(p)) << p;
}

TEST(Live, ApplyOfRecursiveAndFailedRelistings) {
    Live live = Live::lazy(index_of({{"/d/x/y", 0, 1, 1}, {"/e/z", 0, 1, 1}}));
    Fetched root;
    root.path = "/";
    root.recursive = true;
    EXPECT_TRUE(live.apply(std::move(root)));
    EXPECT_EQ(live.hidden_count, 0u);

    Fetched failed;  // exists but couldn't be listed
    failed.path = "/e";
    failed.oent = file_rec("e", 0, 1, 1);
    EXPECT_FALSE(live.apply(std::move(failed)));
    EXPECT_EQ(live.hidden_count, 0u);

    Fetched vanished;
    vanished.path = "/e";
    EXPECT_FALSE(live.apply(std::move(vanished)));
    EXPECT_EQ(live.hidden_count, 2u);

    Fetched rec;
    rec.path = "/d";
    rec.recursive = true;
    rec.oent = file_rec("d", 0, 3, 1);
    rec.subtrees["/d"] = {listing({{"new", 0, 5, 5, walk::kNoDir}})};
    live.apply(std::move(rec));
    EXPECT_EQ(live_fixture::view_of_live(live, "/"), (View{{"/d", {1, 0, 0}}, {"/d/new", {0, 5, 5}}}));

    Fetched skipped;
    skipped.path = "/d";
    skipped.skipped = true;
    EXPECT_FALSE(live.apply(std::move(skipped)));
    EXPECT_TRUE(live.overlay.contains("/d/new"));
}

TEST(Live, LstatCases) {
    TempDir t;
    std::string f = t.write("f", "12345");
    ::symlink("f", (t / "link").c_str());
    std::string old = t.write("old");
    struct timespec times[2] = {{-100, 0}, {-100, 0}};
    ::utimensat(AT_FDCWD, old.c_str(), times, AT_SYMLINK_NOFOLLOW);
    EXPECT_FALSE(lstat(std::string("/tmp\0x", 6)));
    EXPECT_FALSE(lstat(t / "missing"));
    auto r = lstat(f);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size, 5u);
    EXPECT_EQ(r->mask, index::name_mask("f"));
    EXPECT_EQ(lstat(t / "link")->kind, 2);
    EXPECT_EQ(lstat(old)->mtime, 0u);
    EXPECT_EQ(lstat(t.path())->kind, 1);
}

struct DiskTree {
    TempDir tmp;
    Live live;
    DiskTree() : live(make()) {}
    Live make() {
        tmp.write("a/one.txt", "1");
        tmp.write("a/deep/two.txt", "22");
        tmp.write("b/three", "333");
        tmp.mkdir("c/empty");
        return Live::lazy(live_fixture::build(live_fixture::chain_listings(tmp.path())));
    }
    void relist(const std::string& folder, bool recursive = false) {
        Fetched f = live.fetch(folder, recursive);
        live.apply(std::move(f));
    }
    View fresh() { return live_fixture::view_of_listings(live_fixture::chain_listings(tmp.path()), tmp.path()); }
};

TEST(Live, FetchAndApplyFollowTheDisk) {
    DiskTree d;
    const TempDir& t = d.tmp;
    ASSERT_EQ(live_fixture::view_of_live(d.live, t.path()), d.fresh());

    t.write("a/new.txt", "new");
    fsys::rename(t / "a/one.txt", t / "b/one-moved.txt");
    t.write("a/deep/two.txt", "grown");
    t.write("c/new/sub/f", "x");  // a new folder with a subtree
    fsys::remove_all(t / "c/empty");
    fsys::rename(t / "b", t / "a/b-moved");
    fsys::remove(t / "a/deep/two.txt");
    fsys::create_directory(t / "a/deep/two.txt");  // file became a folder

    Fetched plain = d.live.fetch(t / "c/", false);
    EXPECT_EQ(plain.path, t / "c");
    EXPECT_TRUE(plain.subtrees.contains(t / "c/new"));
    d.live.apply(std::move(plain));
    for (const char* folder : {"a", "a/deep"})
        d.relist(t / folder);
    d.relist(t.path());
    Fetched gone = d.live.fetch(t / "b", false);
    EXPECT_FALSE(gone.listing);
    EXPECT_FALSE(gone.oent);
    d.live.apply(std::move(gone));
    EXPECT_EQ(live_fixture::view_of_live(d.live, t.path()), d.fresh());

    Fetched root = d.live.fetch("//", true);
    EXPECT_EQ(root.path, "/");
    EXPECT_TRUE(root.recursive && !root.oent && !root.listing && root.subtrees.empty() && !root.skipped);
    // Known folders are not scanned again.
    EXPECT_TRUE(d.live.fetch(t / "a", false).subtrees.empty());
    // A recursive relisting replaces a whole subtree.
    t.write("a/b-moved/deeper/still/f", "");
    d.relist(t / "a/b-moved", true);
    EXPECT_EQ(live_fixture::view_of_live(d.live, t.path()), d.fresh());
}

// Past PATH_MAX whole-path calls fail with ENAMETOOLONG; the folders there
// are no less real: they are relisted, not taken for gone.
TEST(Live, FoldersBeyondPathMaxAreRelistedLikeAnyOther) {
    TempDir t;
    deep_tree::Chain chain(t.path());
    chain.write("old.txt", "1");
    Live live = Live::lazy(live_fixture::build(live_fixture::chain_listings(t.path())));
    auto fresh = [&] { return live_fixture::view_of_listings(live_fixture::chain_listings(t.path()), t.path()); };
    ASSERT_TRUE(fresh().contains(chain.deepest() + "/old.txt"));
    ASSERT_EQ(live_fixture::view_of_live(live, t.path()), fresh());

    auto folder = lstat(chain.deepest());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->kind, 1);
    auto file = lstat(chain.deepest() + "/old.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 1u);
    EXPECT_EQ(file->mask, index::name_mask("old.txt"));

    chain.write("new.txt", "22");
    chain.mkdir("sub");
    chain.write("sub-file", "333", 1);
    Fetched plain = live.fetch(chain.deepest(), false);
    ASSERT_TRUE(plain.listing);
    EXPECT_TRUE(plain.subtrees.contains(chain.deepest() + "/sub"));
    live.apply(std::move(plain));
    live.apply(live.fetch(chain.above(1), false));
    EXPECT_EQ(live_fixture::view_of_live(live, t.path()), fresh());

    // A recursive relisting from above the limit down past it.
    chain.write("again.txt", "4444");
    live.apply(live.fetch(chain.above(chain.levels() - 2), true));
    EXPECT_EQ(live_fixture::view_of_live(live, t.path()), fresh());

    // After lost records the deep folders are looked at too.
    const std::vector<std::string> since_1970 = live.changed_dirs(0);
    for (const std::string& f : {chain.deepest(), chain.above(1), chain.deepest() + "/sub"})
        EXPECT_TRUE(std::binary_search(since_1970.begin(), since_1970.end(), f)) << f.size();
}

TEST(Live, ExportBuildsTheSameIndexAsAFreshWalk) {
    DiskTree d;
    const TempDir& t = d.tmp;
    // The export of an untouched Live reproduces its index.
    auto same = live_fixture::build(d.live.to_listings());
    EXPECT_EQ(same.image(), d.live.index.image());

    t.write("a/x/y/z", "z");
    t.write("c/empty/e", "e");
    fsys::remove_all(t / "a/deep");
    fsys::rename(t / "b/three", t / "c/three");
    for (const char* folder : {"a", "a/x", "b", "c", "c/empty"})
        d.relist(t / folder);
    auto exported = live_fixture::build(live_fixture::without_folder_times(d.live.to_listings()));
    auto fresh = live_fixture::build(live_fixture::without_folder_times(live_fixture::chain_listings(t.path())));
    EXPECT_EQ(exported.entries(), fresh.entries());
    EXPECT_TRUE(exported.image() == fresh.image());
}

TEST(Live, ChangedDirsFindsRecentlyModifiedFolders) {
    DiskTree d;
    const TempDir& t = d.tmp;
    t.write("n/m/f");
    d.relist(t.path());
    d.live.kill_subtree(*d.live.index_entry(t / "c"));  // hidden folders are never returned
    std::vector<std::string> all = d.live.changed_dirs(0);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    std::vector<std::string> mine;
    for (const std::string& p : all)
        if (p.compare(0, t.path().size(), t.path()) == 0)
            mine.push_back(p);
    EXPECT_EQ(mine, (std::vector<std::string>{t.path(), t / "a", t / "a/deep", t / "b", t / "n", t / "n/m"}));
    EXPECT_EQ(all.front(), "/");
    // A time in the future finds nothing.
    EXPECT_TRUE(d.live.changed_dirs(0xFFFFFFF0u).empty());
}

}  // namespace
}  // namespace kestrin::live
