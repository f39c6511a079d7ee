#include "kestrin/content/search.h"

#include <absl/container/flat_hash_set.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "kestrin/content/candidates.h"
#include "kestrin/content/grep.h"
#include "kestrin/content/keys.h"
#include "kestrin/content/lanes.h"
#include "kestrin/content/plan.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"
#include "kestrin/content/unindexed.h"
#include "kestrin/log.h"
#include "kestrin/query/query.h"

namespace kestrin::content {

std::atomic<uint64_t> READING{0};

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> t{};
    for (char c : std::string_view(" aeinorst"))
        t[static_cast<uint8_t>(c)] = 3;
    for (char c : std::string_view("\t\ncdhlmu"))
        t[static_cast<uint8_t>(c)] = 2;
    for (char c : std::string_view("0123456789\"(),.=_bfgpwy"))
        t[static_cast<uint8_t>(c)] = 1;
    return t;
}

constexpr std::array<uint8_t, 256> kClasses = make_classes();

}  // namespace

int8_t doc_rank(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string_view folders = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    bool hidden = false;
    for (size_t pos = 0; pos < folders.size() && !hidden;) {
        size_t end = folders.find('/', pos);
        if (end == std::string_view::npos)
            end = folders.size();
        hidden = end > pos && folders[pos] == '.';
        pos = end + 1;
    }
    if (!hidden && !name.empty() && name[0] == '.')
        hidden = true;
    int8_t rank = hidden ? -2 : 0;
    for (std::string_view s : {".jsonl", ".ndjson", ".log", ".lock", ".sum"}) {
        if (ends_with(name, s)) {
            rank -= 1;
            break;
        }
    }
    return rank;
}

uint8_t byte_class(uint8_t byte) {
    return kClasses[byte];
}

// ---- the search driver -------------------------------------------------------------

namespace {

// Window documents per candidate lane, and the most candidate lanes.
constexpr uint64_t kLaneDocs = 25'000;
constexpr uint64_t kMaxLanes = 8;
// A small folder holds at most this fraction (1/16) of all documents.
constexpr uint64_t kNarrowShare = 16;
// Entries of the second verification batch; the rest follows in one more.
constexpr size_t kSecondBatch = 4096;
// Verification lanes of a small run or while another search verifies.
constexpr uint64_t kSmallRunLanes = 4;
// Runs of at least this many positions may use the larger lane count.
constexpr uint64_t kLargeRun = kHeadSize + 1;

using Range = std::pair<uint32_t, uint32_t>;

struct Plan {
    std::vector<Window> windows;
    std::vector<Range> ranges;  // path-order positions of the folder, per segment
    uint64_t window_docs = 0;   // S
    uint64_t active = 0;        // A
    bool complete = true;
};

Plan windows_for(const Content& store, const query::Query& query, const NameTest& test) {
    Plan p;
    std::optional<std::string> prefix;
    if (query.root)
        prefix = query.root->empty() ? std::string("/") : *query.root + "/";
    for (const auto& ptr : store.segs) {
        const Segment& seg = *ptr;
        uint32_t n = seg.docs();
        Range r = prefix ? seg.prefix_run(*prefix) : Range{0, n};
        uint32_t len = r.second > r.first ? r.second - r.first : 0;
        Window w;
        if (static_cast<uint64_t>(n) < 2 * static_cast<uint64_t>(len)) {
            w.lo = 0;
            w.hi = n;
        } else if (len > 0) {
            uint32_t lo = UINT32_MAX, hi = 0;
            for (uint32_t i = r.first; i < r.second; ++i) {
                uint32_t d = seg.path_order(i);
                lo = std::min(lo, d);
                hi = std::max(hi, d + 1);
            }
            w.lo = lo;
            w.hi = hi;
        }
        if (seg.live() == 0 || w.lo >= w.hi)
            w.state = WindowState::Skip;
        else if (w.hi - w.lo == len && test.folder_only)
            w.state = WindowState::Exact;
        else
            w.state = WindowState::Filter;
        if (w.state != WindowState::Skip) {
            p.window_docs += w.hi - w.lo;
            ++p.active;
        }
        bool whole = w.state == WindowState::Exact && w.lo == 0 && w.hi == n;
        if (seg.live() > 0 && !whole)
            p.complete = false;
        p.windows.push_back(w);
        p.ranges.push_back(r);
    }
    return p;
}

uint64_t stage_lanes(uint64_t window_docs, uint64_t items) {
    if (window_docs < kLaneDocs)
        return 1;
    return std::min({window_docs / kLaneDocs, std::max<uint64_t>(items, 1), kMaxLanes});
}

Cands listed(std::vector<Ranked> entries) {
    Cands c;
    c.form = Form::Listed;
    c.count = entries.size();
    if (entries.size() > kHeadSize) {
        partition_best(entries, kHeadSize);
        c.rest.assign(entries.begin() + kHeadSize, entries.end());
        entries.resize(kHeadSize);
    }
    c.head = std::move(entries);
    return c;
}

// One segment of the scan stage (plan All).
Cands scan_segment(const Content& store, const Plan& plan, const NameTest& test, uint32_t s) {
    const Segment& seg = *store.segs[s];
    const Window& w = plan.windows[s];
    const uint32_t n = seg.docs();
    if (w.state == WindowState::Exact && w.lo == 0 && w.hi == n) {
        std::vector<uint64_t> live(seg.dead_words().begin(), seg.dead_words().end());
        live.resize((static_cast<size_t>(n) + 63) / 64, 0);
        uint64_t count = 0;
        for (uint32_t i = 0; i < live.size(); ++i) {
            live[i] = ~live[i];
            if (i + 1 == live.size() && n % 64 != 0)
                live[i] &= (uint64_t{1} << (n % 64)) - 1;
        }
        for (uint32_t d = 0; d < n; ++d) {
            if (has_bit(live, d) && seg.rank(d) == kNoContentRank)
                live[d >> 6] &= ~(uint64_t{1} << (d & 63));
        }
        for (uint64_t word : live)
            count += static_cast<uint64_t>(std::popcount(word));
        if (n < 8 * count) {
            Cands c;
            c.form = Form::Dense;
            c.segment = s;
            c.count = count;
            for (uint32_t i = 0; i < n && c.head.size() < kHeadSize; ++i) {
                uint32_t d = seg.search_order(i);
                if (!has_bit(live, d))
                    continue;
                live[d >> 6] &= ~(uint64_t{1} << (d & 63));
                c.head.push_back({rank_key(seg.rank(d), seg.mtime(d)), s, d});
            }
            c.bits = std::move(live);
            return c;
        }
        std::vector<Ranked> entries;
        for (uint32_t d : set_bits(live, count))
            entries.push_back({rank_key(seg.rank(d), seg.mtime(d)), s, d});
        return listed(std::move(entries));
    }
    std::vector<Ranked> entries;
    PathCursor cursor;
    for (uint32_t d = w.lo; d < w.hi; ++d) {
        if (auto e = accept(store, plan.windows, test, s, d, &cursor))
            entries.push_back(*e);
    }
    return listed(std::move(entries));
}

// The run of the store holding a content id, or none.
const RunRef* run_of(const Content& store, uint32_t gid) {
    auto it = std::upper_bound(store.runs.begin(), store.runs.end(), gid,
                               [](uint32_t g, const RunRef& r) { return g < r.first_id; });
    if (it == store.runs.begin())
        return nullptr;
    --it;
    return gid - it->first_id < it->length ? &*it : nullptr;
}

// Narrow-folder stage: only the records the folder's documents refer to are evaluated.
std::vector<Cands> narrow_stage(const Content& store, const Plan& plan, const TQ& tq, const NameTest& test,
                                uint64_t& total, bool& failed) {
    std::vector<std::vector<Holder>> work(store.segs.size());
    for (uint32_t s = 0; s < store.segs.size(); ++s) {
        if (plan.windows[s].state == WindowState::Skip)
            continue;
        const Segment& seg = *store.segs[s];
        for (uint32_t i = plan.ranges[s].first; i < plan.ranges[s].second; ++i) {
            uint32_t d = seg.path_order(i);
            if (seg.is_dead(d) || seg.gid(d) == kNone)
                continue;
            if (const RunRef* run = run_of(store, seg.gid(d)))
                work[run->segment].push_back({run->first_record + (seg.gid(d) - run->first_id), s, d});
        }
    }
    std::vector<uint32_t> items;
    for (uint32_t t = 0; t < work.size(); ++t) {
        if (!work[t].empty())
            items.push_back(t);
    }
    auto item = [&](uint32_t t) {
        std::vector<Holder>& list = work[t];
        std::sort(list.begin(), list.end());
        auto qualifying = eval(*store.segs[t], tq, list.front().record, list.back().record + 1);
        Top top;
        PathCursor cursor;
        auto at = qualifying ? qualifying->begin() : std::vector<uint32_t>::const_iterator();
        for (const Holder& w : list) {
            if (qualifying) {
                at = std::lower_bound(at, qualifying->cend(), w.record);
                if (at == qualifying->cend() || *at != w.record)
                    continue;
            }
            if (auto e = accept(store, plan.windows, test, w.segment, w.document, &cursor))
                top.push(*e);
        }
        return top.done();
    };
    auto sets = par_claim(items, stage_lanes(plan.window_docs, items.size()), item);
    if (!sets) {
        log_line("content search: a candidate lane failed: " + sets.error().text);
        failed = true;
        return {};
    }
    for (const Cands& c : *sets)
        total += c.count;
    return std::move(*sets);
}

// ---- verification -----------------------------------------------------------------

// Pattern 5-gram hashes of a literal: every matching body holds at least one
// hash of each group (none for a regular expression). A case-insensitive
// search passes over 5-grams touching a cased non-ASCII character, and gives
// each 5-gram holding a letter with wide folds the hashes of all its spellings.
std::vector<std::vector<uint32_t>> pattern_fives(const Grep& grep) {
    std::vector<std::vector<uint32_t>> out;
    const std::string& p = grep.pattern;
    if (grep.kind == KIND_REGEX || p.size() < 5)
        return out;
    bool skip_high = grep.insensitive && cased(p);
    for (size_t i = 0; i + 5 <= p.size(); ++i) {
        std::string five(5, '\0');
        bool high = false;
        for (size_t j = 0; j < 5; ++j) {
            uint8_t b = static_cast<uint8_t>(p[i + j]);
            high = high || b >= 0x80;
            five[j] = static_cast<char>(fold(b));
        }
        if (skip_high && high)
            continue;
        std::vector<uint32_t> group;
        for (const std::string& s : grep.insensitive ? fold_spellings(five, 5) : std::vector<std::string>{five})
            group.push_back(five_hash(reinterpret_cast<const uint8_t*>(s.data())));
        std::sort(group.begin(), group.end());
        group.erase(std::unique(group.begin(), group.end()), group.end());
        out.push_back(std::move(group));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

struct Collected {
    std::vector<Cands> sets;
    std::vector<uint64_t> gid_bits;  // qualifying content ids of the general stage (Walk sets)
    uint64_t total = 0;              // indexed candidate total
    bool failed = false;
};

// The candidate stage the plan and the folder call for.
Collected collect(const Content& store, const TQ& tq, const query::Query& query, const NameTest& test) {
    Plan plan = windows_for(store, query, test);
    Collected out;
    if (tq.is_all()) {
        std::vector<uint32_t> items;
        for (uint32_t s = 0; s < store.segs.size(); ++s) {
            if (plan.windows[s].state != WindowState::Skip)
                items.push_back(s);
        }
        auto got = par_claim(items, stage_lanes(plan.window_docs, plan.active),
                             [&](uint32_t s) { return scan_segment(store, plan, test, s); });
        if (!got) {
            log_line("content search: a candidate lane failed: " + got.error().text);
            out.failed = true;
            return out;
        }
        out.sets = std::move(*got);
        for (const Cands& c : out.sets)
            out.total += c.count;
        return out;
    }
    uint64_t folder_docs = 0, all_docs = 0;
    for (uint32_t s = 0; s < store.segs.size(); ++s) {
        all_docs += store.segs[s]->docs();
        if (plan.windows[s].state != WindowState::Skip)
            folder_docs += plan.ranges[s].second - plan.ranges[s].first;
    }
    // A small folder is searched from its documents' side (with no active segment it finds nothing).
    bool narrow = query.root && !plan.complete && (plan.active == 0 || folder_docs <= all_docs / kNarrowShare);
    if (narrow) {
        out.sets = narrow_stage(store, plan, tq, test, out.total, out.failed);
        return out;
    }
    uint64_t lanes = plan.window_docs < kLaneDocs ? 1 : std::min(plan.window_docs / kLaneDocs, kMaxLanes);
    General g = candidates(store, tq, plan.windows, test, plan.complete, lanes);
    out.sets = std::move(g.sets);
    out.gid_bits = std::move(g.gid_bits);
    out.total = g.total;
    out.failed = g.failed;
    return out;
}

// Verification order: the dirty files, then the best 512 candidates (the heads
// of every set), then the best 4096 of the rest, then everything else.
struct Verifier {
    Verifier(const Content& c, const Grep& g, uint64_t l, const std::vector<std::string>& d)
        : store(c), grep(g), limit(l), fives(pattern_fives(g)), dirty(d), dirty_set(d.begin(), d.end()), skip(g.skip) {}

    const Content& store;
    const Grep& grep;
    uint64_t limit;
    std::vector<std::vector<uint32_t>> fives;
    const std::vector<std::string>& dirty;
    absl::flat_hash_set<std::string> dirty_set;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    uint64_t skip;  // positions still to pass over

    std::vector<FileMatches> files;
    uint64_t read = 0;
    bool failed = false;

    // The path of an indexed candidate, or none when it has no content, its
    // Bloom filter rules the pattern out or the file is read as a dirty file.
    bool resolve(const Ranked& e, std::string& out) const {
        if (e.segment >= store.segs.size())
            return false;
        const Segment& seg = *store.segs[e.segment];
        if (e.document >= seg.docs())
            return false;
        const RunRef* run = run_of(store, seg.gid(e.document));
        if (!run || run->segment >= store.segs.size())
            return false;
        const Segment& holder = *store.segs[run->segment];
        uint32_t record = run->first_record + (seg.gid(e.document) - run->first_id);
        if (record >= holder.contents())
            return false;
        if (!fives.empty()) {
            std::span<const uint64_t> bloom = holder.bloom(record);
            for (const std::vector<uint32_t>& group : fives) {
                if (std::none_of(group.begin(), group.end(), [&](uint32_t h) { return bloom_may_hold(bloom, h); }))
                    return false;
            }
        }
        out = seg.path(e.document);
        return dirty_set.empty() || !dirty_set.contains(out);
    }

    struct Run {
        uint64_t examined = 0;  // positions of this run's list counted as examined
        bool stopped = false;
        bool in_budget = true;
    };

    // Verifies positions [claim, end) of a list, wanting `target` more files.
    Run verify(uint64_t claim, uint64_t end, uint64_t target, bool check_text, PathOf path) {
        if (claim >= end)
            return Run{end, false, true};
        VerifyRun run(grep, end, target);
        run.start = start;
        run.check_text = check_text;
        run.cursor.store(claim);
        uint64_t previous = READING.fetch_add(1);
        uint64_t lanes = end - claim >= kLargeRun && previous == 0 ? readers_more() : kSmallRunLanes;
        Status st = verify_lanes(lanes, run, path);
        READING.fetch_sub(1);
        Run out;
        if (!st) {
            log_line("content search: a verification lane failed: " + st.error().text);
            failed = true;
        }
        std::sort(run.results.begin(), run.results.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        if (run.results.size() > target)
            run.results.resize(target);
        uint64_t k = std::min(run.reached(), end);
        bool reached = run.results.size() >= target;
        // The budget may have left a position before the last kept match unexamined.
        bool whole = run.results.empty() || run.results.back().first < k;
        if (reached) {
            out.examined = run.results.empty() ? claim : std::min(run.results.back().first + 1, k);
            out.stopped = true;
        } else {
            out.examined = k;
            out.stopped = k < end;
        }
        out.in_budget = !failed && (k >= end || (reached && whole));
        read += run.searched.load();
        for (auto& r : run.results)
            files.push_back(std::move(r.second));
        return out;
    }

    Run last;

    // Whether the budget ran out once `last` ended with more left to verify;
    // `last` then counts as stopped by it, so nothing more is ranked or read.
    bool out_of_time() {
        if (!budget_spent(grep.budget, start, std::chrono::steady_clock::now()))
            return false;
        last.stopped = true;
        last.in_budget = false;
        return true;
    }

    // The dirty files, from disk; true when every one was examined below the limit.
    bool dirty_run() {
        if (dirty.empty())
            return true;
        uint64_t c0 = std::min<uint64_t>(dirty.size(), skip);
        last = verify(c0, dirty.size(), limit, true, path_of([&](uint64_t i, std::string& out) {
                          out = dirty[i];
                          return true;
                      }));
        skip -= c0;
        return !last.stopped && files.size() < limit;
    }

    // Positions [first, end) of `list`, counted from `base` in the verification order.
    void indexed_run(const std::vector<Ranked>& list, uint64_t first, uint64_t end, uint64_t base) {
        uint64_t claim = first + std::min(end - first, skip);
        skip -= claim - first;
        auto resolve_at = [this, &list](uint64_t i, std::string& out) { return resolve(list[i], out); };
        last = verify(claim, end, limit - files.size(), false, path_of(resolve_at));
        last.examined += base;
    }

    // The heads of every set; true when the rest is still wanted.
    bool first_batch(std::vector<Cands>& sets, std::vector<Ranked>& batch, uint64_t candidates) {
        for (Cands& c : sets) {
            batch.insert(batch.end(), c.head.begin(), c.head.end());
            c.head.clear();
        }
        if (batch.size() > kHeadSize) {
            partition_best(batch, kHeadSize);
            Cands extra;
            extra.form = Form::Listed;
            extra.rest.assign(batch.begin() + kHeadSize, batch.end());
            batch.resize(kHeadSize);
            sets.push_back(std::move(extra));
        }
        sort_entries(batch);
        indexed_run(batch, 0, batch.size(), dirty.size());
        return files.size() < limit && !last.stopped && last.examined < candidates && !failed && !out_of_time();
    }

    // Everything left in the sets, ranked and verified in two batches.
    void rest_batches(std::vector<Cands>& sets, const std::vector<uint64_t>& gid_bits, uint64_t base) {
        std::vector<uint32_t> order(sets.size());
        std::iota(order.begin(), order.end(), 0u);
        // Each set is claimed by one lane only, so it may give its lists away.
        auto lists = par_claim(order, std::min<uint64_t>(std::max<size_t>(sets.size(), 1), kMaxLanes),
                               [&](uint32_t i) { return take_rest(store, gid_bits, sets[i]); });
        if (!lists) {
            log_line("content search: a ranking lane failed: " + lists.error().text);
            failed = true;
            return;
        }
        std::vector<Ranked> rest;
        for (auto& l : *lists)
            rest.insert(rest.end(), l.begin(), l.end());
        size_t mk = std::min(rest.size(), kSecondBatch);
        partition_best(rest, mk);
        std::sort(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(mk));
        if (mk == 0)
            return;
        indexed_run(rest, 0, mk, base);
        if (last.stopped || files.size() >= limit || mk == rest.size() || failed || out_of_time())
            return;
        tbb::parallel_sort(rest.begin() + static_cast<ptrdiff_t>(mk), rest.end());
        indexed_run(rest, mk, rest.size(), base);
    }
};

}  // namespace

GrepResult Content::search_with(const Grep& grep, const query::Query& query,
                                const std::vector<std::string>& dirty) const {
    const auto began = std::chrono::steady_clock::now();
    const NameTest test(query);
    Collected found = collect(*this, plan_of(grep), query, test);
    const uint64_t candidates = dirty.size() + found.total;

    Verifier v(*this, grep, query.limit, dirty);
    v.start = began;  // the candidate stages count against the budget
    v.failed = found.failed;
    if (v.dirty_run() && !v.failed) {
        std::vector<Ranked> batch;
        if (v.first_batch(found.sets, batch, candidates))
            v.rest_batches(found.sets, found.gid_bits, dirty.size() + batch.size());
    }

    GrepResult out;
    if (v.last.stopped && v.last.examined < candidates)
        out.next = v.last.examined;
    out.files = std::move(v.files);
    out.candidates = candidates;
    out.searched = v.read;
    out.finished = v.last.in_budget && !v.failed;
    return out;
}

}  // namespace kestrin::content
