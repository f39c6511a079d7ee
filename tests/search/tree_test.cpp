// The disk-usage tree over a live index built without a disk: totals per
// child, the 200-child cut, folding by depth, and overlay children.
#include "search/tree.h"

#include <gtest/gtest.h>

#include "kestrin/index.h"
#include "kestrin/live.h"
#include "search/search.h"

namespace search {
namespace {

using kestrin::index::Item;

// A tree whose totals come from subtree_size, as the Disk Usage builder prepares them.
Tree prepared(const kestrin::live::Live& live, const std::string& folder) {
    Tree t;
    t.live = &live;
    auto entry = live.index_entry(folder);
    t.root = *live.index.folder_of(*entry);
    auto [first, end] = live.index.descendants(t.root);
    t.first = first;
    auto add = [&](std::uint32_t f) {
        auto s = subtree_size(live, live.index.path(live.index.folder_entry(f)));
        t.bytes.push_back(s ? s->first : 0);
        t.items.push_back(s ? s->second : 0);
    };
    add(t.root);
    for (std::uint32_t f = first; f < end; ++f)
        add(f);
    t.total = t.bytes[0];
    return t;
}

TEST(Tree, LargestFirstWithTotalsAndTheCut) {
    std::vector<Item> items = {{"/r", 1, 0, 0},         {"/r/big", 1, 0, 0},          {"/r/big/a", 0, 6000, 0},
                               {"/r/big/sub", 1, 0, 0}, {"/r/big/sub/b", 0, 3000, 0}, {"/r/big/sub/tiny", 0, 2, 0},
                               {"/r/empty", 0, 0, 0}};
    for (int i = 0; i < 500; ++i)
        items.push_back({"/r/many/f" + std::to_string(i), 0, static_cast<std::uint64_t>(10 + i), 0});
    auto live = kestrin::live::Live::lazy(kestrin::index::Index::build(kestrin::index::listings_of(items), 0, 0, "/"));
    Tree t = prepared(live, "/r");
    int nodes = 0;
    t.on_node = [&](const TreeNode&) { ++nodes; };

    TreeNode root;
    root.path = "/r";
    t.fill(root, t.root, 0);
    ASSERT_EQ(root.children.size(), 2u);  // the empty file is folded at depth 0 too
    EXPECT_EQ(root.folded_bytes, 0u);
    EXPECT_EQ(root.folded_items, 1u);
    const TreeNode& many = root.children[0];  // 500 files of 10..509 bytes: 129,750
    EXPECT_EQ(many.path, "/r/many");
    EXPECT_EQ(many.bytes, 129'750u);
    EXPECT_EQ(many.items, 500u);
    ASSERT_EQ(many.children.size(), kTreeChildren);
    EXPECT_EQ(many.children.front().bytes, 509u);
    EXPECT_EQ(many.folded_items, 300u);
    const TreeNode& big = root.children[1];
    EXPECT_EQ(big.bytes, 9002u);
    EXPECT_EQ(big.items, 4u);
    ASSERT_EQ(big.children.size(), 2u);
    EXPECT_EQ(big.children[0].name, "a");
    EXPECT_EQ(big.children[1].name, "sub");
    // Depth 2: children below a thousandth of the root's 138,752 bytes fold.
    const TreeNode& sub = big.children[1];
    ASSERT_EQ(sub.children.size(), 1u);
    EXPECT_EQ(sub.children[0].name, "b");
    EXPECT_EQ(sub.folded_bytes, 2u);
    EXPECT_EQ(sub.folded_items, 1u);
    EXPECT_EQ(nodes, 2 + 200 + 2 + 1);
}

TEST(Tree, OverlayChildrenAfterTheIndex) {
    std::vector<Item> items = {{"/r", 1, 0, 0}, {"/r/old.txt", 0, 5, 0}};
    auto live = kestrin::live::Live::lazy(kestrin::index::Index::build(kestrin::index::listings_of(items), 0, 0, "/"));
    kestrin::live::OEnt folder, file;
    folder.kind = 1;
    file.size = 40;
    live.put("/r/newdir", folder);
    live.put("/r/newdir/x.bin", file);
    live.put("/r/newdir/y.bin", file);
    live.put("/r/loose.txt", file);
    Tree t = prepared(live, "/r");
    TreeNode root;
    root.path = "/r";
    t.fill(root, t.root, 0);
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].name, "newdir");
    EXPECT_TRUE(root.children[0].is_dir);
    EXPECT_EQ(root.children[0].bytes, 80u);
    EXPECT_EQ(root.children[0].items, 2u);
    EXPECT_EQ(root.children[1].name, "loose.txt");
    EXPECT_EQ(root.children[2].name, "old.txt");
}

}  // namespace
}  // namespace search
