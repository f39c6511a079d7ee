// Dirty files: which wanted files differ from the segments, the per-folder cap,
// clearing, and listing through a name query.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kestrin/content/dirty.h"
#include "kestrin/content/docs.h"
#include "kestrin/content/scope.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"
#include "kestrin/query/query.h"
#include "tests/support/temp_dir.h"

namespace kestrin::content {
namespace {

using testing_support::TempDir;

struct File {
    std::string path;
    uint64_t size = 3;
    uint32_t mtime = 100;
};

Wanted want(std::string folder, bool recursive, const std::vector<File>& files) {
    Wanted w;
    w.folder = std::move(folder);
    w.recursive = recursive;
    for (const File& f : files)
        w.docs.push(f.path, f.size, f.mtime);
    w.docs.sort();
    return w;
}

std::vector<Wanted> one(Wanted w) {
    std::vector<Wanted> v;
    v.push_back(std::move(w));
    return v;
}

class DirtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = Content::open(dir / "content");
        std::vector<DocMeta> docs;
        for (const File& f : {a, b, c})
            docs.push_back({f.path, f.size, f.mtime, kNone, -128});
        auto seg = write_segment(store.dir, store.next_id++, std::move(docs), {}, {});
        ASSERT_TRUE(seg.has_value());
        store.push(std::move(*seg));
    }

    std::vector<std::string> all() const { return dirty.files(query::Query{}); }

    TempDir dir;
    Content store;
    Dirty dirty;
    const File a{"/w/a.txt"}, b{"/w/b.txt"}, c{"/w/sub/c.txt"};
};

TEST_F(DirtyTest, MarksFilesTheSegmentsDoNotHoldInTheirState) {
    const File edited{"/w/b.txt", 3, 300}, added{"/w/new.md", 9, 200}, resized{"/w/sub/c.txt", 4, 100};
    dirty.mark(store, one(want("/w", false, {a, edited, added})));
    EXPECT_EQ(all(), (std::vector<std::string>{"/w/b.txt", "/w/new.md"}));  // newest first

    // A folder without indexed documents: everything is dirty. Not recursive
    // ignores /w/sub, recursive compares it.
    dirty.mark(store, one(want("/x", false, {{"/x/n.txt", 1, 50}})));
    dirty.mark(store, one(want("/w", true, {a, b, resized})));
    EXPECT_EQ(all(), (std::vector<std::string>{"/w/b.txt", "/w/new.md", "/w/sub/c.txt", "/x/n.txt"}));
    EXPECT_EQ(dirty.size(), 3u);

    auto md = query::Query::parse("ext:md", "/home/ann");
    ASSERT_TRUE(md.ok());
    EXPECT_EQ(dirty.files(*md), std::vector<std::string>{"/w/new.md"});

    // Marking again once the folder matches the segments removes its key; a
    // deleted file is simply no longer wanted.
    dirty.mark(store, one(want("/w", false, {a, b})));
    EXPECT_EQ(all(), (std::vector<std::string>{"/w/sub/c.txt", "/x/n.txt"}));
    dirty.clear({{"/x", false}, {"/nowhere", true}});
    EXPECT_EQ(all(), std::vector<std::string>{"/w/sub/c.txt"});
    dirty.clear({{"/w", true}});
    EXPECT_TRUE(all().empty());
    EXPECT_EQ(dirty.size(), 0u);
}

TEST_F(DirtyTest, ListsAPathUnderTwoKeysOnceAndOrdersEqualTimesByPathDescending) {
    const File x{"/w/x.txt", 1, 500}, y{"/w/y.txt", 1, 500}, old{"/w/sub/old.txt", 1, 10};
    dirty.mark(store, one(want("/w", false, {a, b, x, y})));
    dirty.mark(store, one(want("/w", true, {a, b, c, x, y, old})));
    EXPECT_EQ(all(), (std::vector<std::string>{"/w/y.txt", "/w/x.txt", "/w/sub/old.txt"}));
}

TEST_F(DirtyTest, KeepsTheFirstFilesOfAFolderUpToTheCap) {
    std::vector<File> many;
    char name[32];
    for (int i = 0; i < 5000; ++i) {
        std::snprintf(name, sizeof name, "/big/f%05d.txt", i);
        many.push_back({name, 1, static_cast<uint32_t>(1000 + i)});
    }
    dirty.mark(store, one(want("/big", false, many)));
    const auto files = all();
    ASSERT_EQ(files.size(), kDirtyCap);
    EXPECT_EQ(files.front(), "/big/f04095.txt");  // the newest of the first 4096 in path order
    EXPECT_EQ(files.back(), "/big/f00000.txt");
}

}  // namespace
}  // namespace kestrin::content
