#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content_build_fixture.h"
#include "kestrin/content/build.h"
#include "kestrin/content/docs.h"
#include "kestrin/content/keys.h"
#include "kestrin/content/segment.h"
#include "kestrin/fs.h"
#include "support/temp_dir.h"

namespace {

using kestrin::content::build_segment;
using kestrin::content::chunk_ranges;
using kestrin::content::content_hash;
using kestrin::content::Dedup;
using kestrin::content::Docs;
using kestrin::content::Gids;
using kestrin::content::Held;
using kestrin::content::kNone;
using kestrin::content::Segment;
using kestrin::content::symbol_key;
using testing_support::TempDir;

constexpr uint64_t kMiB = 1 << 20;

// A corpus folder and a content folder in one temporary folder; documents are
// listed with the sizes they have when listed.
struct Corpus {
    TempDir dir;
    std::string content = dir.mkdir("content");
    std::map<uint64_t, std::string> bodies;  // content hash -> body, for every body written

    std::string write(const std::string& rel, const std::string& body) {
        bodies[content_hash(body)] = body;
        return dir.write("corpus/" + rel, body);
    }
    std::string path(const std::string& rel) const { return dir / ("corpus/" + rel); }
};

void list(Docs& docs, const std::string& path, uint32_t mtime = 1700000000) {
    struct stat st {};
    uint64_t size = ::lstat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    docs.push(path, size, mtime);
}

std::string repeat(std::string_view line, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i)
        s += line;
    return s;
}

TEST(ContentBuildChunks, ChunksCloseAt256DocumentsOr4MiB) {
    struct Case {
        const char* name;
        std::vector<uint64_t> sizes;
        std::vector<std::pair<size_t, size_t>> want;
    };
    std::vector<Case> cases = {
        {"none", {}, {}},
        {"300 small", std::vector<uint64_t>(300, 5), {{0, 256}, {256, 300}}},
        {"3 MiB each", std::vector<uint64_t>(5, 3 * kMiB), {{0, 2}, {2, 4}, {4, 5}}},
        {"one huge", {64 * kMiB}, {{0, 1}}},
        {"exactly 4 MiB closes", {4 * kMiB, 1, 1}, {{0, 1}, {1, 3}}},
        {"just under 4 MiB stays open", {4 * kMiB - 1, 1, 1}, {{0, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chunk_ranges(c.sizes), c.want);
    }
}

TEST(ContentBuildOpen, RefusesSymbolicLinksInAnyComponent) {
    TempDir dir;
    dir.write("real/file.txt", "x");
    std::filesystem::create_symlink(dir / "real/file.txt", dir / "real/link.txt");
    std::filesystem::create_symlink(dir / "real", dir / "via");
    std::filesystem::create_symlink("real", dir / "rel");
    struct Case {
        std::string rel;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"real/file.txt", true}, {"real/./file.txt", true},   {"real/link.txt", false},  {"via/file.txt", false},
        {"rel/file.txt", false}, {"real/missing.txt", false}, {"real/file.txt/", false},
    };
    for (bool walk : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.rel + (walk ? " (walk)" : ""));
            kestrin::fs::Fd fd = kestrin::content::open_no_follow(dir / c.rel, walk);
            EXPECT_EQ(fd.valid(), c.opens);
        }
    }
    EXPECT_FALSE(kestrin::content::open_no_follow("").valid());
}

TEST(ContentBuildGids, FreeRangesFirstThenNext) {
    Gids gids;
    gids.free = {{3, 5}, {9, 10}};
    gids.next = 20;
    std::vector<uint32_t> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(*gids.take());
    EXPECT_EQ(got, (std::vector<uint32_t>{3, 4, 9, 20, 21}));
    EXPECT_TRUE(gids.free.empty());

    Gids full;
    full.next = kNone;
    EXPECT_FALSE(full.take().has_value());
}

// One batch over every kind of document the build must tell apart, checked
// through the segment reader against a naive reference of the written bodies.
TEST(ContentBuild, IndexesTextBodiesAndSkipsTheRest) {
    Corpus corpus;
    const std::string shared = repeat("shared body line of the duplicates\n", 9);  // 315 bytes
    corpus.write("a.txt", "Hello World\nfn main() {}\n");
    corpus.write("b.txt", shared);
    corpus.write("c.txt", shared);
    corpus.dir.write("corpus/bin.dat", std::string("ab\0cd", 5));
    corpus.write("empty.txt", "");
    corpus.write("two.txt", "ab");
    corpus.write("one.txt", "q");
    corpus.write("hello.txt", "HELLO");
    corpus.write("real/inner.txt", "inside a real folder\n");
    corpus.write(".dot/notes.log", "a hidden log line\n");
    corpus.write("changed.txt", "stale prose\n");
    corpus.dir.write("corpus/gone.txt", "about to vanish\n");
    std::filesystem::create_symlink(corpus.path("a.txt"), corpus.path("link.txt"));
    std::filesystem::create_symlink(corpus.path("real"), corpus.path("via"));
    ASSERT_EQ(::mkfifo(corpus.path("pipe").c_str(), 0600), 0);

    Docs docs;
    for (const char* rel :
         {"a.txt", "b.txt", "c.txt", "bin.dat", "empty.txt", "two.txt", "one.txt", "hello.txt", "real/inner.txt",
          ".dot/notes.log", "changed.txt", "gone.txt", "link.txt", "via/inner.txt", "pipe"}) {
        list(docs, corpus.path(rel));
    }
    docs.sort();
    // Between listing and reading: one file is rewritten, one removed.
    const uint64_t listed_changed_size = docs.recs[docs.find(corpus.path("changed.txt")).second].size;
    corpus.write("changed.txt", "rewritten with new words\n");
    std::filesystem::remove(corpus.path("gone.txt"));

    std::optional<Segment> seg = build_segment(corpus.content, 7, docs, 0, docs.size());
    ASSERT_TRUE(seg.has_value());
    EXPECT_TRUE(std::filesystem::exists(corpus.content + "/seg-000007.ksc"));
    ASSERT_EQ(seg->docs(), docs.size());

    const std::set<std::string> without_content = {"bin.dat", "gone.txt", "link.txt", "via/inner.txt", "pipe"};
    std::map<std::string, uint32_t> gid_of;
    for (uint32_t d = 0; d < seg->docs(); ++d) {
        std::string path = seg->path(d);
        ASSERT_EQ(path, docs.path(d));
        std::string rel = path.substr(corpus.path("").size());
        SCOPED_TRACE(rel);
        EXPECT_EQ(seg->size(d), docs.recs[d].size);
        EXPECT_EQ(seg->mtime(d), docs.recs[d].mtime);
        if (without_content.count(rel)) {
            EXPECT_EQ(seg->gid(d), kNone);
            EXPECT_EQ(seg->rank(d), -128);
        } else {
            EXPECT_NE(seg->gid(d), kNone);
            EXPECT_EQ(seg->rank(d), rel == ".dot/notes.log" ? -3 : 0);
        }
        gid_of[rel] = seg->gid(d);
    }
    EXPECT_EQ(seg->size(static_cast<uint32_t>(docs.find(corpus.path("changed.txt")).second)), listed_changed_size);

    // a, the shared body, empty, two, one, hello, inner, notes, the rewritten body.
    ASSERT_EQ(seg->contents(), 9u);
    EXPECT_EQ(gid_of["b.txt"], gid_of["c.txt"]);
    std::set<uint32_t> distinct;
    for (uint32_t c = 0; c < seg->contents(); ++c) {
        EXPECT_TRUE(distinct.insert(seg->content_gid(c)).second);
        EXPECT_EQ(seg->gid(seg->first_doc(c)), seg->content_gid(c));
        if (seg->content_hash(c) == content_hash(shared)) {
            EXPECT_EQ(seg->path(seg->first_doc(c)), corpus.path("b.txt"));
        }
        if (seg->content_hash(c) == content_hash(std::string_view())) {
            EXPECT_TRUE(seg->bloom(c).empty());
        }
    }

    EXPECT_EQ(content_test::trigram_table(*seg), content_test::expected_table(*seg, corpus.bodies));
    content_test::expect_blooms(*seg, corpus.bodies);
    // Five bytes give one five-byte hash (0x412488 for "hello", folded): one word, bits 16 and 33.
    std::optional<uint32_t> hello = seg->find_hash(content_hash(std::string_view("HELLO")));
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(std::vector<uint64_t>(seg->bloom(*hello).begin(), seg->bloom(*hello).end()),
              std::vector<uint64_t>{(uint64_t{1} << 16) | (uint64_t{1} << 33)});
    struct Probe {
        const char* text;
        std::set<std::string> want;
    };
    for (const Probe& p : std::vector<Probe>{
             {"hel", {"a.txt", "hello.txt"}},
             {"llo", {"a.txt", "hello.txt"}},
             {"new", {"changed.txt"}},
             {"sta", {}},
             {"dup", {"b.txt", "c.txt"}},
             {"rea", {"real/inner.txt"}},
             {"vani", {}},
         }) {
        SCOPED_TRACE(p.text);
        std::set<std::string> want;
        for (const std::string& rel : p.want)
            want.insert(corpus.path(rel));
        uint32_t key = kestrin::content::trigram_key(p.text[0], p.text[1], p.text[2]);
        EXPECT_EQ(content_test::docs_listed(*seg, key), want);
    }
    EXPECT_EQ(content_test::docs_listed(*seg, kestrin::content::tail_key('a', 'b')),
              std::set<std::string>{corpus.path("two.txt")});
    EXPECT_EQ(content_test::docs_listed(*seg, symbol_key("main")), std::set<std::string>{corpus.path("a.txt")});
}

TEST(ContentBuild, SymbolKeysOfDefinitions) {
    struct Case {
        const char* text;
        std::vector<const char*> found;
        std::vector<const char*> absent;
    };
    std::vector<Case> cases = {
        {"fn main() {}", {"main"}, {"fn"}},  {"struct *Foo;", {"Foo"}, {"struct"}},
        {"let mut x = 1;", {"x"}, {"mut"}},  {"xfn foo", {}, {"foo"}},
        {"class Vec<T> {}", {"Vec"}, {"T"}}, {"template typedef<int> &ref;", {"ref"}, {"int"}},
        {"def a\ndef b\n", {"a", "b"}, {}},  {"const fn inner", {"fn", "inner"}, {}},
    };
    Corpus corpus;
    Docs docs;
    for (size_t i = 0; i < cases.size(); ++i) {
        list(docs, corpus.write("s" + std::to_string(i) + ".rs", cases[i].text));
    }
    docs.sort();
    std::optional<Segment> seg = build_segment(corpus.content, 1, docs, 0, docs.size());
    ASSERT_TRUE(seg.has_value());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        std::string path = corpus.path("s" + std::to_string(i) + ".rs");
        for (const char* id : cases[i].found)
            EXPECT_EQ(content_test::docs_listed(*seg, symbol_key(id)).count(path), 1u) << id;
        for (const char* id : cases[i].absent)
            EXPECT_EQ(content_test::docs_listed(*seg, symbol_key(id)).count(path), 0u) << id;
    }
}

// Bodies of 256 bytes or more are written once per store: later batches of the
// same Docs and builds that hold the segment refer to the existing gid.
TEST(ContentBuild, DeduplicatesLargeBodiesAcrossBatchesAndHeldSegments) {
    Corpus corpus;
    const std::string large = repeat("a line long enough to make the body large\n", 8);  // 336 bytes
    const std::string small = "small body\n";
    Docs docs;
    for (const char* rel : {"a/large.txt", "a/small.txt", "b/large.txt", "b/small.txt"}) {
        list(docs, corpus.write(rel, std::string_view(rel).ends_with("large.txt") ? large : small));
    }
    docs.sort();
    std::optional<Segment> first = build_segment(corpus.content, 1, docs, 0, 2);
    std::optional<Segment> second = build_segment(corpus.content, 2, docs, 2, 4);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->contents(), 2u);
    ASSERT_EQ(second->contents(), 1u);  // the small body only
    EXPECT_EQ(second->gid(0), first->gid(0));
    EXPECT_NE(second->gid(1), first->gid(1));
    EXPECT_EQ(second->content_hash(0), content_hash(small));
    EXPECT_EQ(second->content_gid(0), second->gid(1));
    {
        std::lock_guard lock(docs.dedup.value()->known_mutex);
        EXPECT_EQ(docs.dedup.value()->known.size(), 1u);  // small bodies are not remembered
    }

    // A later synchronisation: the store hands its segments in as held ones.
    auto held = std::make_shared<const Segment>(std::move(*first));
    auto dedup = std::make_shared<Dedup>();
    dedup->held.push_back(Held::of(held));
    dedup->gids.free = {{100, 101}};
    dedup->gids.next = 200;
    Docs later;
    later.dedup.set(dedup);
    list(later, corpus.write("c/large.txt", large));
    list(later, corpus.write("c/new.txt", "a brand new body\n"));
    list(later, corpus.write("c/newer.txt", "another new body\n"));
    later.sort();
    std::optional<Segment> third = build_segment(corpus.content, 3, later, 0, later.size());
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->gid(0), held->gid(0));
    EXPECT_EQ(third->contents(), 2u);
    EXPECT_EQ(third->gid(1), 100u);  // the free range first
    EXPECT_EQ(third->gid(2), 200u);  // then next
    EXPECT_EQ(dedup->gids.next, 201u);
}

TEST(ContentBuild, SizeLimitEmptyRangeAndAllSkipped) {
    Corpus corpus;
    const std::string line = repeat("x", 99) + "\n";
    const std::string limit = repeat(line, 10 * kMiB / 100) + repeat("y", 10 * kMiB % 100);
    ASSERT_EQ(limit.size(), 10 * kMiB);
    Docs docs;
    list(docs, corpus.write("at-limit.txt", limit));
    list(docs, corpus.dir.write("corpus/over-limit.txt", limit + "z"));
    list(docs, corpus.dir.write("corpus/zero.bin", std::string(10, '\0')));
    docs.sort();

    EXPECT_FALSE(build_segment(corpus.content, 1, docs, 1, 1).has_value());
    EXPECT_FALSE(std::filesystem::exists(corpus.content + "/seg-000001.ksc"));

    std::optional<Segment> seg = build_segment(corpus.content, 2, docs, 0, docs.size());
    ASSERT_TRUE(seg.has_value());
    EXPECT_EQ(seg->contents(), 1u);
    EXPECT_NE(seg->gid(0), kNone);  // at-limit.txt
    EXPECT_EQ(seg->gid(1), kNone);  // over-limit.txt
    EXPECT_EQ(seg->gid(2), kNone);  // zero.bin

    std::optional<Segment> skipped = build_segment(corpus.content, 3, docs, 1, 3);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->docs(), 2u);
    EXPECT_EQ(skipped->contents(), 0u);
    EXPECT_EQ(skipped->keys(), 0u);
}

}  // namespace
