#include <gtest/gtest.h>

#include <string>

#include "kestrin/content/search.h"

namespace kestrin::content {
namespace {

TEST(ContentSearch, DocRank) {
    const struct {
        const char* path;
        int rank;
    } cases[] = {
        {"/a/b.txt", 0},          {"/a/.cache/x", -2},   {"/a/.env", -2},   {"/a/app.log", -1},
        {"/a/.git/index.lock", -3}, {"/a/x.jsonl", -1},  {"/a/x.json", 0},  {"/a/.log", -3},
        {"/a/b/", 0},             {"/.a/b/", -2},        {"/a//b.sum", -1}, {"rel.ndjson", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(doc_rank(c.path), c.rank);
    }
}

TEST(ContentSearch, ByteClasses) {
    const struct {
        char byte;
        int cls;
    } cases[] = {{' ', 3}, {'e', 3}, {'t', 3}, {'\t', 2}, {'\n', 2}, {'u', 2}, {'7', 1}, {'"', 1},
                 {'_', 1}, {'y', 1}, {'z', 0}, {'E', 0}, {'#', 0}, {'\x80', 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.byte));
        EXPECT_EQ(byte_class(static_cast<uint8_t>(c.byte)), c.cls);
    }
}

}  // namespace
}  // namespace kestrin::content
