#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kestrin/content/docs.h"

namespace kestrin::content {
namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

Docs docs_of_sizes(const std::vector<uint64_t>& sizes) {
    Docs docs;
    for (size_t i = 0; i < sizes.size(); ++i)
        docs.push("/d/" + std::to_string(i), sizes[i], 0);
    return docs;
}

TEST(ContentDocs, BatchesCloseOnceSizesReach64MiB) {
    const uint64_t mib = uint64_t{1} << 20;
    struct Case {
        const char* name;
        std::vector<uint64_t> sizes;
        Ranges want;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one huge file", {uint64_t{5} << 30}, {{0, 1}}},
        {"one empty file", {0}, {{0, 1}}},
        {"eight of 10 MiB", std::vector<uint64_t>(8, 10 * mib), {{0, 7}, {7, 8}}},
        {"one byte short of the limit keeps going", {kBatchBytes - 1, 1, 5}, {{0, 2}, {2, 3}}},
        {"exactly the limit closes", {kBatchBytes, 1, 1}, {{0, 1}, {1, 3}}},
        {"limit reached by the last record", {kBatchBytes / 2, kBatchBytes / 2}, {{0, 2}}},
        {"every record alone", {kBatchBytes, kBatchBytes, kBatchBytes}, {{0, 1}, {1, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(docs_of_sizes(c.sizes).batches(), c.want);
    }
}

TEST(ContentDocs, SortKeepsFirstOfEqualPathsAndFindsByBytes) {
    Docs docs;
    docs.push("/b", 1, 10);
    docs.push("/a/x", 2, 20);
    docs.push("/a", 3, 30);
    docs.push("/b", 4, 40);         // duplicate: the first pushed stays
    docs.push("/\xc3\xa9", 5, 50);  // a byte above 0x7f sorts after ASCII
    docs.push("/a-", 6, 60);
    docs.sort();

    std::vector<std::string> paths;
    for (size_t i = 0; i < docs.size(); ++i)
        paths.emplace_back(docs.path(i));
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/a-", "/a/x", "/b", "/\xc3\xa9"}));
    EXPECT_EQ(docs.recs[3].size, 1u);
    EXPECT_EQ(docs.recs[3].mtime, 10u);

    EXPECT_EQ(docs.find("/a/x"), std::make_pair(true, size_t{2}));
    EXPECT_EQ(docs.find("/"), std::make_pair(false, size_t{0}));
    EXPECT_EQ(docs.find("/a/"), std::make_pair(false, size_t{2}));
    EXPECT_EQ(docs.find("/c"), std::make_pair(false, size_t{4}));
    EXPECT_EQ(docs.find("/\xff"), std::make_pair(false, size_t{5}));
}

TEST(ContentDocs, PathStoreIsMappedFromOneMiB) {
    EXPECT_FALSE(Docs::with_capacity(kMappedPathBytes - 1).paths.mapped());
    EXPECT_FALSE(Docs().paths.mapped());

    Docs docs = Docs::with_capacity(kMappedPathBytes);
    ASSERT_TRUE(docs.paths.mapped());
    const std::string a(kMappedPathBytes - 10, 'a');
    docs.push(a, 1, 1);
    docs.push("/0123456789", 2, 2);  // one byte more than the mapping holds: moves to the heap
    EXPECT_FALSE(docs.paths.mapped());
    EXPECT_EQ(docs.path(0), a);
    EXPECT_EQ(docs.path(1), "/0123456789");

    Docs moved = std::move(docs);
    EXPECT_EQ(moved.path(1), "/0123456789");
}

TEST(ContentDocs, MappedStoreSurvivesMoves) {
    Docs docs = Docs::with_capacity(kMappedPathBytes);
    docs.push("/x/y", 7, 8);
    Docs moved = std::move(docs);
    ASSERT_TRUE(moved.paths.mapped());
    EXPECT_EQ(moved.path(0), "/x/y");
    Docs again;
    again = std::move(moved);
    EXPECT_EQ(again.path(0), "/x/y");
    EXPECT_EQ(again.recs[0].size, 7u);
}

}  // namespace
}  // namespace kestrin::content
