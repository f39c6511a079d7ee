#include <fcntl.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kestrin/content/build.h"
#include "kestrin/content/candidates.h"
#include "kestrin/content/codec.h"
#include "kestrin/content/docs.h"
#include "kestrin/content/grep.h"
#include "kestrin/content/match.h"
#include "kestrin/content/plan.h"
#include "kestrin/content/search.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"
#include "kestrin/content/unindexed.h"
#include "kestrin/query/query.h"
#include "tests/support/temp_dir.h"

namespace kestrin::content {
namespace {

using testing_support::TempDir;

// ---- small pieces ---------------------------------------------------------------------

TEST(ContentSearch, DocRank) {
    const struct {
        const char* path;
        int rank;
    } cases[] = {
        {"/a/b.txt", 0},    {"/a/.cache/x", -2}, {"/a/.env", -2}, {"/a/app.log", -1}, {"/a/.git/index.lock", -3},
        {"/a/x.jsonl", -1}, {"/a/x.json", 0},    {"/a/.log", -3}, {"/a/b/", 0},       {"/.a/b/", -2},
        {"/a//b.sum", -1},  {"rel.ndjson", -1},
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
    } cases[] = {{' ', 3}, {'e', 3}, {'t', 3}, {'\t', 2}, {'\n', 2}, {'u', 2}, {'7', 1},
                 {'"', 1}, {'_', 1}, {'y', 1}, {'z', 0},  {'E', 0},  {'#', 0}, {'\x80', 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.byte));
        EXPECT_EQ(byte_class(static_cast<uint8_t>(c.byte)), c.cls);
    }
}

TEST(ContentSearch, RankKeyOrdersByRankThenNewest) {
    // Higher rank first; within a rank the newer file; then segment and document.
    std::vector<Ranked> entries = {
        {rank_key(-2, 900), 0, 1}, {rank_key(0, 100), 1, 0}, {rank_key(0, 500), 0, 7},
        {rank_key(-1, 999), 0, 2}, {rank_key(0, 500), 0, 3}, {rank_key(127, 0), 2, 0},
    };
    sort_entries(entries);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const Ranked& e : entries)
        got.emplace_back(e.segment, e.document);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}, {0, 3}, {0, 7}, {1, 0}, {0, 2}, {0, 1}}));
}

TEST(ContentSearch, TopKeepsEveryEntryAndHeadsTheBest) {
    for (size_t n : {size_t{0}, size_t{300}, size_t{4096}, size_t{10'000}}) {
        SCOPED_TRACE(n);
        std::mt19937_64 rng(n);
        std::vector<Ranked> pushed;
        Top top;
        for (size_t i = 0; i < n; ++i) {
            Ranked e{rng() % 5000, static_cast<uint32_t>(i % 3), static_cast<uint32_t>(i)};
            pushed.push_back(e);
            top.push(e);
        }
        Cands c = top.done();
        EXPECT_EQ(c.form, Form::Topped);
        EXPECT_EQ(c.head.size(), std::min<size_t>(n, kHeadSize));
        EXPECT_EQ(c.rest.size(), n - c.head.size());
        EXPECT_EQ(c.count, n);
        std::vector<Ranked> all = c.head;
        all.insert(all.end(), c.rest.begin(), c.rest.end());
        std::sort(all.begin(), all.end());
        std::sort(pushed.begin(), pushed.end());
        EXPECT_EQ(all, pushed);
        std::vector<Ranked> head = c.head;
        std::sort(head.begin(), head.end());
        EXPECT_TRUE(std::equal(head.begin(), head.end(), pushed.begin()));
    }
}

// ---- plan evaluation ----------------------------------------------------------------

TQ key(uint32_t k) {
    return TQ{TQ::Key{k}};
}
TQ all() {
    return TQ{TQ::All{}};
}
TQ pair(uint32_t v) {
    return TQ{TQ::Pair{v}};
}
TQ and_of(std::vector<TQ> c) {
    return TQ{TQ::And{std::move(c)}};
}
TQ or_of(std::vector<TQ> c) {
    return TQ{TQ::Or{std::move(c)}};
}

// What a plan admits, from the lists themselves; none means everything.
std::optional<std::set<uint32_t>> admitted(const TQ& plan, const std::map<uint32_t, std::set<uint32_t>>& lists) {
    if (plan.is_all())
        return std::nullopt;
    if (const auto* k = std::get_if<TQ::Key>(&plan.node)) {
        auto it = lists.find(k->key);
        return it == lists.end() ? std::set<uint32_t>{} : it->second;
    }
    if (const auto* p = std::get_if<TQ::Pair>(&plan.node)) {
        std::set<uint32_t> out;
        for (const auto& [k, v] : lists) {
            if (k >= p->value && k <= p->value + 255)
                out.insert(v.begin(), v.end());
        }
        return out;
    }
    bool is_and = std::holds_alternative<TQ::And>(plan.node);
    const auto& children = is_and ? std::get<TQ::And>(plan.node).children : std::get<TQ::Or>(plan.node).children;
    std::optional<std::set<uint32_t>> acc;
    for (const TQ& c : children) {
        auto r = admitted(c, lists);
        if (!is_and && !r)
            return std::nullopt;
        if (!r)
            continue;
        if (!acc) {
            acc = r;
        } else if (is_and) {
            std::set<uint32_t> both;
            std::set_intersection(acc->begin(), acc->end(), r->begin(), r->end(), std::inserter(both, both.end()));
            acc = both;
        } else {
            acc->insert(r->begin(), r->end());
        }
    }
    if (!is_and && !acc)
        return std::set<uint32_t>{};
    return acc;
}

TEST(ContentSearch, EvalMatchesTheListsForEveryForm) {
    TempDir dir;
    constexpr uint32_t h = 4000;
    std::map<uint32_t, std::set<uint32_t>> lists;
    const uint32_t k_even = 0x616161, k_small = 0x626262, k_blocked = 0x636363, k_four = 0x646464;
    for (uint32_t v = 0; v < h; ++v) {
        if (v % 2 == 0)
            lists[k_even].insert(v);  // bitmap
        if (v % 20 == 0)
            lists[k_blocked].insert(v);  // blocked interpolative
        if (v % 4 == 0)
            lists[k_four].insert(v);  // bitmap
    }
    lists[k_small] = {3, 10, 500, 998, 3998};
    lists[0x706101] = {1, 2};
    lists[0x706163] = {2, 7};
    lists[0x7061FF] = {3999};
    lists[0x706200] = {5};
    lists[0x80001234] = {11, 12};  // a symbol key after the trigrams
    Postings postings;
    for (const auto& [k, v] : lists) {
        std::vector<uint32_t> values(v.begin(), v.end());
        ASSERT_TRUE(postings.push(h, k, values));
    }
    std::vector<ContentMeta> contents(h);
    for (uint32_t i = 0; i < h; ++i) {
        contents[i].hash = i;
        contents[i].gid = i;
    }
    std::vector<Postings> all_postings;
    all_postings.push_back(std::move(postings));
    auto seg = write_segment(dir.path(), 1, {}, std::move(contents), std::move(all_postings));
    ASSERT_TRUE(seg.has_value());

    const struct {
        const char* name;
        TQ plan;
    } cases[] = {
        {"all", all()},
        {"small list", key(k_small)},
        {"bitmap", key(k_even)},
        {"blocked", key(k_blocked)},
        {"absent key", key(0x010203)},
        {"symbol key", key(0x80001234)},
        {"and of bitmaps", and_of({key(k_even), key(k_four)})},
        {"and of list and bitmaps", and_of({key(k_four), key(k_blocked), key(k_even)})},
        {"and of small and blocked", and_of({key(k_blocked), key(k_small)})},
        {"and with an absent key", and_of({key(k_even), key(0x010203)})},
        {"and of alls", and_of({all(), all()})},
        {"empty and", and_of({})},
        {"or with all", or_of({key(k_small), all()})},
        {"or of lists", or_of({key(k_small), key(k_blocked), key(0x010203)})},
        {"pair", pair(0x706100)},
        {"pair without keys", pair(0x717100)},
        {"nested", and_of({key(k_even), or_of({key(k_small), pair(0x706100), key(k_blocked)}), all()})},
    };
    const std::pair<uint32_t, uint32_t> ranges[] = {{0, h}, {5, 999}, {2000, 2001}, {3990, h + 10}, {7, 7}};
    for (const auto& c : cases) {
        for (auto [lo, hi] : ranges) {
            SCOPED_TRACE(std::string(c.name) + " [" + std::to_string(lo) + ", " + std::to_string(hi) + ")");
            auto want = admitted(c.plan, lists);
            auto got = eval(*seg, c.plan, lo, hi);
            if (!want || lo >= hi) {
                if (lo >= hi)
                    EXPECT_TRUE(!got || got->empty());
                else
                    EXPECT_FALSE(got.has_value());
                continue;
            }
            ASSERT_TRUE(got.has_value());
            std::vector<uint32_t> expect;
            for (uint32_t v : *want) {
                if (v >= lo && v < hi)
                    expect.push_back(v);
            }
            EXPECT_EQ(*got, expect);
        }
    }
}

// ---- the end-to-end corpus -------------------------------------------------------

struct File {
    std::string path;
    std::string body;
    uint32_t mtime = 0;
};

const char* const kWords[] = {"the",   "alpha", "beta",  "gamma", "delta",  "lorem",  "ipsum", "render",
                              "value", "index", "query", "token", "buffer", "stream", "parse", "table"};

// A corpus of ~700 text files in a few folders: rare and common words, mixed
// case, numbers, duplicate bodies of 256 bytes or more, CRLF files, hidden
// folders and log files. Deterministic.
std::vector<File> make_corpus(const std::string& root) {
    std::mt19937 rng(20261214);
    std::vector<File> files;
    const std::string shared_body = [] {
        std::string s;
        for (int i = 0; i < 12; ++i)
            s += "shared body line " + std::to_string(i) + " with zebracorn and the buffer\n";
        return s;
    }();
    auto folder_of = [](size_t i) -> std::string {
        if (i < 30)
            return "proj/docs";
        if (i < 60)
            return "proj/src";
        if (i < 80)
            return "proj/src/deep";
        if (i < 100)
            return ".cache/tmp";
        if (i < 120)
            return "logs";
        return "big/part" + std::to_string(i % 4);
    };
    for (size_t i = 0; i < 700; ++i) {
        File f;
        std::string folder = folder_of(i);
        std::string ext = folder == "logs" ? ".log" : (i % 3 == 0 ? ".md" : ".txt");
        f.path = root + "/" + folder + "/file" + std::to_string(i) + ext;
        bool crlf = i % 11 == 0;
        if (i % 97 == 5) {
            f.body = shared_body;  // duplicate bodies across folders and segments
        } else {
            int lines = 1 + static_cast<int>(rng() % 6);
            for (int l = 0; l < lines; ++l) {
                std::string line = l == 0 ? "the " : "";
                int words = 2 + static_cast<int>(rng() % 6);
                for (int w = 0; w < words; ++w) {
                    if (w)
                        line += ' ';
                    line += kWords[rng() % std::size(kWords)];
                }
                if (rng() % 50 == 0)
                    line += " zebracorn";
                if (rng() % 40 == 0)
                    line += " quokka";
                if (rng() % 30 == 0)
                    line += (rng() % 2) ? " NEEDLE" : " NeEdLe";
                if (rng() % 25 == 0)
                    line += " needle";
                if (rng() % 9 == 0)
                    line += " year " + std::to_string(1000 + rng() % 9000);
                if (rng() % 60 == 0)
                    line += (rng() % 2) ? " fn render_frame() {" : " render_frame();";
                if (rng() % 45 == 0)
                    line += (rng() % 2) ? " na\xc3\xafve" : " NA\xc3\x8fVE";
                line += crlf ? "\r\n" : "\n";
                f.body += line;
            }
        }
        // Some files share one time, so ties fall to segment and document order (path order here).
        f.mtime = i % 50 == 7 ? 1'650'000'000 : 1'600'000'000 + static_cast<uint32_t>((i * 7919) % 100'000);
        files.push_back(std::move(f));
    }
    // Binary files are indexed without content and are never candidates.
    for (int i = 0; i < 5; ++i) {
        File f;
        f.path = root + "/proj/src/blob" + std::to_string(i) + ".bin";
        f.body = std::string("the zebracorn 2024 needle\n") + '\0' + "more";
        f.mtime = 1'700'000'000 + static_cast<uint32_t>(i);
        files.push_back(std::move(f));
    }
    return files;
}

void write_file(const File& f) {
    std::string folder = f.path.substr(0, f.path.rfind('/'));
    std::filesystem::create_directories(folder);
    std::ofstream(f.path, std::ios::binary) << f.body;
    struct timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.path.c_str(), times, 0), 0);
}

// Content lines of a body as the matcher sees them (a CR before LF is not part of the line).
std::vector<std::string> lines_of(const std::string& body) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

// The naive reference: every file whose name passes the query and that holds
// the pattern on some line, best rank first, then newest, then path.
std::vector<std::string> reference(const std::vector<File>& files, const Grep& grep, const query::Query& q) {
    RE2::Options opts;
    opts.set_case_sensitive(!grep.insensitive);
    opts.set_log_errors(false);
    RE2 re(grep.kind == KIND_REGEX ? grep.pattern : RE2::QuoteMeta(grep.pattern), opts);
    std::vector<std::pair<std::pair<uint64_t, std::string>, std::string>> hits;
    for (const File& f : files) {
        if (!q.match_path(f.path, 0, f.body.size(), f.mtime).first || f.body.find('\0') != std::string::npos)
            continue;
        bool any = false;
        if (grep.kind == KIND_SYMBOL) {
            // Definitions are the matcher's own judgement; the index only has to find the files.
            any = matches_in(grep, f.path, f.body, true).has_value();
        } else {
            for (const std::string& line : lines_of(f.body))
                any = any || RE2::PartialMatch(line, re);
        }
        if (any)
            hits.push_back({{rank_key(doc_rank(f.path), f.mtime), f.path}, f.path});
    }
    std::sort(hits.begin(), hits.end());
    std::vector<std::string> out;
    for (auto& h : hits)
        out.push_back(h.second);
    return out;
}

std::vector<std::string> paths_of(const GrepResult& r) {
    std::vector<std::string> out;
    for (const FileMatches& f : r.files)
        out.push_back(f.path);
    return out;
}

class ContentSearchCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = make_corpus(dir_.path() + "/home");
        for (const File& f : files_)
            write_file(f);
        content_ = dir_.path() + "/index/content";
        std::filesystem::create_directories(content_);
        store_ = std::make_unique<Content>(Content::open(content_));
        Docs docs;
        for (const File& f : files_)
            docs.push(f.path, f.body.size(), f.mtime);
        docs.sort();
        // Three segments over one Docs: later batches refer to bodies of earlier ones.
        // The first holds more than 511 bodies, so a common word marks it densely.
        size_t cuts[] = {0, 560, 640, docs.size()};
        for (int b = 0; b < 3; ++b) {
            uint64_t id = store_->next_id++;
            auto seg = build_segment(content_, id, docs, cuts[b], cuts[b + 1]);
            ASSERT_TRUE(seg.has_value());
            store_->push(std::move(*seg));
        }
        ASSERT_EQ(store_->segs.size(), 3u);
    }

    Grep grep(const std::string& pattern, uint8_t kind, uint8_t case_mode = CASE_SMART) {
        auto g = Grep::with_case(pattern, kind, case_mode);
        EXPECT_TRUE(g.ok());
        Grep out = std::move(g.value());
        out.budget = std::nullopt;
        return out;
    }

    query::Query query(const std::string& text = "") {
        auto q = query::Query::parse(text, dir_.path() + "/home");
        EXPECT_TRUE(q.ok());
        query::Query out = std::move(q.value());
        out.limit = 1'000'000;
        return out;
    }

    // Writes a deletion list for the documents with these paths and reopens the store.
    void kill(const std::set<std::string>& paths) {
        for (const auto& seg : store_->segs) {
            std::vector<uint64_t> words((seg->docs() + 63) / 64, 0);
            for (size_t w = 0; w < seg->dead_words().size(); ++w)
                words[w] = seg->dead_words()[w];
            for (uint32_t d = 0; d < seg->docs(); ++d) {
                if (paths.contains(seg->path(d)))
                    words[d / 64] |= uint64_t{1} << (d % 64);
            }
            std::ofstream(content_ + "/" + dead_file_name(seg->id()), std::ios::binary)
                .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 8));
        }
        store_ = std::make_unique<Content>(Content::open_shared(content_));
    }

    TempDir dir_;
    std::vector<File> files_;
    std::string content_;
    std::unique_ptr<Content> store_;
};

TEST_F(ContentSearchCorpus, EqualsReferenceGrep) {
    const std::string home = dir_.path() + "/home";
    const struct {
        const char* name;
        std::string pattern;
        uint8_t kind;
        uint8_t case_mode;
        std::string query;
    } cases[] = {
        {"rare literal", "zebracorn", KIND_LITERAL, CASE_SMART, ""},
        {"common literal", "the", KIND_LITERAL, CASE_SENSITIVE, ""},
        {"two-byte literal", "ip", KIND_LITERAL, CASE_SMART, ""},
        {"case-insensitive", "needle", KIND_LITERAL, CASE_SMART, ""},
        {"case-sensitive upper", "NEEDLE", KIND_LITERAL, CASE_SMART, ""},
        {"cased non-ASCII, insensitive", "na\xc3\xafve", KIND_LITERAL, CASE_INSENSITIVE, ""},
        {"cased non-ASCII, sensitive", "NA\xc3\x8fVE", KIND_LITERAL, CASE_SENSITIVE, ""},
        {"alternation", "zebracorn|quokka", KIND_REGEX, CASE_SMART, ""},
        {"trigram-less regex", "[0-9]{4}", KIND_REGEX, CASE_SMART, ""},
        {"anchored on CRLF lines", "needle$", KIND_REGEX, CASE_INSENSITIVE, ""},
        {"symbol definition", "render_frame", KIND_SYMBOL, CASE_SMART, ""},
        {"narrow folder", "the", KIND_LITERAL, CASE_SMART, "in:" + home + "/proj/docs"},
        {"narrow folder with a name filter", "the", KIND_LITERAL, CASE_SMART, "in:" + home + "/proj/docs ext:md"},
        {"wide folder", "zebracorn", KIND_LITERAL, CASE_SMART, "in:" + home + "/big"},
        {"folder whose bodies lie in other segments", "zebracorn", KIND_LITERAL, CASE_SMART, "in:" + home + "/proj"},
        {"folder scan", "[0-9]{4}", KIND_REGEX, CASE_SMART, "in:" + home + "/proj"},
        {"extension only", "beta", KIND_LITERAL, CASE_SMART, "ext:md"},
        {"name token in folder", "alpha", KIND_LITERAL, CASE_SMART, "in:" + home + "/big file1"},
        {"extension in folder", "needle", KIND_LITERAL, CASE_INSENSITIVE, "in:" + home + "/proj ext:txt"},
        {"hidden and log files", "gamma", KIND_LITERAL, CASE_SMART, "in:" + home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grep g = grep(c.pattern, c.kind, c.case_mode);
        query::Query q = query(c.query);
        std::vector<std::string> want = reference(files_, g, q);
        ASSERT_FALSE(want.empty());
        GrepResult got = store_->search_with(g, q, {});
        EXPECT_EQ(paths_of(got), want);
        EXPECT_FALSE(got.next.has_value());
        EXPECT_TRUE(got.finished);
        EXPECT_GE(got.candidates, want.size());
        EXPECT_GE(got.searched, want.size());
    }
}

TEST_F(ContentSearchCorpus, ScanCountsEveryLiveDocumentWithContent) {
    // A plan without requirements makes every live text document a candidate, binary ones never.
    size_t text = std::count_if(files_.begin(), files_.end(),
                                [](const File& f) { return f.body.find('\0') == std::string::npos; });
    ASSERT_LT(text, files_.size());
    GrepResult r = store_->search_with(grep("[0-9]{4}", KIND_REGEX), query(), {});
    EXPECT_EQ(r.candidates, text);
    EXPECT_EQ(r.searched, text);
    kill({files_[3].path, files_[400].path});
    EXPECT_EQ(store_->search_with(grep("[0-9]{4}", KIND_REGEX), query(), {}).candidates, text - 2);
}

// Every live document with content whose record the plan admits, as ranked entries.
std::vector<Ranked> admitted_docs(const Content& store, const TQ& plan) {
    std::vector<Ranked> out;
    for (uint32_t s = 0; s < store.segs.size(); ++s) {
        const Segment& seg = *store.segs[s];
        for (uint32_t d = 0; d < seg.docs(); ++d) {
            uint32_t gid = seg.gid(d);
            if (seg.is_dead(d) || gid == kNone)
                continue;
            auto run = std::upper_bound(store.runs.begin(), store.runs.end(), gid,
                                        [](uint32_t g, const RunRef& r) { return g < r.first_id; });
            if (run == store.runs.begin() || gid - (run - 1)->first_id >= (run - 1)->length)
                continue;
            --run;
            uint32_t record = run->first_record + gid - run->first_id;
            auto ok = eval(*store.segs[run->segment], plan, record, record + 1);
            if (!ok || !ok->empty())
                out.push_back({rank_key(seg.rank(d), seg.mtime(d)), s, d});
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(ContentSearchCorpus, GeneralStageYieldsEachCandidateOnce) {
    kill({files_[10].path, files_[130].path, files_[650].path});
    query::Query q = query();
    NameTest test(q);
    std::vector<Window> windows;
    for (const auto& seg : store_->segs)
        windows.push_back({0, seg->docs(), seg->live() ? WindowState::Exact : WindowState::Skip});
    for (const char* pattern : {"the", "zebracorn", "needle"}) {
        TQ plan = plan_of(grep(pattern, KIND_LITERAL));
        std::vector<Ranked> want = admitted_docs(*store_, plan);
        std::optional<uint64_t> total;
        for (bool complete : {false, true}) {
            for (uint64_t lanes : {1, 4}) {
                for (uint64_t scale : {kChunkScale, uint64_t{1}}) {
                    SCOPED_TRACE(std::string(pattern) + (complete ? " complete" : "") + " lanes " +
                                 std::to_string(lanes) + " scale " + std::to_string(scale));
                    General g = candidates(*store_, plan, windows, test, complete, lanes, scale);
                    EXPECT_FALSE(g.failed);
                    std::vector<Ranked> got;
                    for (Cands& c : g.sets) {
                        EXPECT_LE(c.head.size(), kHeadSize);
                        got.insert(got.end(), c.head.begin(), c.head.end());
                        std::vector<Ranked> rest = take_rest(*store_, g.gid_bits, c);
                        got.insert(got.end(), rest.begin(), rest.end());
                    }
                    std::sort(got.begin(), got.end());
                    EXPECT_EQ(got, want);
                    if (!total)
                        total = g.total;
                    EXPECT_EQ(g.total, *total);
                }
            }
        }
    }
}

TEST_F(ContentSearchCorpus, PagingGivesEachFileOnce) {
    const struct {
        const char* name;
        std::string pattern;
        uint8_t kind;
        uint64_t limit;
    } cases[] = {
        {"common literal in pages of 7", "the", KIND_LITERAL, 7},
        {"every file in pages of 100", "[a-z]", KIND_REGEX, 100},
        {"rare literal one at a time", "zebracorn", KIND_LITERAL, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grep g = grep(c.pattern, c.kind);
        query::Query q = query();
        std::vector<std::string> want = reference(files_, g, q);
        q.limit = c.limit;
        std::vector<std::string> got;
        for (int page = 0; page < 1000; ++page) {
            GrepResult r = store_->search_with(g, q, {});
            EXPECT_LE(r.files.size(), c.limit);
            for (std::string& p : paths_of(r))
                got.push_back(std::move(p));
            if (!r.next)
                break;
            EXPECT_GT(*r.next, g.skip);
            g.skip = *r.next;
        }
        EXPECT_EQ(got, want);
    }
}

TEST_F(ContentSearchCorpus, DeletedDocumentsAreNeverReturned) {
    Grep g = grep("zebracorn", KIND_LITERAL);
    query::Query q = query();
    std::vector<std::string> before = paths_of(store_->search_with(g, q, {}));
    ASSERT_GT(before.size(), 4u);
    // Kill every other hit, among them holders of the shared body whose twins stay live.
    std::set<std::string> killed;
    for (size_t i = 0; i < before.size(); i += 2)
        killed.insert(before[i]);
    kill(killed);
    for (const char* pattern : {"zebracorn", "zebracorn|quokka"}) {
        SCOPED_TRACE(pattern);
        Grep gp =
            grep(pattern, std::string_view(pattern).find('|') != std::string_view::npos ? KIND_REGEX : KIND_LITERAL);
        std::vector<File> live;
        for (const File& f : files_) {
            if (!killed.contains(f.path))
                live.push_back(f);
        }
        std::vector<std::string> got = paths_of(store_->search_with(gp, q, {}));
        EXPECT_EQ(got, reference(live, gp, q));
        for (const std::string& p : got)
            EXPECT_FALSE(killed.contains(p)) << p;
    }
    // The plan-less scan skips them too.
    Grep all = grep("[0-9]{4}", KIND_REGEX);
    for (const std::string& p : paths_of(store_->search_with(all, q, {})))
        EXPECT_FALSE(killed.contains(p)) << p;
}

TEST_F(ContentSearchCorpus, DirtyFilesAreReadFirstAndOnce) {
    Grep g = grep("zebracorn", KIND_LITERAL);
    query::Query q = query();
    std::vector<std::string> indexed = reference(files_, g, q);
    ASSERT_GT(indexed.size(), 3u);
    // A hit that lost the word, a file that gained it, and an unchanged hit.
    File& lost = *std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.path == indexed[0]; });
    File& gained = *std::find_if(files_.begin(), files_.end(), [&](const File& f) {
        return std::find(indexed.begin(), indexed.end(), f.path) == indexed.end();
    });
    const std::string unchanged = indexed[2];
    lost.body = "nothing here any more\n";
    gained.body += "now a zebracorn lives here\n";
    write_file(lost);
    write_file(gained);
    std::vector<std::string> dirty = {gained.path, lost.path, unchanged};

    std::vector<std::string> want = {gained.path, unchanged};
    for (const std::string& p : reference(files_, g, q)) {
        if (std::find(dirty.begin(), dirty.end(), p) == dirty.end())
            want.push_back(p);
    }
    GrepResult r = store_->search_with(g, q, dirty);
    EXPECT_EQ(paths_of(r), want);
    EXPECT_GE(r.candidates, dirty.size() + indexed.size() - 2);

    // Paging across the dirty files and the index.
    q.limit = 1;
    std::vector<std::string> paged;
    for (int page = 0; page < 100; ++page) {
        GrepResult p = store_->search_with(g, q, dirty);
        for (std::string& s : paths_of(p))
            paged.push_back(std::move(s));
        if (!p.next)
            break;
        g.skip = *p.next;
    }
    EXPECT_EQ(paged, want);
}

TEST_F(ContentSearchCorpus, SpentBudgetStopsBeforeTheFirstFile) {
    for (bool with_dirty : {false, true}) {
        SCOPED_TRACE(with_dirty ? "dirty files first" : "index only");
        Grep g = grep("zebracorn", KIND_LITERAL);
        g.budget = std::chrono::nanoseconds(0);
        std::vector<std::string> dirty;
        if (with_dirty)
            dirty = {files_[1].path, files_[2].path};
        GrepResult r = store_->search_with(g, query(), dirty);
        EXPECT_TRUE(r.files.empty());
        EXPECT_FALSE(r.finished);
        EXPECT_EQ(r.searched, 0u);
        EXPECT_GT(r.candidates, dirty.size());
        EXPECT_EQ(r.next, std::optional<uint64_t>(0));
    }
}

TEST_F(ContentSearchCorpus, EmptyStoreAndNoCandidates) {
    Grep g = grep("zebracorn", KIND_LITERAL);
    query::Query q = query();
    Content empty = Content::open_shared(dir_.path() + "/nowhere");
    GrepResult r = empty.search_with(g, q, {});
    EXPECT_EQ(r, GrepResult{});

    GrepResult none = store_->search_with(grep("xylophonic", KIND_LITERAL), q, {});
    EXPECT_TRUE(none.files.empty());
    EXPECT_EQ(none.candidates, 0u);
    EXPECT_TRUE(none.finished);
    EXPECT_FALSE(none.next.has_value());
}

// A case-insensitive match may hold letters that fold to ASCII from beyond it
// (the Kelvin sign folds to k, the long s to s) or other cases of non-ASCII
// letters; the index folds ASCII case only, yet the indexed search must find
// every file that reading the files directly finds.
TEST(ContentSearchFolding, IndexedFindsWhatReadingFinds) {
    TempDir dir;
    const std::string home = dir.path() + "/home";
    const std::string kelvin = "\xe2\x84\xaa", long_s = "\xc5\xbf";
    const std::vector<File> files = {
        {home + "/kelvin.txt", "boiling at 300" + kelvin + " or so\n", 1'600'000'001},
        {home + "/plain.txt", "boiling at 300K or so\n", 1'600'000'002},
        {home + "/long-s.txt", "the " + long_s + "ecret word\n", 1'600'000'003},
        {home + "/ok-end.txt", "it is o" + kelvin, 1'600'000'004},
        {home + "/ete.txt", "\xc3\x89T\xc3\x89 here\n", 1'600'000'005},
        {home + "/k00.txt", "a k00 part\n", 1'600'000'006},
        {home + "/defs.rs", "fn PARSE_ARGS() {}\n", 1'600'000'007},
        {home + "/other.txt", "nothing to see\n", 1'600'000'008},
    };
    for (const File& f : files)
        write_file(f);
    const std::string content = dir.path() + "/index/content";
    std::filesystem::create_directories(content);
    Content store = Content::open(content);
    auto docs_of_files = [&] {
        Docs docs;
        for (const File& f : files)
            docs.push(f.path, f.body.size(), f.mtime);
        docs.sort();
        return docs;
    };
    Docs docs = docs_of_files();
    auto seg = build_segment(content, store.next_id++, docs, 0, docs.size());
    ASSERT_TRUE(seg.has_value());
    store.push(std::move(*seg));

    const struct {
        std::string pattern;
        uint8_t kind;
        uint8_t case_mode;
        std::string wide;  // the file only a case-folding match finds
    } cases[] = {
        {"300k", KIND_LITERAL, CASE_SMART, "kelvin.txt"},
        {"300K", KIND_LITERAL, CASE_INSENSITIVE, "kelvin.txt"},
        {"at 300k or", KIND_LITERAL, CASE_SMART, "kelvin.txt"},
        {"300k", KIND_REGEX, CASE_SMART, "kelvin.txt"},
        {"secret", KIND_LITERAL, CASE_SMART, "long-s.txt"},
        {"SECRET WORD", KIND_LITERAL, CASE_INSENSITIVE, "long-s.txt"},
        {"ok", KIND_LITERAL, CASE_SMART, "ok-end.txt"},
        {"\\x{e9}t\\x{e9}", KIND_REGEX, CASE_INSENSITIVE, "ete.txt"},
        {"[\\x{2129}-\\x{212B}]00", KIND_REGEX, CASE_INSENSITIVE, "k00.txt"},
        {"parse_args", KIND_SYMBOL, CASE_INSENSITIVE, "defs.rs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto made = Grep::with_case(c.pattern, c.kind, c.case_mode);
        ASSERT_TRUE(made.ok()) << made.error().text;
        Grep g = std::move(*made);
        g.budget = std::nullopt;
        auto q = query::Query::parse("", home);
        ASSERT_TRUE(q.ok());
        q->limit = 1000;
        std::vector<std::string> read = paths_of(grep_unindexed(g, docs_of_files(), *q));
        EXPECT_NE(std::find(read.begin(), read.end(), home + "/" + c.wide), read.end());
        EXPECT_EQ(paths_of(store.search_with(g, *q, {})), read);
    }
}

}  // namespace
}  // namespace kestrin::content
