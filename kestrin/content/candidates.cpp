#include "kestrin/content/candidates.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "kestrin/content/codec.h"
#include "kestrin/content/lanes.h"
#include "kestrin/content/plan.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"
#include "kestrin/log.h"
#include "kestrin/query/query.h"

namespace kestrin::content {

// ---- ranked entries and Top ------------------------------------------------------

void partition_best(std::vector<Ranked>& entries, size_t k) {
    if (entries.size() > k && k > 0)
        std::nth_element(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(k), entries.end());
}

void sort_entries(std::vector<Ranked>& entries) {
    constexpr size_t kInsertionMax = 20;
    if (entries.size() <= kInsertionMax) {
        for (size_t i = 1; i < entries.size(); ++i) {
            Ranked e = entries[i];
            size_t j = i;
            for (; j > 0 && e < entries[j - 1]; --j)
                entries[j] = entries[j - 1];
            entries[j] = e;
        }
        return;
    }
    std::sort(entries.begin(), entries.end());
}

void Top::push(const Ranked& e) {
    if (!(e < threshold_)) {
        spill_.push_back(e);
        return;
    }
    main_.push_back(e);
    if (main_.size() < kTopKeep)
        return;
    partition_best(main_, kHeadSize);
    threshold_ = main_[kHeadSize];
    spill_.insert(spill_.end(), main_.begin() + kHeadSize, main_.end());
    main_.resize(kHeadSize);
}

Cands Top::done() {
    if (main_.size() > kHeadSize) {
        partition_best(main_, kHeadSize);
        spill_.insert(spill_.end(), main_.begin() + kHeadSize, main_.end());
        main_.resize(kHeadSize);
    }
    Cands out;
    out.form = Form::Topped;
    out.count = main_.size() + spill_.size();
    out.head = std::move(main_);
    out.rest = std::move(spill_);
    main_.clear();
    spill_.clear();
    threshold_ = kWorstRanked;
    return out;
}

std::vector<Ranked> take_rest(const Content& store, const std::vector<uint64_t>& gid_bits, Cands& c) {
    std::vector<Ranked> out;
    if (c.form == Form::Listed || c.form == Form::Topped)
        return std::move(c.rest);
    const Segment& seg = *store.segs[c.segment];
    if (c.form == Form::Dense) {
        for (uint32_t d : set_bits(c.bits))
            out.push_back({rank_key(seg.rank(d), seg.mtime(d)), c.segment, d});
        return out;
    }
    for (uint32_t i = c.position; i < seg.docs(); ++i) {
        uint32_t gid = seg.search_gid(i);
        if (!has_bit(gid_bits, gid))
            continue;
        uint32_t d = seg.search_order(i);
        if (d < seg.docs() && !seg.is_dead(d) && seg.rank(d) != kNoContentRank)
            out.push_back({rank_key(seg.rank(d), seg.mtime(d)), c.segment, d});
    }
    return out;
}

// ---- the name test -----------------------------------------------------------------

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

bool no_name_conditions(const query::Query& q) {
    return q.tokens.empty() && q.not_exts.empty() && q.globs.empty() && (!q.alt_tokens || q.alt_tokens->empty()) &&
           !q.kind && q.size.lo == 0 && q.size.hi == UINT64_MAX && q.mtime.from == 0 && q.mtime.to == UINT32_MAX &&
           !q.name_re && !q.path_re;
}

}  // namespace

NameTest::NameTest(const query::Query& q) : query(&q) {
    for (const std::string& e : q.exts) {
        std::string l = e;
        std::transform(l.begin(), l.end(), l.begin(), lower);
        exts.push_back(std::move(l));
    }
    bool plain = no_name_conditions(q);
    folder_only = plain && exts.empty();
    extension_only = plain && !exts.empty() && !q.root;
}

bool NameTest::passes(std::string_view path, uint64_t size, uint32_t mtime) const {
    if (!exts.empty()) {
        size_t i = path.size();
        while (i > 0 && path[i - 1] != '.' && path[i - 1] != '/')
            --i;
        if (i == 0 || path[i - 1] == '/')
            return false;
        std::string_view ext = path.substr(i);
        bool listed = std::any_of(exts.begin(), exts.end(), [&](const std::string& e) {
            return e.size() == ext.size() &&
                   std::equal(e.begin(), e.end(), ext.begin(), [](char a, char b) { return a == lower(b); });
        });
        if (!listed)
            return false;
        if (extension_only)
            return true;
    }
    return query->match_path(path, 0, size, mtime).first;
}

std::optional<Ranked> accept(const Content& store, const std::vector<Window>& windows, const NameTest& test, uint32_t s,
                             uint32_t d, PathCursor* cursor) {
    if (s >= windows.size() || s >= store.segs.size())
        return std::nullopt;
    const Window& w = windows[s];
    if (w.state == WindowState::Skip || d < w.lo || d >= w.hi)
        return std::nullopt;
    const Segment& seg = *store.segs[s];
    if (d >= seg.docs() || seg.is_dead(d))
        return std::nullopt;
    int8_t rank = seg.rank(d);
    if (rank == kNoContentRank || seg.gid(d) == kNone)
        return std::nullopt;
    if (w.state == WindowState::Filter) {
        std::string owned;
        std::string_view path;
        if (cursor) {
            auto p = cursor->path(seg, d);
            if (!p)
                return std::nullopt;
            path = *p;
        } else {
            owned = seg.path(d);
            path = owned;
        }
        if (!test.passes(path, seg.size(d), seg.mtime(d)))
            return std::nullopt;
    }
    return Ranked{rank_key(rank, seg.mtime(d)), s, d};
}

// ---- plan evaluation -------------------------------------------------------------

namespace {

// A posting list that fails to decode: the segment is then searched without
// its postings (everything in range is a candidate; verification decides).
struct CorruptList {};

using Values = std::vector<uint32_t>;
using MaybeValues = std::optional<Values>;

void decode(const List& list, uint32_t lo, uint32_t hi, Values& out) {
    if (!list.decode(lo, hi, out))
        throw CorruptList{};
}

void intersect(Values& acc, const Values& other) {
    Values out;
    std::set_intersection(acc.begin(), acc.end(), other.begin(), other.end(), std::back_inserter(out));
    acc = std::move(out);
}

MaybeValues eval_node(const Segment& seg, const TQ& plan, uint32_t lo, uint32_t hi);

// The list of a key, none when the segment lacks the key. A key whose bytes
// cannot be a list is a fault of the segment, not an absent key.
std::optional<List> lookup(const Segment& seg, uint32_t key) {
    if (seg.keys() == 0)
        return std::nullopt;
    uint32_t group = seg.key_group(key);
    uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(seg.keys(), uint64_t{group + 1} * kGroupKeys));
    EntryWalk walk = seg.entries_from(group * kGroupKeys);
    while (walk.index() < end) {
        auto e = walk.next();
        if (!e || e->key > key)
            return std::nullopt;
        if (e->key == key) {
            auto list = seg.list_of(e->form, e->bytes);
            if (!list)
                throw CorruptList{};
            return list;
        }
    }
    return std::nullopt;
}

Values eval_pair(const Segment& seg, uint32_t value, uint32_t lo, uint32_t hi) {
    std::vector<uint64_t> bits((static_cast<uint64_t>(hi - lo) + 63) / 64, 0);
    Values scratch;
    EntryWalk walk = seg.entries_from(seg.key_group(value) * kGroupKeys);
    while (auto e = walk.next()) {
        if (e->key > value + 0xFF)
            break;
        if (e->key < value)
            continue;
        auto list = seg.list_of(e->form, e->bytes);
        if (!list)
            throw CorruptList{};
        scratch.clear();
        decode(*list, lo, hi, scratch);
        for (uint32_t v : scratch)
            bits[(v - lo) >> 6] |= uint64_t{1} << ((v - lo) & 63);
    }
    Values out = set_bits(bits);
    for (uint32_t& v : out)
        v += lo;
    return out;
}

MaybeValues eval_and(const Segment& seg, const std::vector<TQ>& children, uint32_t lo, uint32_t hi) {
    std::vector<List> bitmaps, lists;
    std::vector<const TQ*> rest;
    for (const TQ& child : children) {
        if (child.is_all())
            continue;
        if (const auto* key = std::get_if<TQ::Key>(&child.node)) {
            auto list = lookup(seg, key->key);
            if (!list)
                return Values{};
            (list->is_bitmap() ? bitmaps : lists).push_back(*list);
        } else {
            rest.push_back(&child);
        }
    }
    MaybeValues acc;
    if (!lists.empty()) {
        std::stable_sort(lists.begin(), lists.end(),
                         [](const List& a, const List& b) { return a.count() < b.count(); });
        Values v;
        decode(lists[0], lo, hi, v);
        for (const List& b : bitmaps) {
            if (!b.retain(v))
                throw CorruptList{};
        }
        for (size_t i = 1; i < lists.size() && !v.empty(); ++i) {
            if (!lists[i].retain(v))
                throw CorruptList{};
        }
        acc = std::move(v);
    } else if (!bitmaps.empty()) {
        std::vector<Bytes> bytes;
        for (const List& b : bitmaps)
            bytes.push_back(b.bitmap);
        Values v;
        and_bits(bytes, lo, hi, v);
        acc = std::move(v);
    }
    for (const TQ* child : rest) {
        if (acc && acc->empty())
            break;
        MaybeValues r = eval_node(seg, *child, lo, hi);
        if (!r)
            continue;
        if (!acc)
            acc = std::move(r);
        else
            intersect(*acc, *r);
    }
    return acc;
}

MaybeValues eval_or(const Segment& seg, const std::vector<TQ>& children, uint32_t lo, uint32_t hi) {
    Values out;
    for (const TQ& child : children) {
        MaybeValues r = eval_node(seg, child, lo, hi);
        if (!r)
            return std::nullopt;
        out.insert(out.end(), r->begin(), r->end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

MaybeValues eval_node(const Segment& seg, const TQ& plan, uint32_t lo, uint32_t hi) {
    return std::visit(
        [&](const auto& n) -> MaybeValues {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, TQ::All>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, TQ::Key>) {
                Values out;
                if (auto list = lookup(seg, n.key))
                    decode(*list, lo, hi, out);
                return out;
            } else if constexpr (std::is_same_v<T, TQ::Pair>) {
                return eval_pair(seg, n.value, lo, hi);
            } else if constexpr (std::is_same_v<T, TQ::And>) {
                return eval_and(seg, n.children, lo, hi);
            } else {
                return eval_or(seg, n.children, lo, hi);
            }
        },
        plan.node);
}

}  // namespace

std::optional<std::vector<uint32_t>> eval(const Segment& seg, const TQ& plan, uint32_t lo, uint32_t hi) {
    hi = std::min(hi, seg.contents());
    if (lo >= hi)
        return std::vector<uint32_t>{};
    try {
        return eval_node(seg, plan, lo, hi);
    } catch (const CorruptList&) {
        log_line("content segment " + std::to_string(seg.id()) +
                 " has a corrupt posting list; its documents are searched without the index");
        return std::nullopt;
    }
}

// ---- the general stage -----------------------------------------------------------

namespace {

// Chunks of a long content list are at least this long.
constexpr size_t kMinChunk = 64;
// A dense content set has more than this many members and more than one in eight contents.
constexpr size_t kDenseMin = 511;
// A link count above this makes a segment walk its rank order in the second phase.
constexpr uint32_t kWalkLinks = 2048;
// An out-of-scope content segment is reached from its referring documents when there are at most this many.
constexpr size_t kReferrersMax = 4096;

struct Chunk {
    std::shared_ptr<const std::vector<uint32_t>> list;
    uint32_t segment = 0;
    size_t start = 0;
    size_t end = 0;
};

// One content segment's marked (dense) records, written once in the first phase.
struct Published {
    std::vector<uint64_t> bits;  // one bit per record
    uint64_t population = 0;
    bool set = false;
};

// One segment of the second phase.
struct Second {
    uint32_t segment = 0;
    bool walk = false;
};

struct Stage {
    Stage(const Content& c, const TQ& p, const std::vector<Window>& w, const NameTest& t, bool all, uint64_t scale)
        : store(c), plan(p), windows(w), test(t), complete(all), chunk_scale(scale), published(c.segs.size()) {}

    const Content& store;
    const TQ& plan;
    const std::vector<Window>& windows;
    const NameTest& test;
    const bool complete;
    const uint64_t chunk_scale;

    std::vector<uint32_t> content_segs;
    uint32_t gid_limit = 0;  // one past the highest content id of the store

    std::atomic<size_t> cursor{0};
    std::atomic<size_t> finished{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> failed{false};

    std::mutex chunk_mu;
    std::vector<Chunk> chunks;
    std::atomic<size_t> pending{0};

    std::once_flag gid_once;
    std::unique_ptr<std::atomic<uint64_t>[]> gid_bits;
    std::vector<Published> published;
    std::atomic<bool> any_published{false};

    std::once_flag second_once;
    std::vector<Second> second;
    std::atomic<size_t> second_cursor{0};

    std::mutex out_mu;
    std::vector<Cands> out;

    bool gid_marked(uint32_t gid) const {
        return gid < gid_limit && ((gid_bits[gid >> 6].load(std::memory_order_relaxed) >> (gid & 63)) & 1);
    }
};

uint64_t count_of(const Segment& seg, uint32_t record) {
    return seg.counts().value(record);
}

// What one lane keeps: its collector and a path reader for the name test.
struct LaneState {
    Top top;
    PathCursor cursor;
};

void push_accepted(const Stage& st, uint32_t s, uint32_t d, LaneState& lane) {
    if (auto e = accept(st.store, st.windows, st.test, s, d, &lane.cursor))
        lane.top.push(*e);
}

// The documents holding each listed record of content segment c: its owner and its copies.
void process(const Stage& st, uint32_t c, const uint32_t* records, size_t n, LaneState& lane) {
    const Content& store = st.store;
    const Segment& seg = *store.segs[c];
    const Copies& copies = store.copies[c];
    for (size_t i = 0; i < n; ++i) {
        uint32_t r = records[i];
        uint32_t gid = seg.content_gid(r);
        uint32_t owner = seg.first_doc(r);
        if (owner < seg.docs() && seg.gid(owner) == gid)
            push_accepted(st, c, owner, lane);
        auto it = std::lower_bound(copies.records.begin(), copies.records.end(), r);
        if (it == copies.records.end() || *it != r)
            continue;
        size_t k = static_cast<size_t>(it - copies.records.begin());
        size_t from = copies.starts[k];
        size_t to = k + 1 < copies.starts.size() ? copies.starts[k + 1] : copies.docs.size();
        for (size_t j = from; j < to && j < copies.docs.size(); ++j) {
            uint32_t g = copies.docs[j];
            if (g >= store.total_docs())
                continue;
            uint32_t s = store.segment_of(g);
            if (s >= store.segs.size() || g < store.bases[s])
                continue;
            uint32_t d = g - store.bases[s];
            if (d < store.segs[s]->docs() && store.segs[s]->gid(d) == gid)
                push_accepted(st, s, d, lane);
        }
    }
}

void mark_dense(Stage& st, uint32_t c, const std::optional<std::vector<uint32_t>>& list) {
    std::call_once(st.gid_once, [&] {
        size_t words = (static_cast<size_t>(st.gid_limit) + 63) / 64;
        st.gid_bits = std::make_unique<std::atomic<uint64_t>[]>(words);
        for (size_t i = 0; i < words; ++i)
            st.gid_bits[i].store(0, std::memory_order_relaxed);
    });
    const Segment& seg = *st.store.segs[c];
    uint32_t h = seg.contents();
    Published& p = st.published[c];
    p.bits.assign((static_cast<size_t>(h) + 63) / 64, 0);
    uint64_t sum = 0;
    auto mark = [&](uint32_t r) {
        p.bits[r >> 6] |= uint64_t{1} << (r & 63);
        ++p.population;
        uint32_t gid = seg.content_gid(r);
        if (gid < st.gid_limit)
            st.gid_bits[gid >> 6].fetch_or(uint64_t{1} << (gid & 63), std::memory_order_relaxed);
        sum += count_of(seg, r);
    };
    if (list) {
        for (uint32_t r : *list)
            mark(r);
    } else {
        for (uint32_t r = 0; r < h; ++r)
            mark(r);
    }
    p.set = true;
    st.total.fetch_add(sum, std::memory_order_relaxed);
    st.any_published.store(true, std::memory_order_relaxed);
}

// Calls f(content number in `holder`, document of `ref`) for every document of
// `ref` whose content id lies in one of `holder`'s gid runs, until f returns
// false; false then.
template <typename F>
bool each_referring(const Segment& ref, const Segment& holder, F f) {
    std::span<const uint32_t> sorted = ref.column(kSortedGids);
    for (const GidRun& run : holder.runs()) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), run.first_gid);
        for (; it != sorted.end() && *it - run.first_gid < run.length; ++it) {
            if (!f(run.first_content + (*it - run.first_gid),
                   ref.gid_order(static_cast<uint32_t>(it - sorted.begin()))))
                return false;
        }
    }
    return true;
}

// A content segment outside every window: finds the in-scope documents that
// refer to its records first and evaluates the plan only over the records they
// span. False, doing nothing, when more than 4096 documents refer to it.
bool from_referrers(Stage& st, uint32_t c, LaneState& lane) {
    const Content& store = st.store;
    const Segment& seg = *store.segs[c];
    std::vector<Holder> found;
    for (const Link& l : store.links_in[c]) {
        if (l.segment >= store.segs.size() || st.windows[l.segment].state == WindowState::Skip)
            continue;
        const Segment& ref = *store.segs[l.segment];
        bool fits = each_referring(ref, seg, [&](uint32_t content, uint32_t d) {
            if (ref.is_dead(d))
                return true;
            if (found.size() == kReferrersMax)
                return false;
            found.push_back({content, l.segment, d});
            return true;
        });
        if (!fits)
            return false;
    }
    if (found.empty())
        return true;
    std::sort(found.begin(), found.end());
    auto qualifying = eval(seg, st.plan, found.front().record, found.back().record + 1);
    uint64_t pushed = 0;
    for (const Holder& w : found) {
        if (qualifying && !std::binary_search(qualifying->begin(), qualifying->end(), w.record))
            continue;
        if (auto e = accept(store, st.windows, st.test, w.segment, w.document, &lane.cursor)) {
            lane.top.push(*e);
            ++pushed;
        }
    }
    st.total.fetch_add(pushed, std::memory_order_relaxed);
    return true;
}

void first_phase(Stage& st, uint32_t c, LaneState& lane) {
    if (!st.complete && st.windows[c].state == WindowState::Skip && from_referrers(st, c, lane))
        return;
    const Segment& seg = *st.store.segs[c];
    uint32_t h = seg.contents();
    auto res = eval(seg, st.plan, 0, h);
    if (st.complete && (!res || (res->size() > kDenseMin && h < 8 * res->size()))) {
        mark_dense(st, c, res);
        return;
    }
    auto list = std::make_shared<std::vector<uint32_t>>();
    if (res) {
        *list = std::move(*res);
    } else {
        list->resize(h);
        std::iota(list->begin(), list->end(), 0u);
    }
    if (list->empty())
        return;
    uint64_t sum = 0;
    for (uint32_t r : *list)
        sum += count_of(seg, r);
    st.total.fetch_add(sum, std::memory_order_relaxed);

    uint64_t refs = 0;
    for (const Link& l : st.store.links_in[c])
        refs += l.count;
    if (refs < 2)
        refs = 1;
    size_t chunk = std::max<size_t>(kMinChunk, static_cast<size_t>(uint64_t{h} * st.chunk_scale / refs));
    if (list->size() <= chunk) {
        process(st, c, list->data(), list->size(), lane);
        return;
    }
    {
        std::lock_guard lock(st.chunk_mu);
        for (size_t from = chunk; from < list->size(); from += chunk)
            st.chunks.push_back({list, c, from, std::min(list->size(), from + chunk)});
        st.pending.store(st.chunks.size(), std::memory_order_release);
    }
    process(st, c, list->data(), chunk, lane);
}

std::optional<Chunk> take_chunk(Stage& st) {
    if (st.pending.load(std::memory_order_acquire) == 0)
        return std::nullopt;
    std::lock_guard lock(st.chunk_mu);
    if (st.chunks.empty())
        return std::nullopt;
    Chunk c = std::move(st.chunks.back());
    st.chunks.pop_back();
    st.pending.store(st.chunks.size(), std::memory_order_release);
    return c;
}

void build_second(Stage& st) {
    const Content& store = st.store;
    for (uint32_t s = 0; s < store.segs.size(); ++s) {
        if (st.windows[s].state == WindowState::Skip)
            continue;
        const Segment& seg = *store.segs[s];
        bool refers = false;
        bool walk = false;
        double expected = 0;
        for (const Link& l : store.links_out[s]) {
            if (l.segment >= st.published.size() || !st.published[l.segment].set)
                continue;
            refers = true;
            uint32_t h = store.segs[l.segment]->contents();
            expected += static_cast<double>(l.count) * static_cast<double>(st.published[l.segment].population) /
                        static_cast<double>(std::max<uint32_t>(h, 1));
            walk = walk || l.count > kWalkLinks;
        }
        if (!refers)
            continue;
        walk = walk || 8 * expected > seg.docs();
        // Walking takes documents by content id alone: only for windows without a test.
        const Window& w = st.windows[s];
        walk = walk && w.state == WindowState::Exact && w.lo == 0 && w.hi == seg.docs();
        st.second.push_back({s, walk});
    }
}

// The first 512 marked documents of segment s in rank order; the rest is walked at verification.
Cands walk_head(const Stage& st, uint32_t s) {
    const Segment& seg = *st.store.segs[s];
    Cands out;
    out.form = Form::Walk;
    out.segment = s;
    uint32_t i = 0;
    for (; i < seg.docs() && out.head.size() < kHeadSize; ++i) {
        if (!st.gid_marked(seg.search_gid(i)))
            continue;
        uint32_t d = seg.search_order(i);
        if (d >= seg.docs() || seg.is_dead(d) || seg.rank(d) == kNoContentRank)
            continue;
        out.head.push_back({rank_key(seg.rank(d), seg.mtime(d)), s, d});
    }
    out.position = i;
    out.count = out.head.size();
    return out;
}

// Documents of segment s whose records lie in a published segment and are marked there.
void push_referring(const Stage& st, uint32_t s, LaneState& lane) {
    const Content& store = st.store;
    const Segment& seg = *store.segs[s];
    for (const Link& l : store.links_out[s]) {
        if (l.segment >= st.published.size() || !st.published[l.segment].set)
            continue;
        const Published& p = st.published[l.segment];
        each_referring(seg, *store.segs[l.segment], [&](uint32_t content, uint32_t d) {
            if (has_bit(p.bits, content))
                push_accepted(st, s, d, lane);
            return true;
        });
    }
}

void lane(Stage& st) {
    LaneState lane;
    const size_t n = st.content_segs.size();
    for (size_t i = st.cursor.fetch_add(1); i < n; i = st.cursor.fetch_add(1)) {
        // Other lanes wait for every segment to finish, so a failure must not skip the count.
        try {
            first_phase(st, st.content_segs[i], lane);
        } catch (...) {
            st.failed.store(true);
        }
        st.finished.fetch_add(1, std::memory_order_acq_rel);
    }
    while (st.finished.load(std::memory_order_acquire) < n) {
        if (auto c = take_chunk(st))
            process(st, c->segment, c->list->data() + c->start, c->end - c->start, lane);
        else
            std::this_thread::yield();
    }
    while (auto c = take_chunk(st))
        process(st, c->segment, c->list->data() + c->start, c->end - c->start, lane);

    if (st.any_published.load(std::memory_order_acquire)) {
        std::call_once(st.second_once, [&] { build_second(st); });
        for (size_t i = st.second_cursor.fetch_add(1); i < st.second.size(); i = st.second_cursor.fetch_add(1)) {
            const Second& item = st.second[i];
            if (item.walk) {
                Cands c = walk_head(st, item.segment);
                std::lock_guard lock(st.out_mu);
                st.out.push_back(std::move(c));
            } else {
                push_referring(st, item.segment, lane);
            }
        }
    }
    if (!lane.top.empty()) {
        Cands c = lane.top.done();
        std::lock_guard lock(st.out_mu);
        st.out.push_back(std::move(c));
    }
}

}  // namespace

General candidates(const Content& store, const TQ& plan, const std::vector<Window>& windows, const NameTest& test,
                   bool complete, uint64_t lanes, uint64_t chunk_scale) {
    Stage st(store, plan, windows, test, complete, chunk_scale);
    for (const RunRef& r : store.runs)
        st.gid_limit = std::max<uint32_t>(st.gid_limit, r.first_id + r.length);
    for (uint32_t c = 0; c < store.segs.size(); ++c) {
        if (store.segs[c]->contents() == 0 || c >= store.links_in.size())
            continue;
        bool active = std::any_of(store.links_in[c].begin(), store.links_in[c].end(), [&](const Link& l) {
            return l.segment < windows.size() && windows[l.segment].state != WindowState::Skip;
        });
        if (active)
            st.content_segs.push_back(c);
    }
    General out;
    auto body = [&st] { lane(st); };
    Status ran = run_lanes(lanes, body);
    if (!ran) {
        log_line("content search: a candidate lane failed: " + ran.error().text);
        out.failed = true;
    }
    if (st.failed.load()) {
        log_line("content search: a candidate lane failed on a content segment");
        out.failed = true;
    }
    out.sets = std::move(st.out);
    out.total = st.total.load();
    if (st.gid_bits) {
        out.gid_bits.resize((static_cast<size_t>(st.gid_limit) + 63) / 64);
        for (size_t i = 0; i < out.gid_bits.size(); ++i)
            out.gid_bits[i] = st.gid_bits[i].load(std::memory_order_relaxed);
    }
    return out;
}

}  // namespace kestrin::content
