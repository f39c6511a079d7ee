#include "kestrin/content/segment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "kestrin/content/keys.h"
#include "kestrin/fs.h"
#include "support/temp_dir.h"

namespace kestrin::content {
namespace {

using testing_support::TempDir;

// What a test hands to the writer, kept so the test can check what comes back.
struct Model {
    std::vector<DocMeta> docs;
    std::vector<std::vector<uint64_t>> blooms;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> gids;
    std::vector<uint32_t> firsts;
    std::map<uint32_t, std::vector<uint32_t>> lists;  // key -> content numbers

    uint32_t universe() const { return static_cast<uint32_t>(hashes.size()); }

    std::vector<ContentMeta> contents() const {
        std::vector<ContentMeta> out;
        for (size_t c = 0; c < hashes.size(); ++c) out.push_back({blooms[c], hashes[c], gids[c], firsts[c]});
        return out;
    }

    // Postings in the builder's partitions: one per leading key byte in use, symbols last,
    // with an empty partition in between.
    std::vector<Postings> postings() const {
        std::vector<Postings> out(1);
        uint32_t part = 0;
        for (const auto& [key, values] : lists) {
            const uint32_t p = key >= kTrigramEnd ? 256 : key >> 16;
            if (p != part) {
                out.emplace_back();
                out.emplace_back();
                part = p;
            }
            EXPECT_TRUE(out.back().push(universe(), key, values));
        }
        return out;
    }

    std::optional<Segment> write(const std::string& folder, uint64_t id) const {
        return write_segment(folder, id, docs, contents(), postings());
    }
};

// Documents and contents from file bodies, keyed like the builder keys them.
Model model_of_bodies(const std::vector<std::pair<std::string, std::string>>& files, uint32_t first_gid) {
    Model m;
    std::map<uint64_t, uint32_t> seen;
    for (const auto& [path, body] : files) {
        const uint64_t h = content_hash(std::string_view(body));
        auto [it, fresh] = seen.emplace(h, static_cast<uint32_t>(m.hashes.size()));
        const uint32_t c = it->second;
        if (fresh) {
            m.hashes.push_back(h);
            m.gids.push_back(first_gid + c);
            m.firsts.push_back(static_cast<uint32_t>(m.docs.size()));
            const std::vector<uint32_t> trigrams = trigrams_small(body);
            std::set<uint32_t> keys(trigrams.begin(), trigrams.end());
            if (body.size() >= 2) keys.insert(tail_key(body[body.size() - 2], body.back()));
            for (size_t at = body.find("fn "); at != std::string::npos; at = body.find("fn ", at + 1)) {
                const size_t end = body.find_first_of(" (", at + 3);
                keys.insert(symbol_key(body.substr(at + 3, end - at - 3)));
            }
            for (uint32_t k : keys) m.lists[k].push_back(c);
            std::vector<uint32_t> fives = five_hashes(body);
            std::sort(fives.begin(), fives.end());
            fives.erase(std::unique(fives.begin(), fives.end()), fives.end());
            m.blooms.emplace_back(bloom_words_for(fives.size()));
            for (uint32_t x : fives) bloom_add(m.blooms.back(), x);
        }
        m.docs.push_back({path, body.size(), 1700000000u + static_cast<uint32_t>(m.docs.size() % 5), m.gids[c],
                          static_cast<int8_t>(path.find("/.") != std::string::npos ? -2 : 0)});
    }
    return m;
}

// A random model: paths sharing folders (some of 128 bytes and more), documents without
// content, and lists of all three forms.
Model random_model(std::mt19937& rng, uint32_t docs, uint32_t contents) {
    Model m;
    const std::string parts[] = {"src", "lib", "docs", "a", "b", ".git", std::string(130, 'x'), "zeta", "é"};
    auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
    for (uint32_t d = 0; d < docs; ++d) {
        std::string path = "/home/u";
        for (uint32_t k = 0, depth = 1 + pick(4); k < depth; ++k) path += "/" + parts[pick(9)];
        path += "/f" + std::to_string(pick(40));
        DocMeta doc{path, (uint64_t{pick(3)} << 32) + pick(100000), 1600000000u + pick(1000), kNone, -128};
        if (contents > 0 && pick(5) != 0) {
            doc.gid = 1000 + pick(contents);
            doc.rank = static_cast<int8_t>(-static_cast<int>(pick(4)));
        }
        m.docs.push_back(doc);
    }
    for (uint32_t c = 0; c < contents; ++c) {
        m.hashes.push_back((uint64_t{pick(1u << 20)} << 32) | pick(0xFFFFFFFF));
        m.gids.push_back(c < contents / 2 ? 1000 + c : 5000 + 2 * c);
        m.firsts.push_back(docs > 0 && pick(3) != 0 ? pick(docs) : kNone);
        m.blooms.emplace_back(pick(4));
        for (uint64_t& w : m.blooms.back()) w = (uint64_t{pick(0xFFFFFFFF)} << 32) | pick(0xFFFFFFFF);
    }
    if (contents == 0) return m;
    std::set<uint32_t> keys;
    while (keys.size() < 150) keys.insert(pick(3) == 0 ? (kSymbolBit | pick(0x7FFFFFFF)) : pick(0x300000));
    for (uint32_t key : keys) {
        const uint32_t sizes[] = {1, 2, 7, 60, 129, 200, contents / 2};
        std::set<uint32_t> vals;
        const uint32_t n = std::max(1u, std::min(contents, sizes[pick(7)]));
        while (vals.size() < n) vals.insert(pick(contents));
        m.lists[key].assign(vals.begin(), vals.end());
    }
    return m;
}

uint64_t file_size(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Checks every section of a loaded segment against the model it was written from.
void expect_matches(const Segment& s, const Model& m) {
    const uint32_t n = static_cast<uint32_t>(m.docs.size());
    ASSERT_EQ(s.docs(), n);
    ASSERT_EQ(s.contents(), m.universe());
    ASSERT_EQ(s.keys(), m.lists.size());
    const uint8_t* base = s.section(kKeyGroups).data() - kHeaderSize;
    for (int i = 0; i < kSectionCount; ++i) {
        EXPECT_EQ((s.section(static_cast<Section>(i)).data() - base) % 64, 0) << "section " << i + 1;
    }

    std::vector<uint32_t> idx(n);
    auto order = [&](auto less) {
        for (uint32_t i = 0; i < n; ++i) idx[i] = i;
        std::sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) { return less(a, b) || (!less(b, a) && a < b); });
        return idx;
    };
    const auto by_path = order([&](uint32_t a, uint32_t b) { return m.docs[a].path < m.docs[b].path; });
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(s.path_order(i), by_path[i]) << i;
    const auto by_rank = order([&](uint32_t a, uint32_t b) {
        return std::pair(-m.docs[a].rank, -int64_t{m.docs[a].mtime}) < std::pair(-m.docs[b].rank, -int64_t{m.docs[b].mtime});
    });
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(s.search_order(i), by_rank[i]) << i;
        ASSERT_EQ(s.search_gid(i), m.docs[by_rank[i]].gid);
    }
    const auto by_gid = order([&](uint32_t a, uint32_t b) { return m.docs[a].gid < m.docs[b].gid; });
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(s.gid_order(i), by_gid[i]) << i;
        ASSERT_EQ(s.sorted_gid(i), m.docs[by_gid[i]].gid);
    }

    PathCursor cursor;
    for (uint32_t d = 0; d < n; ++d) {
        SCOPED_TRACE(d);
        ASSERT_EQ(s.path(d), m.docs[d].path);
        ASSERT_EQ(cursor.path(s, d), std::optional<std::string_view>(m.docs[d].path)) << "sequential cursor";
        EXPECT_EQ(s.size(d), static_cast<uint32_t>(m.docs[d].size));
        EXPECT_EQ(s.mtime(d), m.docs[d].mtime);
        EXPECT_EQ(s.gid(d), m.docs[d].gid);
        EXPECT_EQ(s.rank(d), m.docs[d].rank);
    }
    EXPECT_TRUE(s.path(n).empty());
    if (n > 0) {
        EXPECT_EQ(s.first_path(), m.docs[by_path[0]].path);
        EXPECT_EQ(s.last_path(), m.docs[by_path[n - 1]].path);
    }

    for (uint32_t c = 0; c < m.universe(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(s.content_gid(c), m.gids[c]);
        EXPECT_EQ(s.first_doc(c), m.firsts[c]);
        EXPECT_EQ(s.content_hash(c), m.hashes[c]);
        const auto bloom = s.bloom(c);
        EXPECT_EQ(std::vector<uint64_t>(bloom.begin(), bloom.end()), m.blooms[c]);
        EXPECT_EQ(s.find_hash(m.hashes[c]), std::optional<uint32_t>(c));
        if (c > 0) {
            EXPECT_LE(s.content_hash(s.hash_order(c - 1)), s.content_hash(s.hash_order(c)));
        }
    }

    // Gid runs cover every content exactly as the gids go.
    uint32_t covered = 0;
    for (const GidRun& r : s.runs()) {
        ASSERT_EQ(r.first_content, covered);
        for (uint32_t i = 0; i < r.length; ++i) EXPECT_EQ(m.gids[covered + i], r.first_gid + i);
        covered += r.length;
    }
    EXPECT_EQ(covered, m.universe());

    // Every key by lookup and by walking the table; keys around them are absent.
    EntryWalk walk = s.entries_from(0);
    for (const auto& [key, values] : m.lists) {
        SCOPED_TRACE(key);
        const std::optional<List> l = s.list(key);
        ASSERT_TRUE(l.has_value());
        std::vector<uint32_t> got;
        ASSERT_TRUE(l->decode(0, m.universe(), got));
        EXPECT_EQ(got, values);
        EXPECT_EQ(l->universe, m.universe());
        const std::optional<Entry> e = walk.next();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->key, key);
        const std::optional<List> again = s.list_of(e->form, e->bytes);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->count(), values.size());
        if (!m.lists.contains(key + 1)) {
            EXPECT_FALSE(s.list(key + 1).has_value());
        }
    }
    EXPECT_FALSE(walk.next().has_value());
    if (!m.lists.empty()) {
        if (m.lists.begin()->first > 0) {
            EXPECT_FALSE(s.list(m.lists.begin()->first - 1));
        }
        EXPECT_FALSE(s.list(0xFFFFFFFFu).has_value() && !m.lists.contains(0xFFFFFFFFu));
    }
}

TEST(ContentSegment, WriteLoadRoundTrip) {
    TempDir dir;
    std::mt19937 rng(11);
    struct Shape {
        uint32_t docs, contents;
    };
    for (const Shape sh : {Shape{70, 40}, Shape{300, 1100}, Shape{1, 1}, Shape{33, 0}}) {
        SCOPED_TRACE(testing::Message() << sh.docs << " documents, " << sh.contents << " contents");
        const Model m = random_model(rng, sh.docs, sh.contents);
        const uint64_t id = sh.docs;
        const std::optional<Segment> s = m.write(dir.path(), id);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->id(), id);
        expect_matches(*s, m);
        const std::string file = dir / segment_file_name(id);
        EXPECT_EQ(file_size(file) % 64, 0u);
        EXPECT_EQ(file_size(dir / (segment_stem(id) + ".tmp")), 0u) << "no temporary file left";
        EXPECT_EQ(s->live(), sh.docs);
        const std::optional<Segment> again = Segment::load(dir.path(), id);
        ASSERT_TRUE(again.has_value());
        expect_matches(*again, m);
    }
}

TEST(ContentSegment, FileNames) {
    EXPECT_EQ(segment_file_name(42), "seg-000042.ksc");
    EXPECT_EQ(segment_stem(7), "seg-000007");
    EXPECT_EQ(segment_stem(1234567), "seg-1234567");
    EXPECT_EQ(dead_file_name(7), "seg-000007.dead");
}

TEST(ContentSegment, EmptyAndOneSidedSegments) {
    TempDir dir;
    EXPECT_FALSE(write_segment(dir.path(), 1, {}, {}, {}).has_value());
    EXPECT_EQ(file_size(dir / segment_file_name(1)), 0u) << "nothing is written";

    // Documents without contents: no keys, the Bloom starts hold the single word 0.
    std::vector<DocMeta> docs = {{"/b", 5, 1, kNone, -128}, {"/a", 7, 2, kNone, -128}};
    std::optional<Segment> s = write_segment(dir.path(), 2, docs, {}, {});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->keys(), 0u);
    EXPECT_EQ(s->posting_bytes(), 0u);
    EXPECT_EQ(s->bloom_words(), 0u);
    for (Section sec : {kKeyGroups, kKeyStream, kPostingData, kContentGids, kFirstDocs, kContentHashes, kHashOrder,
                        kBloomWords}) {
        EXPECT_TRUE(s->section(sec).empty()) << sec;
    }
    ASSERT_EQ(s->section(kBloomStarts).size(), 4u);
    EXPECT_EQ(s->column(kBloomStarts)[0], 0u);
    EXPECT_FALSE(s->list(0).has_value());
    EXPECT_EQ(s->first_path(), "/a");
    EXPECT_EQ(s->last_path(), "/b");

    // Contents without documents.
    const uint64_t words[] = {0xF0};
    Postings p;
    const uint32_t one[] = {0};
    ASSERT_TRUE(p.push(1, 0x616263, one));
    std::vector<Postings> lists;
    lists.push_back(std::move(p));
    s = write_segment(dir.path(), 3, {}, {{words, 9, 77, kNone}}, std::move(lists));
    ASSERT_TRUE(s.has_value());
    for (int sec = kPathStarts; sec <= kGidOrder; ++sec) EXPECT_TRUE(s->section(static_cast<Section>(sec)).empty());
    EXPECT_TRUE(s->first_path().empty());
    EXPECT_EQ(s->prefix_run("/"), (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_TRUE(s->direct_children("/").empty());
    ASSERT_TRUE(s->list(0x616263).has_value());
    EXPECT_TRUE(s->list(0x616263)->has(0));
    EXPECT_EQ(s->content_gid(0), 77u);
}

TEST(ContentSegment, KeyGroupsAndPathBlocksOnDisk) {
    TempDir dir;
    Model m;
    for (uint32_t i = 0; i < 40; ++i) m.docs.push_back({"/same/prefix/file" + std::to_string(100 + i), 1, 1, 0, 0});
    m.hashes = {1};
    m.gids = {0};
    m.firsts = {0};
    m.blooms = {{}};
    for (uint32_t k = 0; k < 33; ++k) m.lists[0x610000 + 3 * k] = {0};
    const std::optional<Segment> s = m.write(dir.path(), 5);
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->groups(), 2u);
    // The 33rd key starts group 1: the group holds the key, its stream entry the delta 0.
    const Bytes groups = s->section(kKeyGroups);
    uint32_t key1, stream1, post1;
    std::memcpy(&key1, groups.data() + 12, 4);
    std::memcpy(&stream1, groups.data() + 16, 4);
    std::memcpy(&post1, groups.data() + 20, 4);
    EXPECT_EQ(key1, 0x610000u + 3 * 32);
    EXPECT_EQ(s->section(kKeyStream)[stream1], 0);
    EXPECT_EQ(post1, 32u) << "32 one-byte bitmaps before it";
    EXPECT_EQ(s->key_group(0x610000 + 3 * 32), 1u);
    EXPECT_EQ(s->key_group(0x610000 + 3 * 32 - 1), 0u);
    // Entry walks from any entry number.
    EntryWalk w = s->entries_from(31);
    EXPECT_EQ(w.next()->key, 0x610000u + 3 * 31);
    EXPECT_EQ(w.next()->key, 0x610000u + 3 * 32);
    EXPECT_FALSE(w.next().has_value());

    // Document 16 starts a path block with shared length 0 although it shares a prefix.
    uint32_t start1;
    std::memcpy(&start1, s->section(kPathStarts).data() + 4, 4);
    EXPECT_EQ(s->section(kPathStream)[start1], 0);
    EXPECT_EQ(s->section(kPathStream)[start1 + 1], m.docs[16].path.size());
}

TEST(ContentSegment, PathCursorPlaces) {
    TempDir dir;
    std::mt19937 rng(5);
    const Model m = random_model(rng, 60, 3);
    const std::optional<Segment> s = m.write(dir.path(), 1);
    const std::optional<Segment> t = m.write(dir.path(), 2);
    ASSERT_TRUE(s && t);
    PathCursor c;
    ASSERT_EQ(c.path(*s, 5), std::optional<std::string_view>(m.docs[5].path));
    const std::optional<Bytes> same = c.read_to(*s, 5);
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->empty()) << "the record just read is not read again";
    const uint32_t targets[] = {6, 30, 2, 47, 48, 59, 0};
    for (uint32_t i : targets) {
        SCOPED_TRACE(i);
        ASSERT_EQ(c.path(*s, i), std::optional<std::string_view>(m.docs[i].path));
        EXPECT_EQ(c.next, i + 1);
    }
    ASSERT_EQ(c.path(*t, 1), std::optional<std::string_view>(m.docs[1].path)) << "another segment restarts";
    EXPECT_EQ(c.segment, &*t);
    EXPECT_FALSE(c.path(*t, 60).has_value());
}

TEST(ContentSegment, PrefixRunsAndDirectChildren) {
    TempDir dir;
    Model m;
    const char* paths[] = {"/a/x", "/a/b/1", "/a/b/2", "/a/c", "/ab", "/a/b/sub/3", "/b/y", "/a"};
    for (const char* p : paths) m.docs.push_back({p, 1, 1, kNone, -128});
    std::optional<Segment> s = m.write(dir.path(), 1);
    ASSERT_TRUE(s.has_value());
    auto run_paths = [&](std::string_view prefix) {
        const auto [lo, hi] = s->prefix_run(prefix);
        std::vector<std::string> out;
        for (uint32_t i = lo; i < hi; ++i) out.push_back(s->path(s->path_order(i)));
        return out;
    };
    using V = std::vector<std::string>;
    struct Case {
        std::string prefix;
        V run;
    };
    const Case cases[] = {
        {"/a/", {"/a/b/1", "/a/b/2", "/a/b/sub/3", "/a/c", "/a/x"}},
        {"/a/b/", {"/a/b/1", "/a/b/2", "/a/b/sub/3"}},
        {"/a/c", {"/a/c"}},
        {"/", {"/a", "/a/b/1", "/a/b/2", "/a/b/sub/3", "/a/c", "/a/x", "/ab", "/b/y"}},
        {"/a", {"/a", "/a/b/1", "/a/b/2", "/a/b/sub/3", "/a/c", "/a/x", "/ab"}},
        {"/0", {}},
        {"/c", {}},
        {"", {"/a", "/a/b/1", "/a/b/2", "/a/b/sub/3", "/a/c", "/a/x", "/ab", "/b/y"}},
        {"/a/b/2/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(run_paths(c.prefix), c.run);
    }
    EXPECT_EQ(s->prefix_run("/zz"), (std::pair<uint32_t, uint32_t>{0, 0}));

    auto children = [&](std::string_view prefix) {
        V out;
        for (uint32_t d : s->direct_children(prefix)) out.push_back(s->path(d));
        return out;
    };
    EXPECT_EQ(children("/a/"), (V{"/a/c", "/a/x"}));
    EXPECT_EQ(children("/a/b/"), (V{"/a/b/1", "/a/b/2"}));
    EXPECT_EQ(children("/"), (V{"/a", "/ab"}));
    EXPECT_EQ(children("/q/"), V{});
    ASSERT_TRUE(s->mark_dead(3));  // "/a/c"
    EXPECT_FALSE(s->mark_dead(3));
    EXPECT_EQ(children("/a/"), (V{"/a/x"})) << "dead documents are left out";
    EXPECT_EQ(run_paths("/a/c"), (V{"/a/c"})) << "prefix runs keep dead documents";
}

TEST(ContentSegment, DeadListsAndDeadBytes) {
    TempDir dir;
    std::mt19937 rng(8);
    Model m = random_model(rng, 70, 5);
    ASSERT_TRUE(m.write(dir.path(), 9).has_value());
    const std::string dead = dir / dead_file_name(9);

    struct Case {
        std::string name;
        std::vector<uint64_t> words;
        size_t bytes;  // bytes of `words` written
        std::vector<uint32_t> dead;
    };
    const Case cases[] = {
        {"none", {}, 0, {}},
        {"bits and a stray bit beyond the documents", {0b101, (uint64_t{1} << 5) | (uint64_t{1} << 36)}, 16, {0, 2, 69}},
        {"short file", {uint64_t{1} << 63, 0}, 8, {63}},
        {"extra bytes", {1, 0, ~uint64_t{0}}, 24, {0}},
        {"ragged length", {1, 2}, 11, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::write_file_atomic(dead, std::string_view(reinterpret_cast<const char*>(c.words.data()), c.bytes)));
        const std::optional<Segment> s = Segment::load(dir.path(), 9);
        ASSERT_TRUE(s.has_value());
        std::vector<uint32_t> got;
        for (uint32_t d = 0; d < 80; ++d) {
            if (s->is_dead(d)) got.push_back(d);
        }
        EXPECT_EQ(got, c.dead);
        EXPECT_EQ(s->live(), 70 - c.dead.size());
    }
    ::unlink(dead.c_str());
    std::optional<Segment> s = Segment::load(dir.path(), 9);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->live(), 70u) << "no deletion list: everything lives";

    // Dead bytes: dead documents at the average path cost plus unreferenced contents.
    uint64_t unused = 0;
    for (uint32_t c = 0; c < 5; ++c) unused += 16 * m.blooms[c].size() + 36;
    EXPECT_EQ(s->dead_bytes(), unused);
    s->mark_dead(1);
    s->mark_dead(2);
    EXPECT_EQ(s->dead_bytes(), unused + 2 * (s->path_bytes() / 70 + 41));
    s->counts().add(0);
    s->counts().add(0);
    s->counts().add(3);
    EXPECT_EQ(s->dead_bytes(), unused - 2 * 36 - 16 * (m.blooms[0].size() + m.blooms[3].size()) +
                                   2 * (s->path_bytes() / 70 + 41));
}

TEST(ContentSegment, CountsInBitPlanes) {
    Counts c;
    c.records = 130;
    EXPECT_FALSE(c.used(5));
    for (int i = 0; i < 6; ++i) c.add(129);
    c.add(5);
    EXPECT_EQ(c.value(129), 6u);
    EXPECT_EQ(c.value(5), 1u);
    EXPECT_EQ(c.planes.size(), 3u);
    c.sub(129);
    c.sub(5);
    c.sub(5);  // stays 0
    EXPECT_EQ(c.value(129), 5u);
    EXPECT_EQ(c.value(5), 0u);
    EXPECT_FALSE(c.used(5));
    EXPECT_TRUE(c.used(129));
    c.add(130);  // beyond the records: ignored
    EXPECT_EQ(c.value(130), 0u);
}

// Reads everything a search or upkeep might read; under the sanitizers this proves it stays in bounds.
void exercise(const Segment& s) {
    PathCursor c;
    for (uint32_t d = 0; d < s.docs(); ++d) {
        const std::string p = s.path(d);
        (void)c.path(s, s.path_order(d));
        (void)s.prefix_run(p.substr(0, p.size() / 2));
        (void)s.direct_children(p.substr(0, p.rfind('/') + 1));
        (void)s.rank(d);
    }
    std::vector<uint32_t> out;
    EntryWalk w = s.entries_from(0);
    while (const std::optional<Entry> e = w.next()) {
        if (const std::optional<List> l = s.list_of(e->form, e->bytes)) {
            out.clear();
            (void)l->decode(0, s.contents(), out);
            for (uint32_t v : out) ASSERT_LT(v, s.contents());
        }
        if (const std::optional<List> l = s.list(e->key)) {
            std::vector<uint32_t> q = {0, 1, 2, s.contents() / 2};
            (void)l->retain(q);
        }
    }
    for (uint32_t r = 0; r < s.contents(); ++r) {
        (void)s.bloom(r);
        (void)s.find_hash(s.content_hash(r));
    }
    (void)s.dead_bytes();
}

TEST(ContentSegment, DamagedFilesAreRefusedWithoutCrashing) {
    TempDir dir;
    std::mt19937 rng(21);
    const Model m = random_model(rng, 50, 300);
    const std::optional<Segment> good = m.write(dir.path(), 1);
    ASSERT_TRUE(good.has_value());
    const std::string bytes = fs::read_file(dir / segment_file_name(1)).value();
    const uint8_t* base = good->section(kKeyGroups).data() - kHeaderSize;
    auto at = [&](Section s) { return static_cast<size_t>(good->section(s).data() - base); };
    auto put32 = [](std::string& b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); };
    auto put64 = [](std::string& b, size_t off, uint64_t v) { std::memcpy(b.data() + off, &v, 8); };

    uint64_t id = 100;
    auto load_bytes = [&](const std::string& b) {
        ++id;
        fs::write_file_atomic(dir / segment_file_name(id), b).value();
        return Segment::load(dir.path(), id);
    };
    ASSERT_TRUE(load_bytes(bytes).has_value()) << "the copy itself loads";

    // Cut inside every section (and the header): the file is shorter than the header says.
    for (int s = 0; s < kSectionCount; ++s) {
        if (good->section(static_cast<Section>(s)).empty()) continue;
        SCOPED_TRACE(testing::Message() << "cut in section " << s + 1);
        EXPECT_FALSE(load_bytes(bytes.substr(0, at(static_cast<Section>(s)) + 1)).has_value());
    }
    EXPECT_FALSE(load_bytes(bytes.substr(0, 63)).has_value());
    EXPECT_FALSE(load_bytes(bytes.substr(0, 4095)).has_value());
    EXPECT_FALSE(load_bytes("").has_value());

    struct Damage {
        std::string what;
        std::function<void(std::string&)> apply;
    };
    const uint32_t n = good->docs(), h = good->contents();
    const Damage damages[] = {
        {"magic", [&](std::string& b) { b[7] = '7'; }},
        {"document count of 2^32", [&](std::string& b) { put64(b, 8, uint64_t{1} << 32); }},
        {"huge key count", [&](std::string& b) { put64(b, 16, uint64_t{1} << 40); }},
        {"key group posting offset outside", [&](std::string& b) { put32(b, at(kKeyGroups) + 20, 0x7FFFFFFF); }},
        {"key group stream offset outside", [&](std::string& b) { put32(b, at(kKeyGroups) + 16, 0xFFFFFFF0); }},
        {"key group keys out of order", [&](std::string& b) { put32(b, at(kKeyGroups) + 12, 0); }},
        {"list length longer", [&](std::string& b) { b[at(kKeyStream) + 1] = static_cast<char>(0x7C); }},
        {"path start outside", [&](std::string& b) { put32(b, at(kPathStarts) + 4, 0xFFFFFF00); }},
        {"path record length outside", [&](std::string& b) { b[at(kPathStream) + 1] = static_cast<char>(0x7F); }},
        {"path order entry", [&](std::string& b) { put32(b, at(kPathOrder) + 8, n); }},
        {"search order entry", [&](std::string& b) { put32(b, at(kSearchOrder), 0xFFFFFFFF); }},
        {"gid order entry", [&](std::string& b) { put32(b, at(kGidOrder) + 4 * (n - 1), n + 7); }},
        {"first document", [&](std::string& b) { put32(b, at(kFirstDocs) + 4, n); }},
        {"hash order entry", [&](std::string& b) { put32(b, at(kHashOrder) + 12, h); }},
        {"Bloom starts not ending at the word count", [&](std::string& b) { put32(b, at(kBloomStarts) + 4 * h, 1); }},
        {"Bloom starts going back", [&](std::string& b) { put32(b, at(kBloomStarts) + 8, 0xFFFFFF); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string b = bytes;
        d.apply(b);
        EXPECT_FALSE(load_bytes(b).has_value());
    }

    // Random damage anywhere: either refused or every reader stays inside the file.
    size_t loaded = 0;
    for (int round = 0; round < 300; ++round) {
        std::string b = bytes;
        for (int k = 0; k < 1 + round % 3; ++k) {
            const size_t off = round % 2 == 0 ? std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng)
                                              : std::uniform_int_distribution<size_t>(at(kPostingData),
                                                                                      at(kPathStarts) - 1)(rng);
            b[off] = static_cast<char>(b[off] ^ (1 << std::uniform_int_distribution<int>(0, 7)(rng)));
        }
        if (const std::optional<Segment> s = load_bytes(b)) {
            ++loaded;
            exercise(*s);
        }
    }
    EXPECT_GT(loaded, 0u) << "damage to list bits and columns without structure still loads";
}

// ---- Golden file -----------------------------------------------------------

std::string golden_folder() { return std::string(KESTRIN_TEST_DATA) + "/content"; }

Model golden_model() {
    return model_of_bodies(
        {
            {"/home/ann/src/main.rs", "fn main() {\n    println!(\"hello\");\n}\n"},
            {"/home/ann/src/lib.rs", "pub fn parse(text: &str) -> Tree { Tree::new(text) }\n"},
            {"/home/ann/src/copy.rs", "fn main() {\n    println!(\"hello\");\n}\n"},
            {"/home/ann/notes/todo.txt", "Buy milk. Call Bob about the HELLO world demo.\n"},
            {"/home/ann/.config/app.toml", "[window]\nwidth = 800\n"},
            {"/home/ann/ab", "ab"},
            {"/home/ann/empty", ""},
        },
        40);
}

TEST(ContentSegment, GoldenFileLoadsAndReadsBack) {
    const Model m = golden_model();
    const std::optional<Segment> s = Segment::load(golden_folder(), 1);
    ASSERT_TRUE(s.has_value()) << golden_folder();
    expect_matches(*s, m);
    EXPECT_EQ(s->path(0), "/home/ann/src/main.rs");
    EXPECT_EQ(s->gid(2), s->gid(0)) << "identical bodies share one content";
    // The trigram "hel" is in main.rs (content 0) and, folded, in todo.txt.
    const std::optional<List> hel = s->list(trigram_key('h', 'e', 'l'));
    ASSERT_TRUE(hel.has_value());
    std::vector<uint32_t> got;
    ASSERT_TRUE(hel->decode(0, s->contents(), got));
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 2}));
    const std::optional<List> sym = s->list(symbol_key("parse"));
    ASSERT_TRUE(sym.has_value());
    EXPECT_TRUE(sym->has(1));
    EXPECT_TRUE(s->list(tail_key('a', 'b')).has_value());
    EXPECT_TRUE(bloom_may_hold(s->bloom(0), five_hashes("hello")[0]));

    // Today's writer produces the same bytes: the format has not drifted.
    TempDir dir;
    ASSERT_TRUE(m.write(dir.path(), 1).has_value());
    EXPECT_EQ(fs::read_file(dir / segment_file_name(1)).value(),
              fs::read_file(golden_folder() + "/" + segment_file_name(1)).value());
}

// Run once by hand to (re)create the checked-in file:
//   kestrin_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_WriteGoldenFile'
TEST(ContentSegment, DISABLED_WriteGoldenFile) {
    ASSERT_TRUE(fs::make_dirs(golden_folder(), 0755).ok());
    ASSERT_TRUE(golden_model().write(golden_folder(), 1).has_value());
}

}  // namespace
}  // namespace kestrin::content
