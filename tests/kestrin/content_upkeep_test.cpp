// Keeping the content store in step: linking (runs, bases, counters, copies,
// links), diff against wanted documents, dropping, pushing and replacing
// segments, merge planning, holds and changed_dirs. Segments are written with
// chosen gids and owners so every table has a known answer.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "kestrin/content/build.h"
#include "kestrin/content/dirty.h"
#include "kestrin/content/docs.h"
#include "kestrin/content/merge.h"
#include "kestrin/content/scope.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"
#include "kestrin/content/upkeep.h"
#include "kestrin/fs.h"
#include "kestrin/live.h"
#include "kestrin/query/query.h"
#include "tests/support/temp_dir.h"

namespace kestrin::content {
namespace {

using testing_support::TempDir;

struct Doc {
    std::string path;
    uint64_t size = 0;
    uint32_t mtime = 0;
    uint32_t gid = kNone;
};

struct Rec {
    uint32_t gid = 0;
    uint32_t owner = kNone;
};

Segment make_segment(const std::string& dir, uint64_t id, const std::vector<Doc>& docs, const std::vector<Rec>& recs) {
    std::vector<DocMeta> metas;
    for (const Doc& d : docs)
        metas.push_back({d.path, d.size, d.mtime, d.gid, 0});
    std::vector<ContentMeta> contents;
    for (const Rec& r : recs)
        contents.push_back({{}, uint64_t{r.gid} * 1000003u + 1u, r.gid, r.owner});
    auto seg = write_segment(dir, id, std::move(metas), std::move(contents), {});
    EXPECT_TRUE(seg.has_value()) << "segment " << id;
    return std::move(*seg);
}

std::vector<uint64_t> segment_ids(const Content& c) {
    std::vector<uint64_t> ids;
    for (const auto& s : c.segs)
        ids.push_back(s->id());
    return ids;
}

std::string manifest_of(const Content& c) {
    auto text = fs::read_file(c.dir + "/manifest");
    return text ? *text : "<none>";
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

Wanted want(std::string folder, bool recursive, const std::vector<Doc>& files) {
    Wanted w;
    w.folder = std::move(folder);
    w.recursive = recursive;
    for (const Doc& f : files)
        w.docs.push(f.path, f.size, f.mtime);
    w.docs.sort();
    return w;
}

std::vector<std::string> paths_of(const Docs& docs) {
    std::vector<std::string> out;
    for (size_t i = 0; i < docs.size(); ++i)
        out.emplace_back(docs.path(i));
    return out;
}

std::vector<uint64_t> counters(const Segment& seg) {
    std::vector<uint64_t> out;
    for (uint32_t r = 0; r < seg.contents(); ++r)
        out.push_back(seg.counts().value(r));
    return out;
}

std::vector<std::vector<uint32_t>> copy_lists(const Copies& c) {
    std::vector<std::vector<uint32_t>> out{c.records, c.starts, c.docs};
    return out;
}

// Three segments:
//   1: /r/a.txt gid 10 (owner of record 0), /r/b.txt gid 11 (owner of record 1), /r/n.bin without content
//   2: /r/c.txt -> gid 10 (a copy), /r/sub/d.txt gid 12 (owner of record 0)
//   3: /s/e.txt -> gid 10, /s/f.txt -> gid 12 (no records of its own)
class UpkeepTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = Content::open(dir / "content");
        store.push(make_segment(store.dir, 1, {a, b, n}, {{10, 0}, {11, 1}}));
        store.push(make_segment(store.dir, 2, {c, d}, {{12, 1}}));
        store.push(make_segment(store.dir, 3, {e, f}, {}));
    }

    TempDir dir;
    Content store;
    const Doc a{"/r/a.txt", 10, 100, 10}, b{"/r/b.txt", 11, 100, 11}, n{"/r/n.bin", 5, 100, kNone};
    const Doc c{"/r/c.txt", 10, 100, 10}, d{"/r/sub/d.txt", 12, 100, 12};
    const Doc e{"/s/e.txt", 10, 100, 10}, f{"/s/f.txt", 12, 100, 12};
};

TEST_F(UpkeepTest, PushLinksEverySegmentAndSavesTheManifest) {
    EXPECT_EQ(manifest_of(store), "1\n2\n3\n");
    EXPECT_EQ(store.next_id, 4u);
    ASSERT_EQ(store.runs.size(), 2u);
    EXPECT_EQ(store.runs[0], (RunRef{10, 2, 0, 0}));
    EXPECT_EQ(store.runs[1], (RunRef{12, 1, 1, 0}));
    EXPECT_EQ(store.bases, (std::vector<uint32_t>{0, 3, 5}));
    EXPECT_EQ(store.blocks, (std::vector<uint32_t>{0}));
    EXPECT_EQ(counters(*store.segs[0]), (std::vector<uint64_t>{3, 1}));
    EXPECT_EQ(counters(*store.segs[1]), (std::vector<uint64_t>{2}));
    // Record 10 is referred to by c (global 3) and e (global 5); record 12 by f (6); owners are not copies.
    EXPECT_EQ(copy_lists(store.copies[0]), (std::vector<std::vector<uint32_t>>{{0}, {0}, {3, 5}}));
    EXPECT_EQ(copy_lists(store.copies[1]), (std::vector<std::vector<uint32_t>>{{0}, {0}, {6}}));
    EXPECT_TRUE(store.copies[2].empty());
    EXPECT_EQ(store.links_in[0], (std::vector<Link>{{0, 2}, {1, 1}, {2, 1}}));
    EXPECT_EQ(store.links_in[1], (std::vector<Link>{{1, 1}, {2, 1}}));
    EXPECT_EQ(store.links_out[2], (std::vector<Link>{{0, 1}, {1, 1}}));
    for (uint32_t g = 0; g < 7; ++g)
        EXPECT_EQ(store.segment_of(g), g < 3 ? 0u : g < 5 ? 1u : 2u) << g;

    // Linking incrementally gives what a full link gives.
    const auto runs = store.runs;
    const auto in = store.links_in, out = store.links_out;
    const auto copies0 = copy_lists(store.copies[0]), copies1 = copy_lists(store.copies[1]);
    store.link();
    EXPECT_EQ(store.runs, runs);
    EXPECT_EQ(store.links_in, in);
    EXPECT_EQ(store.links_out, out);
    EXPECT_EQ(copy_lists(store.copies[0]), copies0);
    EXPECT_EQ(copy_lists(store.copies[1]), copies1);
    EXPECT_EQ(counters(*store.segs[0]), (std::vector<uint64_t>{3, 1}));

    // The owner reopens the same store.
    Content again = Content::open_shared(store.dir);
    EXPECT_EQ(segment_ids(again), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(again.next_id, 4u);
    EXPECT_EQ(counters(*again.segs[0]), (std::vector<uint64_t>{3, 1}));
}

TEST_F(UpkeepTest, DiffKillsChangedAndVanishedDocumentsOfAFolder) {
    Doc b2 = b;
    b2.mtime = 200;
    const Doc added{"/r/new.txt", 4, 100};
    std::vector<Wanted> wanted;
    wanted.push_back(want("/r", false, {a, b2, n, added}));  // c vanished; d lies in a subfolder
    Docs rest = store.diff(std::move(wanted));

    EXPECT_EQ(paths_of(rest), (std::vector<std::string>{"/r/b.txt", "/r/new.txt"}));
    EXPECT_EQ(rest.recs[0].mtime, 200u);
    const Segment& s1 = *store.segs[0];
    const Segment& s2 = *store.segs[1];
    EXPECT_FALSE(s1.is_dead(0));
    EXPECT_TRUE(s1.is_dead(1));
    EXPECT_FALSE(s1.is_dead(2));  // recorded without content and unchanged: stays
    EXPECT_TRUE(s2.is_dead(0));
    EXPECT_FALSE(s2.is_dead(1));
    EXPECT_EQ(s1.live(), 2u);
    EXPECT_EQ(counters(s1), (std::vector<uint64_t>{2, 0}));
    EXPECT_EQ(counters(s2), (std::vector<uint64_t>{2}));

    // The bitmaps are on disk; a fresh open sees the same dead documents.
    auto bits = fs::read_file(store.dir + "/seg-000001.dead");
    ASSERT_TRUE(bits.ok());
    ASSERT_EQ(bits->size(), 8u);
    EXPECT_EQ(static_cast<uint8_t>((*bits)[0]), 0b010);
    EXPECT_FALSE(exists(store.dir + "/seg-000003.dead"));
    Content again = Content::open_shared(store.dir);
    EXPECT_TRUE(again.segs[1]->is_dead(0));

    // The builds of this pass share the store's held records and free gids.
    auto dedup = rest.dedup.value();
    ASSERT_TRUE(dedup);
    EXPECT_EQ(dedup->held.size(), 2u);  // segment 3 has no records
    EXPECT_EQ(dedup->held[0].find(uint64_t{11} * 1000003u + 1u), 11u);
    EXPECT_EQ(dedup->gids.free, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 10}}));
    EXPECT_EQ(dedup->gids.next, 13u);

    // Nothing left to index: no dedup state.
    std::vector<Wanted> same;
    same.push_back(want("/r", false, {a, n}));
    Docs none = store.diff(std::move(same));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.dedup.value());
}

TEST_F(UpkeepTest, StoppedDiffLeavesTheStoreForTheNextOne) {
    Doc b2 = b;
    b2.mtime = 200;
    auto changed = [&] {
        std::vector<Wanted> wanted;
        wanted.push_back(want("/r", false, {a, b2, n}));
        wanted.push_back(want("/s", true, {}));
        return wanted;
    };
    std::stop_source stop;
    stop.request_stop();
    Docs none = store.diff(changed(), stop.get_token());
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(store.segs[0]->is_dead(1));
    EXPECT_EQ(segment_ids(store), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_FALSE(exists(store.dir + "/seg-000001.dead"));

    Docs rest = store.diff(changed());
    EXPECT_EQ(paths_of(rest), std::vector<std::string>{"/r/b.txt"});
    EXPECT_TRUE(store.segs[0]->is_dead(1));
}

TEST_F(UpkeepTest, DiffDropsSegmentsOnlyWhenNothingRefersToThem) {
    std::vector<Wanted> wanted;
    wanted.push_back(want("/r", true, {a}));
    EXPECT_TRUE(store.diff(std::move(wanted)).empty());
    // Segment 2 lost every document but f in segment 3 still refers to its record.
    EXPECT_EQ(store.segs[1]->live(), 0u);
    EXPECT_EQ(counters(*store.segs[1]), (std::vector<uint64_t>{1}));
    EXPECT_EQ(segment_ids(store), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_FALSE(store.holds("/r/sub"));
    EXPECT_TRUE(store.holds("/r"));
    EXPECT_TRUE(store.holds("/"));

    // Killing e and f leaves segment 2's record without referrers: its bytes
    // count as dead, and with no live document the segment goes.
    const uint64_t dead_before = store.segs[1]->dead_bytes();
    std::vector<Wanted> gone;
    gone.push_back(want("/s", true, {}));
    const std::shared_ptr<Segment> second = store.segs[1];
    EXPECT_TRUE(store.diff(std::move(gone)).empty());
    EXPECT_GT(second->dead_bytes(), dead_before);
    EXPECT_EQ(segment_ids(store), (std::vector<uint64_t>{1}));
    EXPECT_EQ(manifest_of(store), "1\n");
    for (const char* name : {"seg-000002.ksc", "seg-000002.dead", "seg-000003.ksc"}) {
        EXPECT_FALSE(exists(store.dir + "/" + name)) << name;
    }
    // Relinked: record 10 keeps only a; b died with the first pass.
    EXPECT_EQ(counters(*store.segs[0]), (std::vector<uint64_t>{1, 0}));
    EXPECT_EQ(store.bases, (std::vector<uint32_t>{0}));
    EXPECT_FALSE(store.holds("/s"));
}

TEST_F(UpkeepTest, DiffReindexesADocumentWhoseContentNoSegmentHolds) {
    const Doc orphan{"/t/x.txt", 7, 100, 99};  // gid 99 lies in no run
    store.push(make_segment(store.dir, 4, {orphan}, {}));
    EXPECT_EQ(counters(*store.segs[0]), (std::vector<uint64_t>{3, 1}));  // linking skipped it
    std::vector<Wanted> wanted;
    wanted.push_back(want("/t", false, {orphan}));
    Docs rest = store.diff(std::move(wanted));
    EXPECT_EQ(paths_of(rest), std::vector<std::string>{"/t/x.txt"});
    EXPECT_EQ(segment_ids(store), (std::vector<uint64_t>{1, 2, 3}));  // its segment emptied and dropped
}

TEST_F(UpkeepTest, ReplacePutsTheMergeAtTheFirstInputsPlace) {
    // A stand-in for a merge of segments 2 and 3 (same documents, own record).
    store.replace(std::vector<uint64_t>{3, 2}, make_segment(store.dir, 9, {c, d, e, f}, {{12, 1}}));
    EXPECT_EQ(segment_ids(store), (std::vector<uint64_t>{1, 9}));
    EXPECT_EQ(manifest_of(store), "1\n9\n");
    EXPECT_EQ(store.next_id, 10u);
    EXPECT_FALSE(exists(store.dir + "/seg-000002.ksc"));
    EXPECT_FALSE(exists(store.dir + "/seg-000003.ksc"));
    EXPECT_EQ(store.bases, (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(counters(*store.segs[0]), (std::vector<uint64_t>{3, 1}));
    EXPECT_EQ(counters(*store.segs[1]), (std::vector<uint64_t>{2}));
    EXPECT_EQ(copy_lists(store.copies[0]), (std::vector<std::vector<uint32_t>>{{0}, {0}, {3, 5}}));

    const std::vector<uint64_t> wanted_ids = {9, 7, 1};
    std::vector<uint64_t> got;
    for (const Segment* s : store.segments(wanted_ids))
        got.push_back(s->id());
    EXPECT_EQ(got, (std::vector<uint64_t>{1, 9}));  // store order, absent ids left out
    EXPECT_TRUE(store.segments(std::vector<uint64_t>{7}).empty());
}

TEST(ContentUpkeep, ChangedDirsReportsVanishedResizedAndNewerFiles) {
    TempDir dir;
    const std::string same = dir.write("a/same.txt", "abc");
    const std::string resized = dir.write("b/resized.txt", "abcdef");
    const std::string gone = dir / "c/gone.txt";
    const std::string dead_gone = dir / "d/dead.txt";
    const std::string top = dir.write("top.txt", "x");
    Content store = Content::open(dir / "index/content");
    store.push(
        make_segment(store.dir, 1, {{same, 3, 1}, {resized, 3, 1}, {gone, 3, 1}, {dead_gone, 3, 1}, {top, 1, 1}}, {}));
    ASSERT_TRUE(store.segs[0]->mark_dead(3));

    const struct {
        const char* name;
        uint32_t since;
        std::vector<std::string> folders;
    } cases[] = {
        {"far future: only vanished or resized", UINT32_MAX, {dir / "b", dir / "c"}},
        {"epoch: every folder of a live document", 0, {dir.path(), dir / "a", dir / "b", dir / "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.changed_dirs(c.since), c.folders);
    }
}

TEST(ContentUpkeep, MergePlanChoosesCompactionOrTheLowestFullTier) {
    auto uniform = [](size_t count, uint64_t postings, uint64_t first_id) {
        std::vector<MergeFacts> v;
        for (size_t i = 0; i < count; ++i)
            v.push_back({first_id + i, 0, 1000, postings});
        return v;
    };
    auto concat = [](std::vector<MergeFacts> x, const std::vector<MergeFacts>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    const uint64_t mib = 1 << 20;
    const struct {
        const char* name;
        std::vector<MergeFacts> facts;
        std::optional<std::vector<uint64_t>> plan;
    } cases[] = {
        {"no segments", {}, std::nullopt},
        {"seven in a tier", uniform(7, 100, 1), std::nullopt},
        {"nine in a tier: the first eight", uniform(9, 100, 1), std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}},
        {"dead exactly a sixteenth", {{1, 62'500, 500'000, 0}, {2, 0, 500'000, 0}}, std::nullopt},
        {"dead above a sixteenth: the worst alone",
         {{1, 30'000, 500'000, 0}, {2, 32'501, 400'000, 0}, {3, 0, 100'000, 0}},
         std::vector<uint64_t>{2}},
        {"equal shares: the later one", {{1, 50'000, 500'000, 0}, {2, 50'000, 500'000, 0}}, std::vector<uint64_t>{2}},
        {"the lowest full tier first", concat(uniform(8, 15 * mib, 1), uniform(8, 1 * mib, 20)),
         std::vector<uint64_t>{20, 21, 22, 23, 24, 25, 26, 27}},
        {"only a tier over 96 MiB", uniform(9, 15 * mib, 1), std::nullopt},
        {"a tier's members need not be neighbours",
         concat(concat(uniform(4, 4, 1), uniform(8, 70, 10)), uniform(5, 4, 30)),
         std::vector<uint64_t>{1, 2, 3, 4, 30, 31, 32, 33}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan_merge(c.facts), c.plan);
    }

    const struct {
        uint64_t bytes;
        uint32_t tier;
    } tiers[] = {{0, 0}, {1, 0}, {3, 0}, {4, 1}, {15, 1}, {16, 2}, {63, 2}, {64, 3}, {1 << 20, 10}, {96 * mib, 13}};
    for (const auto& t : tiers)
        EXPECT_EQ(tier_of(t.bytes), t.tier) << t.bytes;
}

TEST(ContentUpkeep, FreeGidsAreTheGapsBetweenRuns) {
    const std::vector<RunRef> runs = {{0, 3, 0, 0}, {5, 2, 1, 0}, {6, 4, 2, 0}, {20, 1, 0, 3}};
    Gids g = free_gids(runs);
    EXPECT_EQ(g.free, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 5}, {10, 20}}));
    EXPECT_EQ(g.next, 21u);
    Gids none = free_gids({});
    EXPECT_TRUE(none.free.empty());
    EXPECT_EQ(none.next, 0u);
}

// ---- with real files, built and merged segments

// The wanted list of a whole corpus folder, facts from the disk.
std::vector<Wanted> wanted_on_disk(const std::string& root, const std::vector<std::string>& files) {
    std::vector<Doc> docs;
    for (const auto& f : files) {
        auto st = live::lstat(f);
        if (st)
            docs.push_back({f, st->size, st->mtime});
    }
    std::vector<Wanted> w;
    w.push_back(want(root, true, docs));
    return w;
}

// Indexes what diff returns, one segment per batch; returns the documents indexed.
size_t index_rest(Content& store, Docs rest) {
    for (auto [first, end] : rest.batches()) {
        const uint64_t id = store.next_id++;
        if (auto seg = build_segment(store.dir, id, rest, first, end))
            store.push(std::move(*seg));
    }
    return rest.size();
}

// (path, size, mtime) of every live document, sorted.
std::vector<std::tuple<std::string, uint32_t, uint32_t>> live_set(const Content& store) {
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> out;
    for (const auto& seg : store.segs) {
        for (uint32_t d = 0; d < seg->docs(); ++d) {
            if (!seg->is_dead(d))
                out.emplace_back(seg->path(d), seg->size(d), seg->mtime(d));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void set_mtime(const std::string& path, time_t t) {
    struct utimbuf times {
        t, t
    };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

TEST(ContentUpkeepCorpus, IndexChangeAndMergeMatchAFreshBuild) {
    TempDir dir;
    const std::string body(400, 'q');  // shared by two files, long enough to be stored once
    const std::string root = dir / "corpus";
    std::vector<std::string> files = {
        dir.write("corpus/a.txt", body + "\n"),
        dir.write("corpus/b.txt", "delta epsilon\n"),
        dir.write("corpus/sub/c.txt", body + "\n"),
        dir.write("corpus/sub/d.txt", "zeta eta theta\n"),
    };
    for (const auto& f : files)
        set_mtime(f, 1'600'000'000);

    Content store = Content::open(dir / "index/content");
    EXPECT_EQ(index_rest(store, store.diff(wanted_on_disk(root, files))), 4u);
    ASSERT_EQ(store.segs.size(), 1u);
    const Segment& first = *store.segs[0];
    EXPECT_EQ(first.live(), 4u);
    EXPECT_EQ(first.gid(0), first.gid(2));  // a and c: one content record counted twice
    EXPECT_EQ(store.runs.size(), 1u);
    uint64_t refs = 0;
    for (uint32_t r = 0; r < first.contents(); ++r)
        refs += first.counts().value(r);
    EXPECT_EQ(refs, 4u);
    EXPECT_TRUE(store.diff(wanted_on_disk(root, files)).empty());  // in step: nothing to index
    EXPECT_TRUE(store.holds(root + "/sub"));

    // Change b, delete d, add e.
    dir.write("corpus/b.txt", "delta epsilon, edited\n");
    set_mtime(files[1], 1'600'000'100);
    std::filesystem::remove(files[3]);
    files[3] = dir.write("corpus/e.txt", "iota kappa\n");
    set_mtime(files[3], 1'600'000'200);

    // Before the pass the changed files are dirty.
    Dirty dirty;
    dirty.mark(store, wanted_on_disk(root, files));
    EXPECT_EQ(dirty.files(query::Query{}), (std::vector<std::string>{files[3], files[1]}));

    Docs rest = store.diff(wanted_on_disk(root, files));
    EXPECT_EQ(paths_of(rest), (std::vector<std::string>{files[1], files[3]}));
    EXPECT_TRUE(store.segs[0]->is_dead(1));
    EXPECT_TRUE(store.segs[0]->is_dead(3));
    EXPECT_EQ(store.segs[0]->live(), 2u);
    index_rest(store, std::move(rest));
    ASSERT_EQ(store.segs.size(), 2u);
    dirty.mark(store, wanted_on_disk(root, files));
    EXPECT_TRUE(dirty.files(query::Query{}).empty());
    EXPECT_FALSE(store.holds(root + "/sub/gone"));

    // Merge both segments as the update pass would.
    const std::vector<uint64_t> ids = {1, 2};
    const uint64_t merged_id = store.next_id++;
    auto merged = merge(store.dir, merged_id, store.segments(ids));
    ASSERT_TRUE(merged.has_value());
    store.replace(ids, std::move(*merged));
    EXPECT_EQ(manifest_of(store), std::to_string(merged_id) + "\n");
    EXPECT_FALSE(exists(store.dir + "/seg-000001.ksc"));
    EXPECT_FALSE(exists(store.dir + "/seg-000001.dead"));
    EXPECT_EQ(store.segs[0]->live(), 4u);
    EXPECT_TRUE(store.diff(wanted_on_disk(root, files)).empty());
    EXPECT_EQ(store.changed_dirs(1'700'000'000), std::vector<std::string>{});

    // The same corpus indexed from nothing holds the same live documents.
    TempDir other;
    Content fresh = Content::open(other / "content");
    index_rest(fresh, fresh.diff(wanted_on_disk(root, files)));
    EXPECT_EQ(live_set(store), live_set(fresh));
    EXPECT_EQ(live_set(Content::open_shared(store.dir)), live_set(fresh));
}

TEST(ContentUpkeepCorpus, NineSmallSegmentsMergeTheFirstEight) {
    TempDir dir;
    Content store = Content::open(dir / "index/content");
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) {
        files.push_back(
            dir.write("corpus/f" + std::to_string(i) + ".txt", std::string(300, static_cast<char>('a' + i))));
        index_rest(store, store.diff(wanted_on_disk(dir / "corpus", files)));
    }
    ASSERT_EQ(segment_ids(store), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    auto plan = store.merge_plan();
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(*plan, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    const uint64_t id = store.next_id++;
    auto merged = merge(store.dir, id, store.segments(*plan));
    ASSERT_TRUE(merged.has_value());
    store.replace(*plan, std::move(*merged));
    EXPECT_EQ(segment_ids(store), (std::vector<uint64_t>{10, 9}));
    EXPECT_EQ(manifest_of(store), "10\n9\n");
    EXPECT_EQ(store.live_docs(), 9u);
    EXPECT_FALSE(store.merge_plan().has_value());
}

}  // namespace
}  // namespace kestrin::content
