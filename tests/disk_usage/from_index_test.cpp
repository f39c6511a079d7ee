// The usage tree read from a live index: totals over the subtree, overlay
// records, hidden entries, and the cases where the caller must walk.
#include "disk_usage/from_index.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "kestrin/index.h"
#include "kestrin/live.h"
#include "support/temp_dir.h"
#include "usage/usage.h"

namespace disk_usage {
namespace {

using kestrin::index::Item;

void expect_balanced(const usage::Node& n) {
    if (!n.is_folder)
        return;
    std::uint64_t bytes = n.folded_bytes, items = n.folded_items;
    for (const auto& c : n.children) {
        bytes += c.bytes;
        items += c.items + 1;
        expect_balanced(c);
    }
    EXPECT_EQ(bytes, n.bytes) << n.path;
    EXPECT_EQ(items, n.items) << n.path;
}

kestrin::live::Live fixture() {
    std::vector<Item> items = {{"/r", 1, 0, 0},
                               {"/r/a", 1, 0, 0},
                               {"/r/a/one", 0, 6000, 0},
                               {"/r/a/deep", 1, 0, 0},
                               {"/r/a/deep/two", 0, 3000, 0},
                               {"/r/b.txt", 0, 1000, 0},
                               {"/r/gone.txt", 0, 500, 0},
                               {"/other", 1, 0, 0},
                               {"/other/x", 0, 7, 0}};
    return kestrin::live::Live::lazy(kestrin::index::Index::build(kestrin::index::listings_of(items), 0, 0, "/"));
}

TEST(FromIndex, TotalsWithOverlayAndHidden) {
    auto live = fixture();
    live.remove_path("/r/gone.txt");
    kestrin::live::OEnt folder, file;
    folder.kind = 1;
    file.size = 400;
    live.put("/r/a/deep/new", folder);
    live.put("/r/a/deep/new/n.bin", file);
    live.put("/r/c.bin", file);

    auto tree = from_live(live, "/r");
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->is_folder);
    EXPECT_EQ(tree->bytes, 6000u + 3000 + 1000 + 400 + 400);
    // a, one, deep, two, new, n.bin, b.txt, c.bin
    EXPECT_EQ(tree->items, 8u);
    ASSERT_FALSE(tree->children.empty());
    const usage::Node& a = tree->children[0];
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.bytes, 9400u);
    EXPECT_EQ(a.items, 5u);
    expect_balanced(*tree);
}

TEST(FromIndex, GivesNothingWhereTheWalkMustAnswer) {
    auto live = fixture();
    EXPECT_FALSE(from_live(live, "/r/nowhere"));
    EXPECT_FALSE(from_live(live, "/r/b.txt")) << "a file is no folder";
    live.remove_path("/r/a");
    EXPECT_FALSE(from_live(live, "/r/a")) << "superseded by the overlay";
    EXPECT_TRUE(from_live(live, "/other"));
}

// Large files are measured again: a sparse file counts its blocks and a file
// deleted since the index was built counts nothing, whatever size was listed.
TEST(FromIndex, LargeFilesCountWhatTheyTakeNow) {
    testing_support::TempDir dir;
    const std::string sparse = dir.write("sparse.img");
    ASSERT_EQ(::truncate(sparse.c_str(), 1'000'000'000), 0);
    const std::string root = dir.path();
    std::vector<Item> items = {{root, 1, 0, 0},
                               {sparse, 0, 1'000'000'000, 0},
                               {root + "/deleted.img", 0, 2'000'000'000, 0},
                               {root + "/small.txt", 0, 100, 0}};
    auto live = kestrin::live::Live::lazy(kestrin::index::Index::build(kestrin::index::listings_of(items), 0, 0, "/"));
    kestrin::live::OEnt added;
    added.size = 3'000'000'000;
    live.put(root + "/added-then-deleted.img", added);

    auto tree = from_live(live, root);
    ASSERT_TRUE(tree);
    EXPECT_LT(tree->bytes, usage::kLargeFile) << "only the small file and the sparse file's few blocks count";
    EXPECT_GE(tree->bytes, 100u);
    expect_balanced(*tree);
}

}  // namespace
}  // namespace disk_usage
