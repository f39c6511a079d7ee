#include "tools/gen_tree/gen_tree.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kw = kestrin::walk;

namespace {

struct Seen {
    uint8_t flags;
    uint64_t size;
    uint32_t mtime;
    bool operator==(const Seen&) const = default;
};

// Relative path -> what the listings say, following `dir` from the root listing.
std::map<std::string, Seen> by_path(const std::vector<kw::Listing>& listings) {
    std::map<uint32_t, const kw::Listing*> by_id;
    for (const auto& l : listings) by_id[l.dir] = &l;
    std::map<std::string, Seen> out;
    std::vector<std::pair<std::string, uint32_t>> pending{{"", 0}};
    while (!pending.empty()) {
        auto [prefix, id] = pending.back();
        pending.pop_back();
        const kw::Listing* l = by_id.at(id);
        for (const auto& e : l->entries) {
            std::string p = prefix + std::string(l->name(e));
            out[p] = Seen{e.flags, e.size, e.mtime};
            if (e.dir != kw::kNoDir) pending.emplace_back(p + "/", e.dir);
        }
    }
    return out;
}

}  // namespace

TEST(GenTree, SameSeedSameTreeOtherSeedOtherTree) {
    auto a = gen_tree::generate({.files = 5000, .seed = 7});
    auto b = gen_tree::generate({.files = 5000, .seed = 7});
    auto c = gen_tree::generate({.files = 5000, .seed = 8});
    EXPECT_EQ(a.items, b.items);
    EXPECT_NE(a.items, c.items);
    EXPECT_EQ(a.files, 5000u);
    EXPECT_EQ(c.files, 5000u);
}

TEST(GenTree, ExactFileCountUniqueNamesAndTheNameMix) {
    for (uint64_t n : {0ull, 1ull, 37ull, 20000ull}) {
        SCOPED_TRACE(n);
        auto t = gen_tree::generate({.files = n, .seed = 3});
        uint64_t files = 0;
        std::set<std::pair<uint32_t, std::string>> names;
        for (size_t i = 1; i < t.items.size(); ++i) {
            files += !t.items[i].folder;
            EXPECT_TRUE(t.items[t.items[i].parent].folder);
            EXPECT_LT(t.items[i].parent, i);
            EXPECT_TRUE(names.emplace(t.items[i].parent, t.items[i].name).second) << t.items[i].name;
        }
        EXPECT_EQ(files, n);
    }
    auto t = gen_tree::generate({.files = 20000, .seed = 3});
    int hex = 0, uuid = 0, dot = 0, space = 0, huge = 0;
    size_t deepest = 0;
    for (size_t i = 1; i < t.items.size(); ++i) {
        const auto& it = t.items[i];
        if (it.folder) {
            std::string path = gen_tree::path_of(t, i);
            deepest = std::max<size_t>(deepest, std::count(path.begin(), path.end(), '/'));
            continue;
        }
        hex += it.name.size() >= 24 && it.name.find_first_not_of("0123456789abcdef") >= 24;
        uuid += it.name.size() >= 36 && it.name[8] == '-' && it.name[13] == '-' && it.name[23] == '-';
        dot += it.name[0] == '.';
        space += it.name.find(' ') != std::string::npos;
        huge += it.size > (1ull << 31);
    }
    EXPECT_GT(hex, 0);
    EXPECT_GT(uuid, 0);
    EXPECT_GT(dot, 0);
    EXPECT_GT(space, 0);
    EXPECT_GT(huge, 0);
    EXPECT_GT(deepest, 20u);
}

TEST(GenTree, WrittenTreeWalksToTheInMemoryListings) {
    testing_support::TempDir tmp;
    auto t = gen_tree::generate({.files = 3000, .seed = 11});
    ASSERT_TRUE(gen_tree::write_tree(t, tmp / "tree").ok());
    auto want = by_path(gen_tree::to_listings(t));
    EXPECT_EQ(want.size(), t.items.size() - 1);
    EXPECT_EQ(by_path(kw::scan_with(tmp / "tree", 4, false)), want);
    auto again = gen_tree::write_tree(t, tmp / "tree");
    EXPECT_FALSE(again.ok());  // refuses a folder that isn't empty
}
