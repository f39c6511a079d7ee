#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrin/index.h"
#include "kestrin/query/internal/names.h"
#include "kestrin/query/internal/scan.h"
#include "kestrin/query/live_view.h"
#include "kestrin/query/search.h"
#include "query_reference.h"

namespace kestrin::query {
namespace {

constexpr uint32_t kNow = 1'700'000'000;

// Fewer random rounds under AddressSanitizer, where every search is slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kRounds = 150;
#else
constexpr size_t kRounds = 400;
#endif

const std::vector<std::string> kWords = {
    "doc",          "docs",   "document", "report",   "notes",   "main",  "src",         "lib",
    "test",         "build",  "readme",   "Makefile", "photo",   "image", "invoice",     "quarterly",
    "data",         "config", "FooBar",   "fooBar2",  "Read Me", "2023",  "caf\xC3\xA9", "cafe\xCC\x81",
    "node_modules", "cache",  "tmp",      "old",      "app",     "x",
};
const std::vector<std::string> kExts = {"", ".txt", ".md", ".rs", ".pdf", ".jpg", ".tar.gz", ".c", ".h", ".log"};

struct Corpus {
    index::Index idx;
    Overlay overlay;
    std::vector<uint64_t> hidden;
};

std::string random_name(std::mt19937& rng) {
    std::string name;
    if (rng() % 12 == 0)
        name = ".";
    size_t parts = 1 + rng() % 3;
    const char* seps[] = {"_", "-", " ", ""};
    for (size_t i = 0; i < parts; ++i) {
        if (i)
            name += seps[rng() % 4];
        name += kWords[rng() % kWords.size()];
    }
    if (rng() % 40 == 0)
        name += std::string(70, 'q');
    name += kExts[rng() % kExts.size()];
    if (rng() % 30 == 0)
        name += ".app";
    return name;
}

Corpus make_corpus(uint32_t seed, size_t items) {
    std::mt19937 rng(seed);
    std::vector<std::string> folders = {"/home", "/home/ann", "/usr", "/opt", "/home/ann/src", "/home/ann/docs"};
    std::vector<index::Item> list;
    for (const std::string& f : folders)
        list.push_back({f, 1, 0, kNow - 1000});
    for (size_t i = 0; i < items; ++i) {
        const std::string& parent = folders[rng() % folders.size()];
        std::string path = parent + "/" + random_name(rng);
        bool folder = rng() % 6 == 0;
        index::Item item;
        item.path = path;
        item.flags = folder ? 1 : (rng() % 25 == 0 ? 2 : 0);
        if (rng() % 20 == 0)
            item.flags |= walk::kHidden;
        item.size = rng() % 5000;
        item.mtime = kNow - static_cast<uint32_t>(rng() % 50'000'000) + (rng() % 10 == 0 ? 5000 : 0);
        if (folder && std::find(folders.begin(), folders.end(), path) == folders.end())
            folders.push_back(path);
        list.push_back(item);
    }
    // Folders added as files later keep their first kind; drop duplicate paths.
    std::set<std::string> seen;
    std::vector<index::Item> unique;
    for (auto& it : list) {
        if (seen.insert(it.path).second)
            unique.push_back(it);
    }
    Corpus c{index::Index::build(index::listings_of(unique), 0, kNow, "/home/ann"), {}, {}};
    // Two changed folders: their index entries are superseded by overlay records.
    c.hidden.assign((c.idx.entries() + 63) / 64, 0);
    std::vector<OverlayFolder> changed;
    for (const char* dir : {"/home/ann/docs", "/opt"}) {
        auto e = c.idx.lookup(dir);
        if (!e)
            continue;
        auto f = c.idx.folder_of(*e);
        if (!f)
            continue;
        auto [first, end] = c.idx.children(*f);
        OverlayFolder of{dir, {}};
        for (uint32_t x = first; x < end; ++x) {
            c.hidden[x / 64] |= uint64_t{1} << (x % 64);
            if (rng() % 4 == 0)
                continue;
            OEnt rec{c.idx.size(x), c.idx.mtime(x), c.idx.flags(x), static_cast<int8_t>(c.idx.folder_bias(*f))};
            of.children.emplace_back(std::string(c.idx.entry_name(x).view()), rec);
        }
        for (int k = 0; k < 150; ++k) {
            OEnt rec{rng() % 5000, kNow - static_cast<uint32_t>(rng() % 4'000'000), static_cast<uint8_t>(rng() % 3),
                     static_cast<int8_t>(static_cast<int>(rng() % 40) - 20)};
            of.children.emplace_back(random_name(rng), rec);
        }
        changed.push_back(std::move(of));
    }
    c.overlay = Overlay::of_folders(changed);
    return c;
}

std::string typo_of(std::string w, std::mt19937& rng) {
    if (w.size() < 5)
        return w;
    size_t i = 1 + rng() % (w.size() - 2);
    switch (rng() % 3) {
        case 0:
            std::swap(w[i], w[i + 1]);
            break;
        case 1:
            w[i] = 'z';
            break;
        default:
            w.erase(i, 1);
    }
    return w;
}

std::string random_word(std::mt19937& rng) {
    std::string w = kWords[rng() % kWords.size()];
    if (w.find(' ') != std::string::npos)
        w = "\"" + w + "\"";
    if (rng() % 4 == 0 && w.size() > 3 && w[0] != '"')
        w = w.substr(0, 2 + rng() % (w.size() - 2));
    if (rng() % 5 == 0)
        w = typo_of(w, rng);
    switch (rng() % 20) {
        case 0:
        case 1:
            return "!" + w;
        case 2:
            return "^" + w;
        case 3:
            return "'" + w;
        case 4:
            return w + "$";
        case 5:
            return w + "/" + kWords[rng() % kWords.size()];
        default:
            return w;
    }
}

const std::vector<std::string> kExtras = {
    "ext:md",  "ext:txt,rs",   "type:doc",      "size:<2000",    "size:100..3000", "mtime:<30d", "kind:f",
    "kind:d",  "in:/home/ann", "in:/opt",       "in:/missing",   "*.rs",           "src/*.c",    "!tmp*",
    "docs/",   "!src/",        "**/src/**",     "{main,notes}*", "re:^d",          "path:ann/",  "limit:5",
    "limit:0", "limit:300",    "/home/ann/*/*", "!*.log",        "type:app",       "mtime:>1y",  "*doc*",
    "[dr]e*",  "!*os*",        "?ain*",         "./src/*",       "!kind:d",
};

std::string random_query(std::mt19937& rng) {
    std::string q;
    size_t words = rng() % 5;
    for (size_t i = 0; i < words; ++i)
        q += random_word(rng) + " ";
    size_t extras = rng() % 3 == 0 ? 1 + rng() % 2 : 0;
    for (size_t i = 0; i < extras; ++i)
        q += kExtras[rng() % kExtras.size()] + " ";
    return q;
}

std::string describe(const std::vector<Hit>& hits) {
    std::string out;
    for (const Hit& h : hits) {
        out += std::to_string(h.score) + " " + (h.path ? *h.path : "#" + std::to_string(h.id)) + "\n";
    }
    return out;
}

void expect_same(const std::vector<Hit>& got, const std::vector<Hit>& want, const std::string& what) {
    ASSERT_EQ(describe(got), describe(want)) << what;
}

std::vector<Hit> in_arena(int threads, const std::function<std::vector<Hit>()>& f) {
    tbb::task_arena arena(threads);
    std::vector<Hit> out;
    arena.execute([&] { out = f(); });
    return out;
}

class QuerySearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { corpus_ = new Corpus(make_corpus(11, 2500)); }
    static void TearDownTestSuite() {
        delete corpus_;
        corpus_ = nullptr;
    }
    static Corpus* corpus_;

    Live live(NameCache* cache) const { return {&corpus_->idx, &corpus_->overlay, &corpus_->hidden, cache}; }
};
Corpus* QuerySearch::corpus_ = nullptr;

TEST_F(QuerySearch, MatchesReferenceOnRandomQueries) {
    std::mt19937 rng(20261214);
    struct Mode {
        const char* name;
        int threads;
        SearchOptions opt;
    };
    const uint8_t all = kGlobRanges | kRanked | kDriven | kSpread;
    std::vector<Mode> modes = {
        {"default, 1 thread", 1, {kNow, 60000, 4096}},
        {"fan-out, 2 threads", 2, {kNow, 60000, 0}},
        {"fan-out, 8 threads", 8, {kNow, 60000, 0}},
        {"full scan, 8 threads", 8, {kNow, 0, 0}},
        {"full scan, 1 thread", 1, {kNow, 0, 4096}},
        {"no strategies, 8 threads", 8, {kNow, 60000, 0, 0, all}},
        {"no glob ranges, full scan", 8, {kNow, 0, 0, 0, kGlobRanges}},
        {"strategies forced, 1 thread", 1, {kNow, 60000, 4096, all, 0}},
        {"strategies forced, 2 threads", 2, {kNow, 60000, 0, all, 0}},
        {"strategies forced, 8 threads", 8, {kNow, 60000, 0, all, 0}},
        {"ranked forced", 8, {kNow, 60000, 0, kRanked, kDriven | kSpread}},
        {"driven forced", 8, {kNow, 60000, 0, kDriven, kRanked | kSpread}},
        {"spread forced", 8, {kNow, 60000, 0, kSpread, kRanked | kDriven}},
        {"named forced, 1 thread", 1, {kNow, 60000, 4096, kNamed, kRanked | kSpread}},
        {"named forced, 8 threads", 8, {kNow, 60000, 0, kNamed, kRanked | kSpread}},
        {"named off", 8, {kNow, 60000, 0, 0, kNamed}},
    };
    size_t with_hits = 0, overlay_hits = 0, rounds = kRounds;
    for (size_t round = 0; round < rounds; ++round) {
        std::string text = random_query(rng);
        auto q = Query::parse(text, "/home/ann", kNow);
        if (!q)
            continue;
        NameCache cache;
        Searcher ref_searcher(live(nullptr), {kNow, 60000, 4096});
        std::vector<Hit> want = reference::search(ref_searcher, *q, kNow);
        with_hits += !want.empty();
        for (const Hit& h : want)
            overlay_hits += h.path.has_value();
        for (const Mode& m : modes) {
            Searcher s(live(&cache), m.opt);
            std::vector<Hit> got = in_arena(m.threads, [&] { return s.search(*q); });
            expect_same(got, want, "query «" + text + "» " + m.name);
        }
    }
    // The generator must exercise real results, index and overlay alike.
    EXPECT_GT(with_hits, rounds / 2);
    EXPECT_GT(overlay_hits, rounds / 4);
    std::printf("%zu of %zu queries with hits, %zu overlay hits\n", with_hits, rounds, overlay_hits);
}

// Queries of the shapes the strategies answer: one word with small limits
// (ranked), several words or negations (driven), several plain words (spread).
std::string strategy_query(std::mt19937& rng) {
    auto word = [&] {
        std::string w = kWords[rng() % kWords.size()];
        if (w.find(' ') != std::string::npos || w.find('\xC3') != std::string::npos ||
            w.find('\xCC') != std::string::npos)
            w = "doc";
        if (rng() % 3 == 0 && w.size() > 2)
            w = w.substr(0, 1 + rng() % (w.size() - 1));
        if (rng() % 6 == 0)
            w = typo_of(w, rng);
        return w;
    };
    std::string q;
    size_t words = 1 + rng() % 3;
    for (size_t i = 0; i < words; ++i)
        q += word() + " ";
    if (rng() % 4 == 0)
        q += "!" + word() + " ";
    const char* extras[] = {"",       "",       "",     "", "ext:txt ", "in:/home/ann ", "*.md ", "{main,notes}* ",
                            "docs/ ", "!src/ ", "re:o "};
    q += extras[rng() % std::size(extras)];
    const char* limits[] = {"limit:1", "limit:3", "limit:10", "limit:25", ""};
    q += limits[rng() % std::size(limits)];
    return q;
}

TEST_F(QuerySearch, StrategiesMatchReference) {
    std::mt19937 rng(777);
    const uint8_t all = kGlobRanges | kRanked | kDriven | kSpread;
    SearchStats stats;
    struct Mode {
        const char* name;
        int threads;
        SearchOptions opt;
    };
    std::vector<Mode> modes = {
        {"forced, 1 thread", 1, {kNow, 60000, 4096, all, 0, &stats}},
        {"forced, 2 threads", 2, {kNow, 60000, 0, all, 0, &stats}},
        {"forced, 8 threads", 8, {kNow, 60000, 0, all, 0, &stats}},
        {"forced, full scans", 8, {kNow, 0, 0, all, 0, &stats}},
        {"ranked only", 8, {kNow, 60000, 0, kRanked, kDriven | kSpread, &stats}},
        {"spread only", 8, {kNow, 60000, 0, kSpread, kRanked | kDriven, &stats}},
        {"off", 8, {kNow, 60000, 0, 0, all, nullptr}},
    };
    for (size_t round = 0; round < kRounds * 3 / 4; ++round) {
        std::string text = strategy_query(rng);
        auto q = Query::parse(text, "/home/ann", kNow);
        if (!q)
            continue;
        Searcher ref_searcher(live(nullptr), {kNow});
        std::vector<Hit> want = reference::search(ref_searcher, *q, kNow);
        for (const Mode& m : modes) {
            NameCache cache;
            Searcher s(live(&cache), m.opt);
            expect_same(in_arena(m.threads, [&] { return s.search(*q); }), want, "query «" + text + "» " + m.name);
        }
    }
    // Each strategy must have answered, not only declined.
    EXPECT_GT(stats.ranked.load(), kRounds / 8);
    EXPECT_GT(stats.driven.load(), kRounds / 8);
    EXPECT_GT(stats.spread.load(), kRounds / 20);
    std::printf("answers: ranked %llu, driven %llu, spread %llu\n", (unsigned long long)stats.ranked.load(),
                (unsigned long long)stats.driven.load(), (unsigned long long)stats.spread.load());
}

TEST_F(QuerySearch, TypingLetterByLetterReusesTheCache) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        std::string full = random_query(rng);
        NameCache warm;
        for (size_t n = 1; n <= full.size(); ++n) {
            auto q = Query::parse(full.substr(0, n), "/home/ann", kNow);
            if (!q)
                continue;
            Searcher cold_searcher(live(nullptr), {kNow, 60000, 4096});
            std::vector<Hit> want = reference::search(cold_searcher, *q, kNow);
            Searcher s(live(&warm), {kNow, 60000, 16});
            std::vector<Hit> got = in_arena(8, [&] { return s.search(*q); });
            expect_same(got, want, "prefix «" + full.substr(0, n) + "»");
        }
        warm.trim_if_idle(std::chrono::nanoseconds(0));
        EXPECT_FALSE(warm.holds_table());
    }
}

TEST_F(QuerySearch, OrderAndKeys) {
    Searcher s(live(nullptr), {kNow});
    auto q = Query::parse("", "/home/ann", kNow);
    ASSERT_TRUE(q);
    std::vector<Hit> hits = s.search(*q);
    ASSERT_EQ(hits.size(), 50u);
    for (size_t i = 1; i < hits.size(); ++i)
        EXPECT_GE(s.sort_key(hits[i - 1]), s.sort_key(hits[i]));
    Hit neg{std::nullopt, -1, 5}, zero{std::nullopt, 0, 5};
    EXPECT_LT(s.sort_key(neg), s.sort_key(zero));
    uint64_t key = entry_key(-7, 1234, true);
    Hit back = hit_of_key(key);
    EXPECT_EQ(back.score, -7);
    EXPECT_EQ(back.id, 1234u);
    // A huge typed limit is only a bound: every hit comes back, nothing is reserved for it.
    auto huge = Query::parse("limit:18446744073709551615 doc", "/home/ann", kNow);
    ASSERT_TRUE(huge);
    std::vector<Hit> all = s.search(*huge);
    EXPECT_GT(all.size(), 50u);
    EXPECT_LE(all.size(), corpus_->idx.entries() + corpus_->overlay.slot_count());
    // A cache handed to a search over another index never serves that index's table.
    NameCache shared;
    Searcher first(live(&shared), {kNow});
    first.search(*huge);
    std::vector<index::Item> tiny = {{"/home/ann/doc.txt", 0, 1, kNow}};
    index::Index other = index::Index::build(index::listings_of(tiny), 0, kNow, "/home/ann");
    Searcher second(Live{&other, nullptr, nullptr, &shared}, {kNow});
    std::vector<Hit> one = second.search(*huge);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(other.path(one[0].id), "/home/ann/doc.txt");
    auto none = Query::parse("limit:0 doc", "/home/ann", kNow);
    EXPECT_TRUE(s.search(*none).empty());
    auto missing = Query::parse("in:/nope doc", "/home/ann", kNow);
    EXPECT_TRUE(s.search_base(*missing).empty());
}

TEST(QuerySearchSmall, TypoRetryAndFoundWell) {
    std::vector<index::Item> items = {
        {"/home/ann/document.pdf", 0, 10, kNow - 100},
        {"/home/ann/doc_notes.txt", 0, 10, kNow - 100},
        {"/home/ann/other.txt", 0, 10, kNow - 100},
    };
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    Searcher s(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
    auto names_of = [&](std::string_view text) {
        auto q = Query::parse(text, "/home/ann", kNow);
        EXPECT_TRUE(q);
        std::vector<std::string> out;
        for (const Hit& h : s.search(*q))
            out.push_back(idx.path(h.id));
        return out;
    };
    // Two edits need the deep matcher of the retry pass.
    EXPECT_EQ(names_of("dcoumnet"), (std::vector<std::string>{"/home/ann/document.pdf"}));
    EXPECT_EQ(names_of("documnet"), (std::vector<std::string>{"/home/ann/document.pdf"}));
    EXPECT_TRUE(names_of("zzzzzzzz").empty());

    Query q;
    q.push_token("docnot");
    q.push_token("documnet");
    q.push_token("xyzzy");
    EXPECT_TRUE(found_well(q.tokens[0], "/x/doc_notes.txt"));
    EXPECT_TRUE(found_well(q.tokens[1], "/x/document.pdf"));
    EXPECT_FALSE(found_well(q.tokens[2], "/x/document.pdf"));
}

TEST_F(QuerySearch, CacheIdleTrimAndTopFolders) {
    NameCache cache;
    Searcher s(live(&cache), {kNow});
    auto q = Query::parse("doc", "/home/ann", kNow);
    s.search(*q);
    ASSERT_TRUE(cache.holds_table());
    cache.trim_if_idle(std::chrono::seconds(60));
    EXPECT_TRUE(cache.holds_table()) << "a fresh table is kept";
    cache.trim_if_idle(std::chrono::nanoseconds(0));
    EXPECT_FALSE(cache.holds_table());
    const auto& [threshold, ids] = cache.top_dirs(corpus_->idx);
    uint64_t children = 0;
    for (uint32_t f : ids) {
        EXPECT_GT(corpus_->idx.folder_bias(f), threshold);
        children += corpus_->idx.child_count(f);
    }
    EXPECT_LE(children, 4096u);
    EXPECT_FALSE(ids.empty());
}

TEST(QuerySearchSmall, EntryStepTerms) {
    const uint32_t old = kNow - 40'000'000;  // older than a year: no recency
    std::vector<index::Item> items = {
        {"/p/src/main.c", 0, 1, old},       {"/p/src/x/main.c", 0, 1, old},     {"/p/main/src.txt", 0, 1, old},
        {"/q/day.txt", 0, 1, kNow - 86400}, {"/q/dax.txt", 0, 1, kNow - 86401}, {"/q/Editor.app", 1, 0, old},
        {"/q/Editor.apq", 1, 0, old},       {"/r/Editor.app", 0, 1, old},       {"/old/keep.txt", 0, 1, old},
        {"/p/old/sub/keep.txt", 0, 1, old},
    };
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    Searcher s(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
    auto scores = [&](std::string_view text) {
        auto q = Query::parse(text, "/h", kNow);
        EXPECT_TRUE(q);
        std::map<std::string, int32_t> out;
        for (const Hit& h : s.search(*q))
            out[idx.path(h.id)] = h.score;
        return out;
    };
    auto bias = [&](std::string_view path) { return idx.folder_bias(idx.parent_folder(*idx.lookup(path))); };
    auto q = Query::parse("src/main", "/h", kNow);
    int32_t main_c = token_score("main.c", nullptr, kAllFlags, q->tokens[1]).score;
    int32_t src = token_score("src", nullptr, kAllFlags, q->tokens[0]).score;
    int32_t src_txt = token_score("src.txt", nullptr, kAllFlags, q->tokens[0]).score;
    int32_t main_dir = token_score("main", nullptr, kAllFlags, q->tokens[1]).score;
    auto slash = scores("src/main");
    EXPECT_EQ(slash["/p/src/main.c"], main_c + src * 3 / 4 + 30 + bias("/p/src/main.c"));
    EXPECT_EQ(slash["/p/src/x/main.c"], main_c + src * 3 / 4 + bias("/p/src/x/main.c"));
    EXPECT_EQ(slash["/p/main/src.txt"], src_txt + main_dir * 3 / 4 - 40 + bias("/p/main/src.txt"));

    auto recent = scores("da");
    EXPECT_EQ(recent["/q/day.txt"] - recent["/q/dax.txt"], 3) << "+10 at 86400 s, +7 at 86401 s";
    auto apps = scores("editor");
    EXPECT_EQ(apps["/q/Editor.app"] - apps["/q/Editor.apq"], 25);
    EXPECT_EQ(apps["/r/Editor.app"] + bias("/q/Editor.app") - bias("/r/Editor.app"), apps["/q/Editor.apq"]);
    auto negated = scores("keep !old");
    EXPECT_TRUE(negated.empty()) << "a negated word on any folder above hides the entry";
}

TEST(QueryLiveView, SearchesTheLiveIndexAsTheReferenceDoes) {
    std::mt19937 rng(9);
    std::vector<index::Item> items;
    for (int i = 0; i < 600; ++i) {
        const char* dirs[] = {"/home/ann/docs", "/home/ann/src", "/opt/x"};
        items.push_back({std::string(dirs[rng() % 3]) + "/" + random_name(rng), 0, rng() % 100,
                         static_cast<uint32_t>(kNow - rng() % 9'000'000)});
    }
    std::set<std::string> seen;
    std::vector<index::Item> unique;
    for (auto& it : items) {
        if (seen.insert(it.path).second)
            unique.push_back(it);
    }
    live::Live l = live::Live::lazy(index::Index::build(index::listings_of(unique), 0, kNow, "/home/ann"));
    // Replace the docs folder: its index entries are hidden, new records join the overlay.
    auto docs = l.index.lookup("/home/ann/docs");
    ASSERT_TRUE(docs);
    auto [first, end] = l.index.children(*l.index.folder_of(*docs));
    for (uint32_t e = first; e < end; ++e)
        l.kill_subtree(e);
    for (int i = 0; i < 300; ++i) {
        std::string name = random_name(rng);
        live::OEnt rec;
        rec.size = rng() % 100;
        rec.mtime = kNow - static_cast<uint32_t>(rng() % 9'000'000);
        rec.kind = static_cast<uint8_t>(rng() % 2);
        rec.mask = index::name_mask(name);
        l.put("/home/ann/docs/" + name, rec);
    }
    LiveView view(l);
    ASSERT_EQ(view.live().cache, l.name_cache.get());
    size_t overlay_hits = 0;
    for (int round = 0; round < 150; ++round) {
        std::string text = random_query(rng);
        auto q = Query::parse(text, "/home/ann", kNow);
        if (!q)
            continue;
        Searcher ref(view.live(), {kNow});
        std::vector<Hit> want = reference::search(ref, *q, kNow);
        for (const Hit& h : want)
            overlay_hits += h.path.has_value();
        Searcher s(view.live(), {kNow, 60000, 0});
        expect_same(in_arena(8, [&] { return s.search(*q); }), want, "query «" + text + "»");
    }
    EXPECT_GT(overlay_hits, 0u);
}

TEST(QueryTokenBits, PrefilterAgreesWithTheScorer) {
    std::mt19937 rng(77);
    std::vector<index::Item> items;
    std::set<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        std::string name = random_name(rng);
        if (names.insert(name).second)
            items.push_back({"/d/" + name, 0, 1, kNow});
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    size_t checked = 0, typo_only = 0;
    for (int round = 0; round < 300; ++round) {
        Query q;
        q.push_token(typo_of(kWords[rng() % kWords.size()], rng));
        if (q.tokens.empty())
            continue;
        Token t = q.tokens[0];
        if (rng() % 2)
            t.set_typos(true);
        TokenBits bits(idx, t);
        for (uint32_t n = 1; n < idx.names(); ++n) {
            std::string_view name = idx.uname(n).view();
            TokenBits::Word w = bits.word(n / 64);
            uint64_t bit = uint64_t{1} << (n % 64);
            SCOPED_TRACE(t.text + (t.deep ? " (deep) / " : " / ") + std::string(name));
            // Plain matches are never screened out; without the deep matcher no match is.
            if (fuzzy_score_capped(name, nullptr, t.text, 116).matched) {
                ASSERT_TRUE(w.strict & bit);
            }
            Match open = token_score(name, nullptr, kAllFlags, t);
            if (!t.deep && open.matched) {
                ASSERT_TRUE(w.any & bit);
            }
            // The index's flags and the name-mask gate give the same answer.
            uint32_t from_bits = ((w.strict & bit) ? kPlainAllowed : 0) | ((w.typo & bit) ? kTypoAllowed : 0) |
                                 (name.find(' ') != std::string_view::npos ? kAfterSpaces : 0);
            Match by_bits = (w.any & bit) ? token_score(name, nullptr, from_bits, t) : Match{};
            uint32_t gate = gate_flags(t, name_mask(name));
            Match by_mask = gate ? token_score(name, nullptr, gate, t) : Match{};
            ASSERT_EQ(by_bits.matched, by_mask.matched);
            if (by_bits.matched) {
                ASSERT_EQ(by_bits.score, by_mask.score);
            }
            checked += by_mask.matched;
            typo_only += by_mask.matched && !fuzzy_score_capped(name, nullptr, t.text, 116).matched;
        }
    }
    EXPECT_GT(checked, 1000u);
    EXPECT_GT(typo_only, 10u);
}

TEST(QuerySearchSmall, IndexAndOverlayScoreAnItemAlike) {
    // The same items under /a (index) and /b (overlay, same records and prior):
    // every query must give both copies the same score.
    std::mt19937 rng(31);
    const uint32_t old = kNow - 40'000'000;
    std::vector<index::Item> items;
    std::vector<std::string> rel;
    for (int i = 0; i < 150; ++i) {
        std::string r = random_name(rng) + "/" + random_name(rng) + "/" + random_name(rng);
        rel.push_back(r);
        items.push_back({"/a/" + r, 0, 7, old});
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    std::map<std::string, std::vector<std::pair<std::string, OEnt>>> by_folder;
    for (const std::string& r : rel) {
        auto e = idx.lookup("/a/" + r);
        if (!e)
            continue;
        std::string b = "/b/" + r;
        size_t slash = b.rfind('/');
        int8_t prior = idx.folder_bias(idx.parent_folder(*e));
        by_folder[b.substr(0, slash)].push_back({b.substr(slash + 1), OEnt{7, old, 0, prior}});
    }
    std::vector<OverlayFolder> folders;
    for (auto& [path, children] : by_folder)
        folders.push_back({path, children});
    Overlay overlay = Overlay::of_folders(folders);
    Searcher s(Live{&idx, &overlay, nullptr, nullptr}, {kNow});
    size_t compared = 0;
    for (int round = 0; round < 300; ++round) {
        Query q;
        size_t words = 2 + rng() % 3;
        for (size_t i = 0; i < words; ++i)
            q.push_token(typo_of(kWords[rng() % kWords.size()], rng));
        if (rng() % 2) {
            for (Token& t : q.tokens)
                t.set_typos(true);
        }
        q.limit = 100000;
        std::map<std::string, int32_t> index_scores, overlay_scores;
        std::set<std::string> leaves(rel.begin(), rel.end());
        for (const Hit& h : s.search_once(q)) {
            std::string path = h.path ? "/a" + h.path->substr(2) : idx.path(h.id);
            if (!leaves.count(path.substr(3)))
                continue;  // folders exist only in the index copy
            (h.path ? overlay_scores : index_scores)[path] = h.score;
        }
        ASSERT_EQ(index_scores, overlay_scores) << q.tokens[0].text;
        compared += index_scores.size();
    }
    EXPECT_GT(compared, 100u);
}

TEST(QuerySearchSmall, NamedCandidatesMatchReference) {
    // Entries below folders bearing one word whose own names bear another,
    // nested matching folders, names bearing both, entries bearing no word
    // inside a fully matching folder, and matches outside an in: folder:
    // the driven search answered from the entries of every matching name,
    // forced, and by its driving word must both give the reference's hits.
    std::vector<index::Item> items;
    auto add = [&](const std::string& path, uint8_t flags, uint64_t size, uint32_t age) {
        items.push_back({path, flags, size, kNow - age});
    };
    for (const char* dir : {"/home", "/home/ann", "/home/bob", "/opt"})
        add(dir, 1, 0, 9000);
    add("/home/ann/src", 1, 0, 100);
    add("/home/ann/src/parser.c", 0, 40, 200);
    add("/home/ann/src/lexer.c", 0, 40, 200);
    add("/home/ann/src/src_parser.h", 0, 900, 90'000'000);
    add("/home/ann/src/deep", 1, 0, 300);
    add("/home/ann/src/deep/parser", 1, 0, 300);
    add("/home/ann/src/deep/parser/src", 1, 0, 300);
    add("/home/ann/src/deep/parser/src/parser.rs", 0, 70, 5'000'000);
    add("/home/ann/src/deep/parser/util.c", 0, 10, 400);
    add("/home/ann/parser_tools", 1, 0, 100);
    add("/home/ann/parser_tools/src", 1, 0, 100);
    add("/home/ann/parser_tools/src/main.c", 0, 30, 100);
    add("/home/ann/parser_tools/src/parse.c", 0, 3000, 100);
    add("/home/ann/docs", 1, 0, 100);
    add("/home/ann/docs/parser.txt", 0, 50, 100);
    add("/home/ann/docs/srcs.txt", 0, 50, 100);
    add("/home/bob/src", 1, 0, 100);
    add("/home/bob/src/parser", 1, 0, 50'000'000);
    add("/home/bob/src/parser/grammar.y", 0, 20, 100);
    add("/opt/src_old", 1, 0, 100);
    add("/opt/src_old/x", 1, 0, 100);
    add("/opt/src_old/x/parser.rs", 0, 5000, 100);
    add("/opt/src_old/x/parzer.rs", 0, 5000, 100);
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    const std::vector<std::string> texts = {
        "src parser",
        "parser src",
        "src parser in:/home/ann/src",
        "src parser in:/home/bob",
        "src parser kind:d",
        "src parser kind:f",
        "src parser size:<100",
        "src parser mtime:<30d",
        "src parser ext:rs",
        "src parse tools",
        "src parsre",
        "src parser !lexer",
        "src parser *.rs",
        "src parser limit:2",
    };
    size_t with_hits = 0;
    for (const std::string& text : texts) {
        auto q = Query::parse(text, "/home/ann", kNow);
        ASSERT_TRUE(q) << text;
        Searcher ref(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
        std::vector<Hit> want = reference::search(ref, *q, kNow);
        with_hits += !want.empty();
        const bool named_applies = text.find('!') == std::string::npos;
        for (uint64_t fanout : {uint64_t{0}, uint64_t{4096}}) {
            for (uint8_t on : {uint8_t{kDriven | kNamed}, uint8_t{kDriven}}) {
                SearchStats stats;
                SearchOptions opt{kNow, 60000, fanout, on, kRanked | kSpread, &stats};
                if (!(on & kNamed))
                    opt.force_off |= kNamed;
                Searcher s(Live{&idx, nullptr, nullptr, nullptr}, opt);
                std::string what = "query «" + text + "»" + ((on & kNamed) ? " named" : " driving word") + " fan-out " +
                                   std::to_string(fanout);
                expect_same(in_arena(4, [&] { return s.search(*q); }), want, what);
                EXPECT_EQ(stats.named.load() > 0, (on & kNamed) && named_applies) << what;
            }
        }
    }
    EXPECT_GE(with_hits, texts.size() - 2);
}

TEST(QuerySearchSmall, DrivenSubtreesBelowTheFloorMatchReference) {
    // Folders bearing the driving word ("quokka") in many places: at home
    // (bias 15), where the best names lie in the later folders; below
    // node_modules (bias -15), which the floor of the top hits leaves out;
    // and below folders of low bias, each holding an entry that reaches the
    // top hits all the same: in an Applications folder (higher bias), a
    // fresh file (recency), an app bundle (app bonus). Names of "parser",
    // "grammar" and "token" are common outside those folders, so the
    // subtrees are read entry by entry; "lexer" names are few, so the
    // entries bearing them are found through their postings, each name
    // passed over once its bound is at the floor. Either way the driven
    // search must give the reference's hits, before and after prefault
    // (newest days per name).
    constexpr uint32_t kOld = kNow - 40'000'000;
    std::vector<index::Item> items;
    auto add = [&](const std::string& path, uint8_t flags, uint32_t mtime) {
        items.push_back({path, flags, 10, mtime});
    };
    struct Word {
        std::string text;
        bool common, bias_trap, fresh_trap, app_trap;
    };
    const std::vector<Word> words = {{"parser", true, true, false, false},
                                     {"grammar", true, false, true, false},
                                     {"token", true, false, false, true},
                                     {"lexer", false, true, true, true}};
    for (int i = 0; i < 100; ++i) {
        std::string dir = "/home/ann/proj" + std::to_string(100 + i) + "/quokka";
        add(dir, 1, kOld);
        add(dir + "/notes.txt", 0, kOld);
        for (const Word& w : words) {
            if (i < 12) {
                add(dir + "/" + w.text + "_" + std::to_string(i) + ".c", 0, kOld);
                add(dir + "/" + w.text + "_main_" + std::to_string(i) + ".h", 0, kOld);
            } else {
                add(dir + "/" + w.text + ".c", 0, kOld - static_cast<uint32_t>(i));
                add(dir + "/" + w.text + ".h", 0, kOld);
            }
        }
    }
    for (int j = 0; j < 30; ++j) {
        std::string dir = "/home/ann/node_modules/pkg" + std::to_string(10 + j) + "/quokka";
        add(dir, 1, kOld);
        add(dir + "/deep", 1, kOld);
        add(dir + "/deep/util.c", 0, kOld);
        for (const Word& w : words) {
            add(dir + "/" + w.text + ".c", 0, kOld);
            add(dir + "/deep/" + w.text + ".py", 0, kOld);
        }
    }
    for (const Word& w : words) {
        if (w.common) {
            for (int j = 0; j < 1500; ++j)
                add("/home/ann/misc/m" + std::to_string(j) + "/" + w.text + ".c", 0, kOld);
        }
        if (w.bias_trap)
            add("/home/ann/build/quokka/Applications/" + w.text + ".rs", 0, kOld);
        if (w.fresh_trap)
            add("/home/ann/zz/Application Support/quokka/" + w.text + ".py", 0, kNow - 100);
        if (w.app_trap) {
            add("/home/ann/tmp/quokka/" + w.text + ".app", 1, kOld);
            add("/home/ann/tmp/quokka/" + w.text + ".app/Info.plist", 0, kOld);
        }
        add("/home/ann/proj100/quokka/quokka_" + w.text + ".c", 0, kOld);
        add("/home/ann/node_modules/pkg10/quokka/quokka_" + w.text + ".c", 0, kOld);
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    std::vector<std::string> texts;
    for (const Word& word : words) {
        const std::string& w = word.text;
        for (const std::string& text :
             {"quokka " + w + " limit:1", "quokka " + w + " limit:3", "quokka " + w + " limit:8",
              "quokka " + w + " limit:20", "quokka " + w + " limit:60", w + " quokka limit:5",
              "quokka " + w.substr(0, 4) + " limit:10", "quokka " + w + " kind:f limit:5", "quokka " + w + " ext:c",
              "quokka/" + w + " limit:5", "quokka " + w + " in:/home/ann/node_modules limit:4"})
            texts.push_back(text);
    }
    Searcher ref(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
    std::map<std::string, std::vector<Hit>> wanted;
    uint64_t passed_over = 0;
    for (bool built : {false, true}) {
        if (built)
            idx.prefault();
        for (const std::string& text : texts) {
            auto q = Query::parse(text, "/home/ann", kNow);
            ASSERT_TRUE(q) << text;
            if (!wanted.count(text))
                wanted[text] = reference::search(ref, *q, kNow);
            const std::vector<Hit>& want = wanted[text];
            ASSERT_FALSE(want.empty()) << text;
            // Fan-out from 0: the name table and chunks on the pool; from
            // 500: the name table and, for "lexer", one chunk, whose floor
            // has risen when the names bearing a trap come; from 4096: no
            // name table, so no bound.
            for (uint64_t fanout : {uint64_t{0}, uint64_t{500}, uint64_t{4096}}) {
                SearchStats stats;
                SearchOptions opt{kNow, 60000, fanout, kDriven, kRanked | kSpread | kNamed, &stats};
                Searcher s(Live{&idx, nullptr, nullptr, nullptr}, opt);
                std::string what =
                    "query «" + text + "» fan-out " + std::to_string(fanout) + (built ? " after prefault" : "");
                expect_same(in_arena(4, [&] { return s.search(*q); }), want, what);
                EXPECT_EQ(stats.driven.load(), 1u) << what;
                passed_over += stats.bounded_out.load();
            }
        }
    }
    // The bounds must have passed over entries, or the cases above test nothing of them.
    EXPECT_GT(passed_over, 0u);
}

TEST(QuerySearchLarge, MatchesReferenceAtTheRealThresholds) {
    // Over 300k unique names: more than 4096 bitmap words (scoring and the
    // strategies' passes on the pool), tables past 60000 entries (whole-range
    // scans), common words past the ranked search's 20000-name estimate and
    // driving words past the driven search's bounds, without forcing. Under
    // AddressSanitizer a smaller tree keeps the run short.
#if defined(__SANITIZE_ADDRESS__)
    const int items_wanted = 40'000;
#else
    const int items_wanted = 320'000;
#endif
    std::mt19937 rng(4242);
    std::vector<index::Item> items;
    std::vector<std::string> folders = {"/home/ann"};
    for (int i = 0; i < items_wanted; ++i) {
        std::string name = random_name(rng) + "_" + std::to_string(i);
        std::string path = folders[rng() % folders.size()] + "/" + name;
        bool folder = i % 50 == 0;
        if (folder)
            folders.push_back(path);
        items.push_back({path, static_cast<uint8_t>(folder ? 1 : 0), rng() % 1000,
                         static_cast<uint32_t>(kNow - rng() % 90'000'000)});
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
#if !defined(__SANITIZE_ADDRESS__)
    ASSERT_GT(idx.names(), 300'000u);
    ASSERT_GT(idx.name_blocks(), 4096u);
#endif
    std::vector<std::string> texts = {"d",
                                      "r",
                                      "doc",
                                      "doc limit:5",
                                      "o !tmp limit:20",
                                      "doc 1",
                                      "report !tmp",
                                      "invoice_12",
                                      "invoice 12",
                                      "quarterly notes",
                                      "main src",
                                      "readme re:\\.md_1",
                                      "documnet",
                                      "main/notes",
                                      "**/report*/*.md_*",
                                      "ann/*",
                                      "report 31999",
                                      "x 2023 quarterly",
                                      "qqqqqqqqqq doc",
                                      "cafe 12345",
                                      "doc !report*/",
                                      "report_1 !tmp",
                                      "'invoice_1 notes",
                                      "in:\"" + items[50].path + "\" a",
                                      "in:\"" + items[50].path + "\" d o"};
    const uint8_t all = kGlobRanges | kRanked | kDriven | kSpread;
    SearchStats stats, narrow;
    struct Mode {
        const char* name;
        int threads;
        SearchOptions opt;
    };
    std::vector<Mode> modes = {
        // A driving word over the usual candidate bound but within the wide
        // one (an eighth of the index) is taken once the other strategies declined.
        {"narrow driven bound", 8, {kNow, 60000, 4096, 0, 0, &narrow, 16, 2000}},
        {"1 thread", 1, {kNow, 60000, 4096, 0, 0, &stats}},
        {"2 threads", 2, {kNow, 60000, 4096, 0, 0, &stats}},
        {"8 threads", 8, {kNow, 60000, 4096, 0, 0, &stats}},
        {"strategies off", 8, {kNow, 60000, 4096, 0, all, nullptr}},
        {"strategies forced", 8, {kNow, 60000, 4096, all, 0, nullptr}},
    };
    std::vector<std::vector<Hit>> wanted;
    for (const std::string& text : texts) {
        auto q = Query::parse(text, "/home/ann", kNow);
        ASSERT_TRUE(q);
        Searcher ref(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
        const std::vector<Hit>& want = wanted.emplace_back(reference::search(ref, *q, kNow));
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_FALSE(want.empty()) << text;
#endif
        for (const Mode& m : modes) {
            NameCache cache;
            Searcher s(Live{&idx, nullptr, nullptr, &cache}, m.opt);
            expect_same(in_arena(m.threads, [&] { return s.search(*q); }), want, "query «" + text + "» " + m.name);
        }
    }
    // Prefault builds the side tables the strategies use once they exist
    // (the ranked search's newest days).
    idx.prefault();
    for (size_t i = 0; i < texts.size(); ++i) {
        auto q = Query::parse(texts[i], "/home/ann", kNow);
        ASSERT_TRUE(q);
        for (const Mode& m : {modes[3], modes[5]}) {
            NameCache cache;
            Searcher s(Live{&idx, nullptr, nullptr, &cache}, m.opt);
            expect_same(in_arena(m.threads, [&] { return s.search(*q); }), wanted[i],
                        "query «" + texts[i] + "» " + m.name + " after prefault");
        }
    }
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_GT(narrow.driven_wide.load(), 0u) << "some query was answered under the wide bound";
    EXPECT_GT(stats.named.load(), 0u) << "some query without a driving word is answered from its named entries";
    EXPECT_GT(stats.ranked.load(), 0u) << "a common word takes the ranked search at this size";
    EXPECT_GT(stats.driven.load(), 0u);
    EXPECT_GT(stats.spread.load(), 0u);
#endif
    std::printf("answers: ranked %llu, driven %llu, spread %llu\n", (unsigned long long)stats.ranked.load(),
                (unsigned long long)stats.driven.load(), (unsigned long long)stats.spread.load());
}

TEST(QuerySearchSmall, OneLetterTopKIsThePrefixOfTheFullList) {
    // Many names bearing the letter, in tied groups (same name, size and
    // date in several folders): a short list must be the head of a long one
    // and both must equal the reference, whichever strategy answers, before
    // and after prefault builds the table of newest days.
    std::vector<index::Item> items;
    std::vector<std::string> folders = {"/home/ann"};
    for (int i = 0; i < 40000; ++i) {
        std::string folder = folders[static_cast<size_t>(i) % folders.size()];
        if (i % 40 == 0) {
            folders.push_back(folder + "/dir" + std::to_string(i));
            items.push_back({folders.back(), 1, 0, kNow - 5000});
            continue;
        }
        // Each name twice (in two folders, same size and date): tied scores.
        const char* heads[] = {"d", "data", "old_d", "dd ", "x.d"};
        std::string name = heads[(i / 2) % 5] + std::to_string(i / 10) + ".txt";
        items.push_back({folder + "/" + name, 0, 10, kNow - static_cast<uint32_t>((i / 2) % 3) * 700'000});
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    Searcher ref(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
    auto full = Query::parse("d limit:2000", "/home/ann", kNow);
    ASSERT_TRUE(full);
    std::vector<Hit> all = reference::search(ref, *full, kNow);
    ASSERT_GT(all.size(), 500u);
    const uint8_t every = kGlobRanges | kRanked | kDriven | kSpread;
    for (bool built : {false, true}) {
        if (built)
            idx.prefault();
        for (uint64_t k : {1, 7, 50, 300}) {
            auto q = Query::parse("d limit:" + std::to_string(k), "/home/ann", kNow);
            ASSERT_TRUE(q);
            std::vector<Hit> head(all.begin(), all.begin() + static_cast<ptrdiff_t>(k));
            for (uint8_t forced : {uint8_t{0}, uint8_t{kRanked}}) {
                NameCache cache;
                Searcher s(Live{&idx, nullptr, nullptr, &cache}, {kNow, 60000, 0, forced, forced ? uint8_t{0} : every});
                expect_same(in_arena(4, [&] { return s.search(*q); }), head,
                            "limit " + std::to_string(k) + (forced ? " ranked" : " name table") +
                                (built ? " after prefault" : ""));
            }
        }
    }
}

TEST(QuerySearchSmall, RankedSearchLastPassMatchesReference) {
    // More names than the prior list holds (a third of them starting with
    // d), short words borne by most of them and lists long enough that the
    // ranked search's last pass runs:
    // with a floor above every unlisted prior it takes its names from the
    // lists it already holds, below that from a scan. Both give the
    // reference's hits, with the names bounded by the most recency and,
    // after prefault, by their newest entries.
    std::mt19937 rng(77);
    std::vector<index::Item> items;
    std::vector<std::string> folders = {"/home/ann"};
    for (int i = 0; i < 40'000; ++i) {
        std::string head = i % 3 == 0 ? "d" : "";
        std::string path = folders[rng() % folders.size()] + "/" + head + random_name(rng) + std::to_string(i % 997);
        bool folder = i % 60 == 0;
        if (folder)
            folders.push_back(path);
        items.push_back({path, static_cast<uint8_t>(folder ? 1 : 0), rng() % 1000,
                         static_cast<uint32_t>(kNow - rng() % 90'000'000)});
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    ASSERT_GT(idx.names(), 16'384u);
    Searcher ref(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
    std::map<std::string, std::vector<Hit>> wanted;
    for (bool built : {false, true}) {
        if (built)
            idx.prefault();
        for (const char* word : {"d", "o", "ma", "r", "doc", "e"}) {
            for (int k : {10, 50, 400, 3000}) {
                std::string text = std::string(word) + " limit:" + std::to_string(k);
                auto q = Query::parse(text, "/home/ann", kNow);
                ASSERT_TRUE(q);
                if (!wanted.count(text))
                    wanted[text] = reference::search(ref, *q, kNow);
                const std::vector<Hit>& want = wanted[text];
                ASSERT_FALSE(want.empty()) << text;
                for (uint64_t fanout : {uint64_t{0}, uint64_t{4096}}) {
                    NameCache cache;
                    Searcher s(Live{&idx, nullptr, nullptr, &cache}, {kNow, 60000, fanout, kRanked, 0});
                    expect_same(in_arena(4, [&] { return s.search(*q); }), want,
                                text + (built ? " with" : " without") + " newest days, fan-out above " +
                                    std::to_string(fanout));
                }
            }
        }
    }
}

TEST(QuerySearchSmall, RankedSearchBoundsEachNameByItsNewestEntry) {
    // Names of the letter whose entries are aged on either side of the
    // recency steps (and in the future), many of them tied (the same name
    // and date in two folders of the same bias), some with a newer entry in
    // a cache folder of low bias. Once prefault has built the table of
    // newest days the ranked search bounds each name by it; before, by the
    // most recency. Both give the reference's hits.
    struct Ages {
        const char* name;
        std::vector<uint32_t> ages;
    };
    const std::vector<Ages> cases = {
        {"every step",
         {0, 86'399, 86'400, 86'401, 604'800, 604'801, 2'592'000, 2'592'001, 31'536'000, 31'536'001, 90'000'000}},
        {"about a year", {31'449'601, 31'535'999, 31'536'000, 31'536'001, 31'622'400}},
    };
    const std::vector<std::string> folders = {"/home/ann/a", "/home/ann/b", "/home/ann/.cache/c"};
    for (const Ages& c : cases) {
        std::vector<index::Item> items;
        for (const std::string& f : folders)
            items.push_back({f, 1, 0, kNow - 100'000'000});
        const bool mixed = c.ages.size() > 5;
        for (uint32_t i = 0; i < 12000; ++i) {
            const char* heads[] = {"d", "dx", "data_", "add"};
            std::string name = heads[i % 4] + std::to_string(10000 + i) + (i % 3 ? ".txt" : ".md");
            uint32_t mtime = kNow - c.ages[(i / 4) % c.ages.size()];
            if (mixed && i % 97 == 0)
                mtime = kNow + 5000;
            else if (mixed && i % 2)
                mtime = kNow - 90'000'000 - i;
            items.push_back({folders[i % 2] + "/" + name, 0, 10, mtime});
            if (i % 5 == 0)
                items.push_back({folders[1 - i % 2] + "/" + name, 0, 10, mtime});
            if (mixed && i % 7 == 0)
                items.push_back({folders[2] + "/" + name, 0, 10, kNow - 10});
        }
        index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
        Searcher ref(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
        for (bool built : {false, true}) {
            if (built)
                idx.prefault();
            ASSERT_EQ(idx.newest_days_if_built() != nullptr, built);
            for (const char* word : {"d", "da", "in:/home/ann/a d", "d !cache"}) {
                for (int k : {1, 5, 50, 300}) {
                    std::string text = std::string(word) + " limit:" + std::to_string(k);
                    auto q = Query::parse(text, "/home/ann", kNow);
                    ASSERT_TRUE(q);
                    std::vector<Hit> want = reference::search(ref, *q, kNow);
                    ASSERT_FALSE(want.empty()) << text;
                    for (uint64_t fanout : {uint64_t{0}, uint64_t{4096}}) {
                        SearchStats stats;
                        NameCache cache;
                        Searcher s(Live{&idx, nullptr, nullptr, &cache}, {kNow, 60000, fanout, kRanked, 0, &stats});
                        std::string what = std::string(c.name) + ": " + text + (built ? " with" : " without") +
                                           " newest days, fan-out above " + std::to_string(fanout);
                        expect_same(in_arena(4, [&] { return s.search(*q); }), want, what);
                        EXPECT_EQ(stats.ranked.load() + stats.ranked_declined.load(), 1u) << what;
                    }
                }
            }
        }
    }
}

// The query's hits are the reference's, and it took the ranked search (or
// not) without a declined attempt.
void expect_strategy(const index::Index& idx, const char* text, bool ranked) {
    auto q = Query::parse(text, "/home/ann", kNow);
    ASSERT_TRUE(q);
    Searcher ref(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
    std::vector<Hit> want = reference::search(ref, *q, kNow);
    EXPECT_FALSE(want.empty()) << text;
    SearchStats stats;
    NameCache cache;
    Searcher s(Live{&idx, nullptr, nullptr, &cache}, {kNow, 60000, 4096, 0, 0, &stats});
    expect_same(in_arena(4, [&] { return s.search(*q); }), want, text);
    EXPECT_EQ(stats.ranked.load() > 0, ranked) << text;
    EXPECT_EQ(stats.ranked_declined.load(), 0u) << text;
}

TEST(QuerySearchSmall, WordWithAnExtensionTakesTheRankedSearchOnlyWhenManyNamesCarryBoth) {
    // Over 20000 names bearing the letter, nearly all of them .txt and a few
    // .pdf: the ranked search's bound ignores the extension, so for .pdf it
    // would visit the names best bound first and find few hits. Either way
    // the hits are the reference's.
    std::vector<index::Item> items;
    for (int i = 0; i < 30000; ++i) {
        std::string folder = "/home/ann/f" + std::to_string(i % 300);
        if (i < 300)
            items.push_back({folder, 1, 0, kNow - 5000});
        const char* ext = i % 1000 == 7 ? ".pdf" : ".txt";
        items.push_back({folder + "/d" + std::to_string(i) + ext, 0, 10, kNow - static_cast<uint32_t>(i) * 600});
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    ASSERT_GT(idx.names(), 20000u);
    expect_strategy(idx, "d ext:pdf", false);
    expect_strategy(idx, "d ext:txt", true);
}

TEST(QuerySearchSmall, MisspeltWordTakesTheNameTableNotTheRankedSearch) {
    // Over 20000 names bearing the letters of "recipe": the word itself takes
    // the ranked search, a misspelling of it matches only through typos,
    // which keep the ranked search's floor low, and goes to the name table.
    // Either way the hits are the reference's.
    std::vector<index::Item> items;
    for (int i = 0; i < 45000; ++i) {
        std::string folder = "/home/ann/f" + std::to_string(i % 300);
        if (i < 300)
            items.push_back({folder, 1, 0, kNow - 5000});
        const char* head = i % 3 == 0 ? "recipe_" : i % 3 == 1 ? "pierce_" : "price_";
        const char* ext = i % 1000 == 7 ? ".pdf" : ".txt";
        items.push_back({folder + "/" + head + std::to_string(i) + ext, 0, 10, kNow - static_cast<uint32_t>(i) * 600});
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    ASSERT_GT(idx.names(), 20000u);
    expect_strategy(idx, "recipe", true);
    expect_strategy(idx, "recipie", false);
    expect_strategy(idx, "reicpe", false);
    // With an extension: many names carry the word and .txt, few .pdf; the
    // misspelling stays with the name table whichever extension is asked for.
    expect_strategy(idx, "recipe ext:txt", true);
    expect_strategy(idx, "recipe ext:pdf", false);
    expect_strategy(idx, "recipie ext:txt", false);
    expect_strategy(idx, "recipie ext:pdf", false);
    expect_strategy(idx, "reicpe ext:txt", false);
}

TEST(QueryTopK, CutAndMerge) {
    TopK t(3, 0);
    for (uint64_t k : {10, 50, 20, 40})
        t.keys.push_back(k);
    t.cut();
    std::multiset<uint64_t> kept(t.keys.begin(), t.keys.end());
    EXPECT_EQ(kept, (std::multiset<uint64_t>{20, 40, 50}));
    EXPECT_EQ(t.floor, 20u);
    TopK zero(0, 0);
    zero.push(99);
    EXPECT_TRUE(zero.keys.empty());
    TopK full(2, 0);
    full.keys = {30, 40};
    full.floor = 30;
    TopK part(2, 0);
    part.keys = {25, 35};
    std::vector<TopK> chunks{full, part};
    std::vector<Hit> hits = merge_top(chunks, 2);
    std::multiset<uint64_t> keys;
    for (const Hit& h : hits)
        keys.insert(entry_key(h.score, h.id, false));
    EXPECT_EQ(hits.size(), 2u);
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        uint64_t k = rng() % 20;
        TopK top(k, 0);
        std::vector<uint64_t> all;
        for (int i = 0; i < 500; ++i) {
            uint64_t v = (uint64_t{rng()} << 20) | static_cast<uint64_t>(i);
            all.push_back(v);
            top.push(v);
        }
        top.cut();
        std::sort(all.rbegin(), all.rend());
        all.resize(std::min<size_t>(k, all.size()));
        std::sort(top.keys.rbegin(), top.keys.rend());
        EXPECT_EQ(top.keys, all);
    }
}

TEST(QueryTopK, SharedFloorKeepsTheBestOfAllChunks) {
    // Chunks that share a floor, fed in turns, merge to the best k of all
    // their keys; a chunk that starts late keeps nothing at or below the
    // floor the others reached.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        uint64_t k = 1 + rng() % 20;
        size_t n = 2 + rng() % 5;
        std::atomic<uint64_t> shared{0};
        std::vector<TopK> chunks(n, TopK(k, 0));
        for (TopK& c : chunks)
            c.shared = &shared;
        std::vector<std::pair<int32_t, uint32_t>> all;
        for (uint32_t id = 0; id < 600; ++id) {
            auto score = static_cast<int32_t>(rng() % 400) - 200;
            all.emplace_back(score, id);
            chunks[rng() % n].push(entry_key(score, id, false));
        }
        for (TopK& c : chunks)
            c.cut();
        std::vector<std::pair<int32_t, uint32_t>> got;
        for (const Hit& h : merge_top(chunks, k))
            got.emplace_back(h.score, h.id);
        auto better = [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        };
        std::sort(all.begin(), all.end(), better);
        all.resize(k);
        std::sort(got.begin(), got.end(), better);
        ASSERT_EQ(got, all) << "round " << round;
    }
    std::atomic<uint64_t> shared{0};
    TopK early(2, 0), late(2, 0);
    early.shared = late.shared = &shared;
    for (int32_t score : {50, 60, 70})
        early.push(entry_key(score, static_cast<uint32_t>(score), false));
    early.cut();
    EXPECT_EQ(shared.load(), entry_key(60, 60, false));
    for (int32_t score : {10, 20, 55})
        late.push(entry_key(score, static_cast<uint32_t>(score), false));
    EXPECT_TRUE(late.keys.empty()) << "every key is below the shared floor";
    late.push(entry_key(80, 80, false));
    EXPECT_EQ(late.keys, std::vector<uint64_t>{entry_key(80, 80, false)});
}

TEST(QueryRanges, Operations) {
    EXPECT_EQ(merge({{5, 9}, {1, 3}, {3, 4}}), (Ranges{{1, 4}, {5, 9}}));
    EXPECT_EQ(intersect({{1, 10}}, {{2, 3}, {5, 20}}), (Ranges{{2, 3}, {5, 10}}));
    EXPECT_EQ(subtract({{1, 10}}, {{2, 3}, {5, 6}}), (Ranges{{1, 2}, {3, 5}, {6, 10}}));
}

TEST(QueryRanges, MembershipAgreesWithAWalkOfTheRanges) {
    // Lists of every length up to 9 (odd and even halvings), adjacent and
    // empty ranges, ids before, inside, between, at the ends and after.
    std::mt19937 rng(31);
    for (size_t len = 0; len <= 9; ++len) {
        for (int round = 0; round < 20; ++round) {
            Ranges r;
            uint32_t at = rng() % 3;
            for (size_t i = 0; i < len; ++i) {
                uint32_t first = at + rng() % 3;
                uint32_t end = first + rng() % 4;
                r.emplace_back(first, end);
                at = end;
            }
            for (uint32_t e = 0; e <= at + 2; ++e) {
                bool want = false;
                for (auto [first, end] : r)
                    want = want || (first <= e && e < end);
                EXPECT_EQ(in_ranges(r, e), want) << "entry " << e << " of " << len << " ranges, round " << round;
            }
        }
    }
    EXPECT_FALSE(in_ranges({}, 0));
    EXPECT_TRUE(in_ranges({{0, 0xFFFFFFFFu}}, 0xFFFFFFFEu));
    EXPECT_FALSE(in_ranges({{0, 0xFFFFFFFFu}}, 0xFFFFFFFFu));
}

TEST(QueryNameKey, Narrowing) {
    auto key = [](std::string_view text) {
        auto q = Query::parse(text, "/h", kNow);
        EXPECT_TRUE(q);
        return NameKey::of(*q, std::nullopt);
    };
    EXPECT_TRUE(key("repo").narrows(key("rep")));
    EXPECT_FALSE(key("rep").narrows(key("repo")));
    EXPECT_FALSE(key("repor").narrows(key("rep")));
    EXPECT_TRUE(key("cab$").narrows(key("ab$")));
    EXPECT_FALSE(key("abc$").narrows(key("ab$")));
    EXPECT_FALSE(key("!old").narrows(key("!old")));
    EXPECT_FALSE(key("rep ext:md").narrows(key("rep")));
    EXPECT_FALSE(key("b a").narrows(key("a b")));
}

TEST(QueryParEach, ResultsInChunkOrder) {
    for (int threads : {1, 8}) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            size_t t = pool_threads();
            for (size_t n : {size_t{0}, size_t{1}, size_t{100}}) {
                auto out = par_each(
                    n, n == 0 ? 0 : std::min(n - 1, t - 1), [] { return 0; },
                    [](int& calls, size_t i) {
                        ++calls;
                        return i * i;
                    });
                ASSERT_EQ(out.size(), n);
                for (size_t i = 0; i < n; ++i)
                    EXPECT_EQ(out[i], i * i);
            }
        });
    }
}

TEST(QueryNameSet, PooledBitmapComesBackEmpty) {
    // Sets built one after another share one pooled bitmap: each must hold
    // its own names alone, with a summary and counts that agree with it.
    std::mt19937 rng(7);
    for (uint64_t words : {uint64_t{1}, uint64_t{100}, uint64_t{5000}}) {
        for (int round = 0; round < 6; ++round) {
            NameSet set(words);
            std::set<uint32_t> names;
            size_t adds = round % 3 == 0 ? 3 : static_cast<size_t>(rng() % (words * 8) + 1);
            for (size_t i = 0; i < adds; ++i) {
                auto n = static_cast<uint32_t>(rng() % (64 * words));
                set.add(n);
                set.add(n);
                names.insert(n);
            }
            ASSERT_EQ(set.words.size(), words);
            std::set<uint32_t> held;
            uint64_t nonzero = 0;
            for (uint64_t w = 0; w < words; ++w) {
                for (uint64_t m = set.words[w]; m; m &= m - 1)
                    held.insert(static_cast<uint32_t>(64 * w + static_cast<uint64_t>(std::countr_zero(m))));
                bool marked = (set.summary[w / 64] >> (w % 64)) & 1;
                EXPECT_EQ(marked, set.words[w] != 0) << "word " << w;
                nonzero += set.words[w] != 0;
            }
            EXPECT_EQ(held, names) << words << " words, round " << round;
            EXPECT_EQ(set.count, names.size());
            EXPECT_EQ(set.nonzero, nonzero);
        }
    }
}

TEST(QueryParEach, EachChunkOnceOwnRunFirst) {
    // A thread walks its own run of chunks first, then the following runs:
    // alone in its arena it meets every chunk in that order. New threads
    // take new runs, so some of them start past chunk 0.
    for (int k = 0; k < 4; ++k) {
        std::thread([] {
            tbb::task_arena arena(1);
            arena.execute([] {
                const size_t n = 10, runs = 4;
                std::vector<size_t> order;
                par_each_homed(
                    n, runs - 1, [] { return 0; },
                    [&](int&, size_t i) {
                        order.push_back(i);
                        return 0;
                    });
                std::vector<size_t> want;
                for (size_t r = 0; r < runs; ++r) {
                    size_t run = (home_of_thread() + r) % runs;
                    for (size_t i = run * n / runs; i < (run + 1) * n / runs; ++i)
                        want.push_back(i);
                }
                EXPECT_EQ(order, want) << "home " << home_of_thread() % runs;
            });
        }).join();
    }
    // On many threads every chunk runs exactly once, whatever the runs' owners do.
    tbb::task_arena arena(8);
    arena.execute([] {
        for (size_t n : {size_t{1}, size_t{7}, size_t{9}, size_t{1000}}) {
            for (size_t h : {size_t{0}, size_t{1}, size_t{7}}) {
                std::vector<std::atomic<int>> calls(n);
                auto out = par_each_homed(
                    n, std::min(n - 1, h), [] { return 0; },
                    [&](int&, size_t i) {
                        calls[i].fetch_add(1);
                        return i;
                    });
                ASSERT_EQ(out.size(), n);
                for (size_t i = 0; i < n; ++i) {
                    EXPECT_EQ(calls[i].load(), 1) << "chunk " << i << " of " << n;
                    EXPECT_EQ(out[i], i);
                }
            }
        }
    });
}

}  // namespace
}  // namespace kestrin::query

namespace kestrin::query {
namespace {

TEST(QueryGlobRanges, FoldersOfTheIndex) {
    std::vector<index::Item> items = {
        {"/Users/ann/Documents/a.txt", 0, 1, kNow},
        {"/Users/bob/Documents/b.txt", 0, 1, kNow},
        {"/Users/bob/Other/c.txt", 0, 1, kNow},
        {"/w/notes/n.md", 0, 1, kNow},
        {"/w/x/notes/m.md", 0, 1, kNow},
        {"/p/SRC/deep/lib.rs", 0, 1, kNow},
        {"/p/src/main.rs", 0, 1, kNow},
        {"/q/a/y/z/b/c.txt", 0, 1, kNow},
        {"/q/b/c.txt", 0, 1, kNow},
    };
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    // Entries inside the ranges of one glob, as paths.
    auto covered = [&](std::string_view text) -> std::optional<std::set<std::string>> {
        auto q = Query::parse(text, "/home/ann", kNow);
        EXPECT_TRUE(q) << text;
        EXPECT_EQ(q->globs.size(), 1u) << text;
        std::set<std::string> out;
        for (const Alt& a : q->globs[0].alts) {
            auto r = alt_ranges(idx, *q, a);
            if (!r)
                return std::nullopt;
            for (auto [s, e] : *r) {
                for (uint32_t x = s; x < e; ++x)
                    out.insert(idx.path(x));
            }
        }
        return out;
    };
    using Paths = std::set<std::string>;
    EXPECT_FALSE(covered("*.txt*")) << "a floating name glob gives up";
    EXPECT_FALSE(covered("**/")) << "only deep folder parts give up";
    EXPECT_EQ(covered("/Users/*/Documents/"), (Paths{"/Users/ann/Documents/a.txt", "/Users/bob/Documents/b.txt"}));
    EXPECT_EQ(covered("in:/w ./notes/*.md"), (Paths{"/w/notes/n.md"}));
    EXPECT_EQ(covered("src/**/*.rs"), (Paths{"/p/SRC/deep", "/p/SRC/deep/lib.rs", "/p/src/main.rs"}))
        << "a trailing deep part takes whole subtrees; literal folders match in any case";
    EXPECT_EQ(covered("a/**/b/c.txt"), (Paths{"/q/a/y/z/b/c.txt"}));
    EXPECT_EQ(covered("nowhere/*.txt"), Paths{}) << "an unknown folder gives an empty list";
    EXPECT_EQ(covered("*ther/*"), (Paths{"/Users/bob/Other/c.txt"})) << "no literal part: a walk of the tree";
    // Parts before the last literal folder: "**" alone lets every folder so
    // named through; anything else is matched against the folders above it,
    // from any start, and not past an in: folder.
    EXPECT_EQ(covered("**/notes/*.md"), (Paths{"/w/notes/n.md", "/w/x/notes/m.md"}));
    EXPECT_EQ(covered("x/notes/*.md"), (Paths{"/w/x/notes/m.md"}));
    EXPECT_EQ(covered("w/**/notes/*.md"), (Paths{"/w/notes/n.md", "/w/x/notes/m.md"}));
    EXPECT_EQ(covered("y/*/b/c.txt"), (Paths{"/q/a/y/z/b/c.txt"}));
    EXPECT_EQ(covered("q/b/*.txt"), (Paths{"/q/b/c.txt"}));
    EXPECT_EQ(covered("in:/w/x notes/*.md"), (Paths{"/w/x/notes/m.md"}));
    EXPECT_EQ(covered("in:/w/x x/notes/*.md"), Paths{}) << "the in: folder is not above its own entries";
    EXPECT_EQ(covered("in:/w/notes notes/*.md"), Paths{}) << "nor is it a folder inside itself";
}

TEST(QueryGlobRanges, FolderGlobsMatchReference) {
    // Folders named like a glob's literal at several depths, in both cases,
    // under folders whose names do or do not match the parts before it.
    std::vector<index::Item> items;
    const char* tops[] = {"/t", "/t/a", "/t/a/b", "/t/Backup", "/t/x/backup", "/t/ab/c/backup", "/t/y/src/backup"};
    for (const char* top : tops) {
        for (const char* leaf : {"backup", "BACKUP/old", "src/backup", "keep"}) {
            std::string folder = std::string(top) + "/" + leaf;
            for (const char* file : {"x.zip", "y.zip", "notes.md", "main.rs"})
                items.push_back({folder + "/" + file, 0, 10, kNow - 4000});
        }
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    Searcher ref(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
    const char* texts[] = {"backup/*.zip",
                           "**/backup/*.zip",
                           "x/backup/*.zip",
                           "a*/**/backup/*.zip",
                           "t/*/backup/*",
                           "backup/old/*.zip",
                           "**/src/backup/*.md",
                           "src/**/*.rs",
                           "!backup/*.zip x",
                           "in:/t/x backup/*.zip",
                           "in:/t/x/backup backup/*.zip",
                           "in:/t/ab c/backup/*.zip limit:3"};
    for (const char* text : texts) {
        auto q = Query::parse(text, "/home/ann", kNow);
        ASSERT_TRUE(q) << text;
        std::vector<Hit> want = reference::search(ref, *q, kNow);
        for (uint8_t off : {uint8_t{0}, uint8_t{kGlobRanges}}) {
            NameCache cache;
            Searcher s(Live{&idx, nullptr, nullptr, &cache}, {kNow, 60000, 0, 0, off});
            expect_same(in_arena(4, [&] { return s.search(*q); }), want,
                        std::string("query «") + text + "»" + (off ? " without glob ranges" : ""));
        }
    }
}

TEST(QuerySearchSmall, GlobsAndExtensionsAloneMatchReference) {
    // Globs and extensions without words score names without reading them
    // (a leading '.' and an ".app" ending come from the name features), and
    // the postings walk passes over entries in no block of 64 that meets a
    // glob's ranges: folders of matching and other names at many places,
    // more than a block apart and past 64 blocks, in both cases, and names
    // that need their bytes (an extension too long for the table, stars
    // around a literal). With a word, names that match it but not the glob
    // keep records that do not pass.
    std::vector<index::Item> items;
    const char* files[] = {"x.zip",   "Y.ZIP",  ".hidden.zip", "data.toml", ".config.toml",           "notes.md",
                           "main.rs", "lib.RS", "zip",         "xylo.zip",  "a.averyveryverylongext", "tool.zip.md"};
    for (int top = 0; top < 96; ++top) {
        std::string base = "/t" + std::to_string(top);
        const char* leaves[] = {"backup", "keep", top % 3 == 0 ? "src/deep" : "Backup", "src", "a", "b"};
        for (const char* leaf : leaves) {
            for (int f = 0; f < 12; ++f) {
                if ((f + top) % 4 == 0)
                    continue;
                items.push_back({base + "/" + leaf + "/" + files[f], 0, uint64_t(10 + f),
                                 kNow - uint32_t(1000 * (top + 1) * (f + 1))});
            }
        }
        items.push_back({base + "/backup/Thing.app", uint8_t(top % 2 ? 1 : 2), 0, kNow - 500});
        items.push_back({base + "/.Other.app", 1, 0, kNow - 90'000'000});
    }
    index::Index idx = index::Index::build(index::listings_of(items), 0, kNow, "/home/ann");
    ASSERT_GT(idx.entries(), 64u * 64) << "ranges must lie in blocks far apart";
    Searcher ref(Live{&idx, nullptr, nullptr, nullptr}, {kNow});
    const char* texts[] = {"backup/*.zip",
                           "*.zip",
                           "**/src/**/*.rs",
                           "src/*",
                           "backup/*",
                           "ext:toml",
                           "*.app",
                           "backup/*.app",
                           "*.averyveryverylongext",
                           "backup/*.averyveryverylongext",
                           "x*.zip",
                           "backup/x*.zip",
                           "!backup/*.zip *.zip",
                           "*.zip !*.md",
                           "in:/t3 backup/*.zip",
                           "backup/*.zip limit:7",
                           "backup/*.zip limit:1000",
                           "x backup/*.zip",
                           "zip backup/*.zip",
                           "backup/*.zip !hidden",
                           "**/src/**/*.rs limit:1000",
                           "kind:d *.app"};
    size_t with_hits = 0;
    for (const char* text : texts) {
        auto q = Query::parse(text, "/home/ann", kNow);
        ASSERT_TRUE(q) << text;
        std::vector<Hit> want = reference::search(ref, *q, kNow);
        with_hits += !want.empty();
        for (uint64_t selective_max : {uint64_t{60000}, uint64_t{0}}) {
            for (uint64_t fanout : {uint64_t{0}, uint64_t{4096}}) {
                for (uint8_t off : {uint8_t{0}, uint8_t{kGlobRanges}}) {
                    NameCache cache;
                    Searcher s(Live{&idx, nullptr, nullptr, &cache}, {kNow, selective_max, fanout, 0, off});
                    expect_same(in_arena(4, [&] { return s.search(*q); }), want,
                                std::string("query «") + text + "»" + (selective_max ? "" : " full scan") +
                                    " fan-out " + std::to_string(fanout) + (off ? " without glob ranges" : ""));
                }
            }
        }
    }
    EXPECT_GE(with_hits, std::size(texts) - 1);
}

TEST(QueryGlobNames, NameTestsThatPassEveryName) {
    struct Case {
        const char* text;
        bool always;
    };
    const Case cases[] = {
        {"report", true},   {"*.zip", true},     {"backup/*.zip", true}, {"backup/*", true},    {"src/**", true},
        {"{*,x*}", true},   {"x*.zip", false},   {"*.zip !*.md", false}, {"!backup/* x", true}, {"!*x* report", false},
        {"{x*,y*}", false}, {"*.tar.gz", false}, {"{*.zip,x*}", false},
    };
    for (const Case& c : cases) {
        auto q = Query::parse(c.text, "/home/ann", kNow);
        ASSERT_TRUE(q) << c.text;
        EXPECT_EQ(q->name_ok_always(), c.always) << c.text;
        if (c.always) {
            for (const char* name : {"x.zip", ".hidden", "", "A B.md", "tool.app"})
                EXPECT_TRUE(q->name_ok(name)) << c.text << " " << name;
        }
    }
}

}  // namespace
}  // namespace kestrin::query
