// Driven search: one selective word of the query picks the candidate entries
// (the entries bearing a name it matches, and everything below a folder
// bearing one); the whole query is evaluated on those alone.
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <numeric>
#include <span>

#include "kestrin/index.h"
#include "kestrin/query/internal/scan.h"

namespace kestrin::query {
namespace {

constexpr uint64_t kBatch = 1024;

// Bounds of the driving word's candidates and of which words are tried. They
// hold up to an index of kBaseSize entries (unique names for the name counts)
// and grow in proportion past it: fixed counts would send the same share of
// matches to the whole-index fallback on a larger index, which costs more
// than the proportionally longer candidate list.
constexpr double kBaseSize = 1048576.0;
// When every word tried leads to more candidates than the bound, the one
// leading to the fewest is taken up to this share of the index: the name
// table fallback then scores and scans about every entry, a few times the
// cost of this many candidates.
constexpr uint64_t kWideShare = 8;

struct Bounds {
    uint64_t max_candidates = 0;    // candidate entries of one driving word
    uint64_t projection = 0;        // early stop: candidates projected from the first chunks
    double first_list = 20000.0;    // class estimate of a word tried first
    double second_list = 320000.0;  // class estimate of a word counted, then tried
    double sampled_max = 80000.0;   // counted names of a word tried second
    uint64_t wide = 0;              // candidates of the fewest-candidate word, all tried words being over

    static Bounds of(const StrategyInput& in) {
        const index::Index& idx = in.idx;
        Bounds b;
        double e = std::max(1.0, static_cast<double>(idx.entries()) / kBaseSize);
        double n = std::max(1.0, static_cast<double>(idx.names()) / kBaseSize);
        b.max_candidates = static_cast<uint64_t>(static_cast<double>(in.driven_max) * e);
        b.projection = 2 * b.max_candidates;
        b.first_list *= n;
        b.second_list *= n;
        b.sampled_max *= n;
        b.wide = std::max(b.max_candidates, idx.entries() / kWideShare);
        return b;
    }
};

// Entries [first, end): everything below one folder, or below the scope
// folder inside it.
struct Subtree {
    uint32_t first = 0, end = 0;
};

struct Slot {
    std::vector<uint32_t> ids;
    std::vector<Subtree> subtrees;
};

struct Attempt {
    bool ok = false;
    bool retry = false;
    uint64_t projected = 0;         // candidates counted or, when stopped early, projected from the chunks walked
    std::vector<uint32_t> list;     // entries bearing a matching name, in entry order
    std::vector<Subtree> subtrees;  // below folders bearing one, disjoint, in entry order
};

// The outermost of subtrees that nest or are disjoint (a tree's), each
// entry in one of them.
std::vector<Subtree> outermost(std::vector<Subtree> all) {
    std::sort(all.begin(), all.end(), [](const Subtree& a, const Subtree& b) {
        return a.first != b.first ? a.first < b.first : a.end > b.end;
    });
    std::vector<Subtree> out;
    uint32_t reach = 0;
    for (const Subtree& x : all) {
        uint32_t first = std::max(x.first, reach);
        if (first >= x.end)
            continue;
        out.push_back({first, x.end});
        reach = x.end;
    }
    return out;
}

// Whether name `n`, bit `b` of its bitmap word `tw`, matches `token`;
// `spaces` holds the word's names with a space.
inline bool name_matches(const index::Index& idx, const TokenBits::Word& tw, uint64_t spaces, uint64_t n, unsigned b,
                         const Token& token) {
    index::NameBytes nb = idx.uname(static_cast<uint32_t>(n));
    std::string_view name = nb.view();
    const uint8_t* padded =
        (name.size() <= 64 && nb.readable() >= 64) ? reinterpret_cast<const uint8_t*>(nb.data()) : nullptr;
    uint64_t bit = uint64_t{1} << b;
    uint32_t flags = ((tw.strict & bit) ? kPlainAllowed : 0) | ((tw.typo & bit) ? kTypoAllowed : 0) |
                     ((spaces & bit) ? kAfterSpaces : 0);
    return token_score(name, padded, flags, token).matched;
}

Attempt expand(const StrategyInput& in, const Token& token, uint64_t max_candidates, uint64_t projection) {
    const index::Index& idx = in.idx;
    uint64_t words = idx.name_blocks();
    uint64_t names = idx.names();
    size_t chunks = static_cast<size_t>((words + 63) / 64);
    TokenBits bits(idx, token);
    auto space0 = idx.feature_column(38), space1 = idx.feature_column(79);
    // The shared counter and flag sit on their own cache lines and each worker
    // adds its count in batches (at least kBatch, and at the end of a chunk):
    // with every worker adding after each matching name, the line bouncing
    // between cores cost more than the matching itself. A batch only delays
    // the stop a little; it never changes which candidates an accepted list holds.
    alignas(64) std::atomic<uint64_t> collected{0};
    alignas(64) std::atomic<bool> stop{false};
    alignas(64) std::atomic<bool> retry{false};
    // Entries bearing a matching name spread over all names alike, while the
    // folder subtrees come mostly from the first names (folders near the top
    // are named first): the estimate of a stopped walk scales only the former.
    alignas(64) std::atomic<uint64_t> direct{0};
    alignas(64) std::atomic<uint64_t> projected{0};
    // Chunks walked to the end. The workers start at several places of the
    // names at once (par_each), so a chunk's number does not tell how much
    // was walked before it.
    alignas(64) std::atomic<size_t> walked{0};
    auto estimate = [&](uint64_t count, size_t done) {
        uint64_t d = std::min(count, direct.load(std::memory_order_relaxed));
        return d * chunks / done + (count - d);
    };
    auto project = [&](uint64_t count, size_t done) {
        uint64_t p = estimate(count, done), seen = projected.load(std::memory_order_relaxed);
        while (p > seen && !projected.compare_exchange_weak(seen, p, std::memory_order_relaxed)) {
        }
    };
    auto work = [&](int&, size_t c) {
        Slot out;
        uint64_t w1 = std::min<uint64_t>(words, 64 * c + 64);
        uint64_t pending_direct = 0;
        auto publish = [&](uint64_t count) {
            direct.fetch_add(pending_direct, std::memory_order_relaxed);
            pending_direct = 0;
            uint64_t now = collected.fetch_add(count, std::memory_order_relaxed) + count;
            if (now > max_candidates) {
                size_t done = walked.load(std::memory_order_relaxed) + 1;
                project(now, done);
                stop.store(true, std::memory_order_relaxed);
                if (done <= chunks / 16)
                    retry.store(true, std::memory_order_relaxed);
            }
        };
        uint64_t pending = 0;
        for (uint64_t j = 64 * c; j < w1; ++j) {
            if (stop.load(std::memory_order_relaxed))
                break;
            // The scope first: a small in: folder's names are few, and the
            // word's bits are read only where it has some.
            if (in.scope && in.scope->words[j] == 0)
                continue;
            TokenBits::Word tw = bits.word(j);
            uint64_t m = tw.any;
            if (in.scope)
                m &= in.scope->words[j];
            while (m) {
                unsigned b = static_cast<unsigned>(std::countr_zero(m));
                m &= m - 1;
                uint64_t n = 64 * j + b;
                if (n >= names)
                    break;
                if (!name_matches(idx, tw, space0[j] | space1[j], n, b, token))
                    continue;
                uint64_t count = 0;
                auto [p0, p1] = idx.postings(static_cast<uint32_t>(n));
                for (uint32_t pos = p0; pos < p1 && count <= max_candidates; ++pos) {
                    uint32_t e = idx.posting(pos);
                    if (e >= in.lo && e < in.hi) {
                        out.ids.push_back(e);
                        ++count;
                        ++pending_direct;
                    }
                    if ((idx.flags(e) & 3) != 1)
                        continue;
                    auto f = idx.folder_of(e);
                    if (!f)
                        continue;
                    auto [first, end] = idx.subtree(*f);
                    uint64_t s = std::max<uint64_t>(in.lo, first), t = std::min<uint64_t>(in.hi, end);
                    if (t > s) {
                        out.subtrees.push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(t)});
                        count += t - s;
                    }
                }
                pending += count;
                if (pending > max_candidates)
                    break;  // over the bound on its own: publishing it stops every worker
            }
            if (pending >= kBatch) {
                publish(pending);
                pending = 0;
            }
        }
        if (pending != 0)
            publish(pending);
        uint64_t now = collected.load(std::memory_order_relaxed);
        size_t done = walked.fetch_add(1, std::memory_order_relaxed) + 1;
        if (done > chunks / 16 && estimate(now, done) > projection) {
            project(now, done);
            stop.store(true, std::memory_order_relaxed);
        }
        return out;
    };
    size_t t = pool_threads();
    std::vector<Slot> slots = par_each_homed(
        chunks, chunks == 0 ? 0 : std::min(chunks - 1, t - 1), [] { return 0; }, work);
    Attempt a;
    if (stop.load()) {
        a.retry = retry.load();
        a.projected = std::max(projected.load(), max_candidates + 1);
        return a;
    }
    size_t ids = 0, ranges = 0;
    for (const Slot& s : slots) {
        ids += s.ids.size();
        ranges += s.subtrees.size();
    }
    std::vector<Subtree> subtrees;
    subtrees.reserve(ranges);
    for (Slot& s : slots)
        subtrees.insert(subtrees.end(), s.subtrees.begin(), s.subtrees.end());
    subtrees = outermost(std::move(subtrees));
    uint64_t total = ids;
    for (const Subtree& x : subtrees)
        total += x.end - x.first;
    a.projected = total;
    if (total > max_candidates)
        return a;
    // Sized once: grown entry by entry, the list's copies took most of the
    // answer's page faults.
    a.list.reserve(ids);
    for (const Slot& s : slots)
        a.list.insert(a.list.end(), s.ids.begin(), s.ids.end());
    a.ok = true;
    // In entry order, the per-entry reads of the candidates bearing a name
    // (name ids, parent folders, dates) walk each column forward.
    tbb::parallel_sort(a.list.begin(), a.list.end());
    a.subtrees = std::move(subtrees);
    return a;
}

// Sets bits [from, to) of a bitmap.
void set_range(std::vector<uint64_t>& bits, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to;) {
        if (i % 64 == 0 && to - i >= 64) {
            bits[i / 64] = ~uint64_t{0};
            i += 64;
        } else {
            bits[i / 64] |= uint64_t{1} << (i % 64);
            ++i;
        }
    }
}

// The candidates of one pass: entries bearing a matching name, then subtrees.
struct Pieces {
    std::span<const uint32_t> ids;
    std::span<const Subtree> subtrees;
    std::vector<uint64_t> starts;  // where each subtree begins, after the ids
    uint64_t size = 0;

    Pieces(std::span<const uint32_t> i, std::span<const Subtree> t) : ids(i), subtrees(t) {
        starts.reserve(t.size());
        size = ids.size();
        for (const Subtree& x : t) {
            starts.push_back(size);
            size += x.end - x.first;
        }
    }

    // named(e) for the ids at positions [from, to), then below(x, first, end)
    // for each subtree's part of them.
    template <class Named, class Below>
    void each(uint64_t from, uint64_t to, Named named, Below below) const {
        for (; from < to && from < ids.size(); ++from)
            named(ids[from]);
        if (from >= to)
            return;
        auto p = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
        for (; from < to; ++p) {
            const Subtree& x = subtrees[p];
            uint64_t piece_end = std::min<uint64_t>(to, starts[p] + (x.end - x.first));
            below(x, static_cast<uint32_t>(x.first + (from - starts[p])),
                  static_cast<uint32_t>(x.first + (piece_end - starts[p])));
            from = piece_end;
        }
    }
};

// f(n, record) for every record of the table, by name id.
template <class F>
void each_record(const NameTable& t, F f) {
    for (size_t b = 0; b < t.blocks.size(); ++b) {
        const std::vector<NameHit>& records = t.blocks[b];
        if (records.empty())
            continue;
        size_t j = 0;
        uint64_t w_end = std::min<uint64_t>((b + 1) * 64, t.accepted.size());
        for (uint64_t w = b * 64; w < w_end; ++w) {
            for (uint64_t bits = t.accepted[w]; bits; bits &= bits - 1)
                f(static_cast<uint32_t>(64 * w + static_cast<unsigned>(std::countr_zero(bits))), records[j++]);
        }
    }
}

// The best of each memo lane: any record may be a folder's.
std::array<int32_t, 4> best_lanes(const NameTable& t) {
    std::array<int32_t, 4> lanes{};
    for (const std::vector<NameHit>& block : t.blocks) {
        for (const NameHit& h : block) {
            for (unsigned i = 0; i < 4; ++i)
                lanes[i] = std::max<int32_t>(lanes[i], static_cast<int16_t>(h.scores >> (16 * i)));
        }
    }
    return lanes;
}

// The most that an entry bearing the name of record h scores from the record
// and the memos of the folders above it (entry_step's terms, each at its
// highest); recency and folder bias come on top.
int64_t name_value(const NameHit& h, const Scan& s, const std::array<int32_t, 4>& lanes) {
    int64_t v = h.total;
    for (uint64_t i = 0; i < s.parts; ++i) {
        if (i < 8 && (h.matched & (1u << i)))
            continue;
        v += i < 4 ? (3 * lanes[i]) / 4 : 6;
    }
    if (s.slash_bits != 0) {
        if ((h.matched & s.last_bit) == 0)
            v -= 40;
        if ((h.matched & 0xFE & s.slash_bits) != 0)
            v += 30;
    }
    if (h.flags & kNameDot)
        v -= 8;
    if (h.flags & kNameApp)
        v += 25;
    return v;
}

// The whole query evaluated on the accepted candidates of word `driver`.
std::optional<std::vector<Hit>> answer(const StrategyInput& in, const Attempt& got, size_t driver) {
    const index::Index& idx = in.idx;
    Scan s{idx, in.q, nullptr, in.hidden};
    s.ranges = in.ranges;
    prepare_scan(s, in.positive, in.negated, in.now);
    s.use_memo = true;
    s.lo = in.lo;
    s.hi = in.hi;
    s.positive = in.positive;
    s.negated = in.negated;
    s.joined = in.q.joined();
    const std::vector<uint32_t>& ids = got.list;
    const Pieces all(ids, got.subtrees);
    // Many candidates: their names and their folders' names scored together
    // by the name scoring pass, instead of one by one per worker.
    std::shared_ptr<NameTable> table;
    // With the table, the memos of the folders above the candidates alone: a
    // pass over every folder grew with the index, not with the candidates.
    std::vector<DirMemo> memos;
    if (all.size > in.fanout_min) {
        // Marked in parallel, each worker in bitmaps of its own (names, and
        // the folders already walked up from its candidates), merged after:
        // marks in shared bitmaps moved their lines between the cores once
        // per name, which grew faster than the candidates. A folder walked by
        // two workers is marked twice, which changes nothing.
        size_t name_words = static_cast<size_t>(idx.name_blocks());
        size_t folder_words = static_cast<size_t>((idx.folders() + 63) / 64);
        struct Marks {
            std::vector<uint64_t> names, folders;
        };
        constexpr uint64_t kMarkChunk = 2048;
        auto mark_chunks = static_cast<size_t>((all.size + kMarkChunk - 1) / kMarkChunk);
        size_t helpers = std::min(mark_chunks - 1, pool_threads() - 1);
        std::vector<Marks> marks(helpers + 1);
        std::atomic<size_t> next_marks{0};
        par_each(
            mark_chunks, helpers,
            [&] {
                Marks* own = &marks[next_marks.fetch_add(1)];
                own->names.assign(name_words, 0);
                own->folders.assign(folder_words, 0);
                return own;
            },
            [&](Marks* own, size_t c) {
                std::vector<uint64_t>& names = own->names;
                std::vector<uint64_t>& seen = own->folders;
                auto mark = [&](uint32_t n) { names[n / 64] |= uint64_t{1} << (n % 64); };
                auto visit_folders = [&](uint32_t from) {
                    for (uint32_t f = from; f != 0 && !((seen[f / 64] >> (f % 64)) & 1); f = idx.folder_parent(f)) {
                        seen[f / 64] |= uint64_t{1} << (f % 64);
                        mark(idx.name_id(idx.folder_entry(f)));
                    }
                };
                auto visit = [&](uint32_t e) {
                    mark(idx.name_id(e));
                    visit_folders(idx.parent_folder(e));
                };
                // Below a folder bearing the driving word, every folder
                // holding an entry of the subtree is one of its entries (its
                // name marked with the others) or on the chain from the
                // subtree's top up: marked once per subtree, instead of
                // walking up from each entry.
                all.each(c * kMarkChunk, std::min(all.size, (c + 1) * kMarkChunk), visit,
                         [&](const Subtree& x, uint32_t first, uint32_t end) {
                             for (uint32_t e = first; e < end; ++e)
                                 mark(idx.name_id(e));
                             if (first != x.first)
                                 return;
                             auto f0 = static_cast<uint32_t>(idx.dirs_before(x.first));
                             auto f1 = static_cast<uint32_t>(idx.dirs_before(x.end));
                             set_range(seen, f0, f1);
                             visit_folders(idx.parent_folder(x.first));
                         });
                return 0;
            });
        // Workers that found no chunk left never made bitmaps.
        std::erase_if(marks, [](const Marks& m) { return m.names.empty(); });
        std::vector<uint64_t> words = std::move(marks[0].names);
        std::vector<uint64_t> folders_marked = std::move(marks[0].folders);
        if (marks.size() > 1) {
            constexpr size_t kMergeWords = 4096;
            size_t merge_chunks = (name_words + kMergeWords - 1) / kMergeWords;
            par_each(
                merge_chunks, std::min(merge_chunks, pool_threads()) - 1, [] { return 0; },
                [&](int&, size_t c) {
                    size_t to = std::min(name_words, (c + 1) * kMergeWords);
                    for (size_t m = 1; m < marks.size(); ++m) {
                        for (size_t i = c * kMergeWords; i < to; ++i)
                            words[i] |= marks[m].names[i];
                    }
                    return 0;
                });
            for (size_t m = 1; m < marks.size(); ++m) {
                for (size_t i = 0; i < folder_words; ++i)
                    folders_marked[i] |= marks[m].folders[i];
            }
        }
        NameSet set(std::move(words));
        set.by_names = true;
        table = score_names(idx, in.q, in.positive, in.negated, nullptr, &set, in.fanout_min);
        s.table = table.get();
        memos = table->marked_memos(idx, folders_marked, in.fanout_min);
        s.memos = &memos;
    }
    uint8_t driver_bit = static_cast<uint8_t>(1u << (driver % 8));
    // Entries below a folder bearing the driving word whose own name bears it
    // too are among the ids already.
    auto step = [&](uint32_t e, bool below, TopK& top, Worker& w) {
        std::optional<NameHit> rec = record_of(s, idx.name_id(e), w);
        if (!rec || !(rec->flags & kNamePassed) || (below && (rec->matched & driver_bit)))
            return;
        entry_step(s, e, *rec, top, w);
    };
    auto pass = [&](const Pieces& c) {
        return top_k(c.size, c.size, in.k, in.fanout_min, [&](size_t from, size_t to, TopK& top) {
            Worker w;
            c.each(
                from, to, [&](uint32_t e) { step(e, false, top, w); },
                [&](const Subtree&, uint32_t first, uint32_t end) {
                    for (uint32_t e = first; e < end; ++e)
                        step(e, true, top, w);
                });
        });
    };
    auto done = [&](std::vector<Hit> hits) {
        give_memos(memos);
        return hits;
    };
    if (!table || table->all_names)
        return done(pass(all));
    // The names an entry below a folder bearing the driving word can be a hit
    // with: passed, and without the driving word.
    std::vector<std::pair<uint32_t, const NameHit*>> below_names;
    uint64_t named_entries = 0;
    each_record(*table, [&](uint32_t n, const NameHit& h) {
        if (!(h.flags & kNamePassed) || (h.matched & driver_bit))
            return;
        below_names.emplace_back(n, &h);
        auto [p0, p1] = idx.postings(n);
        named_entries += p1 - p0;
    });
    const uint64_t below = all.size - ids.size();
    if (below_names.empty() || below == 0)
        return done(pass(Pieces(ids, {})));
    if (named_entries >= below)
        return done(pass(all));
    // The subtrees' entries found through the postings of those names, which
    // hold fewer entries than the subtrees (most of whose entries bear none
    // of the other words). A name is passed over once its bound can't pass
    // the floor: its record's value, the recency of its newest entry and the
    // best bias of the folders holding it.
    Ranges inside;
    inside.reserve(got.subtrees.size());
    for (const Subtree& x : got.subtrees)
        inside.emplace_back(x.first, x.end);
    const std::array<int32_t, 4> lanes = best_lanes(*table);
    const std::vector<uint16_t>* newest = idx.newest_days_if_built();
    auto most = [&](uint32_t n, const NameHit& h) {
        return bound_key(name_value(h, s, lanes) + newest_recency(newest, s.now, n) + idx.best_bias(n));
    };
    const size_t d = ids.size();
    return done(
        top_k(d + below_names.size(), d + named_entries, in.k, in.fanout_min, [&](size_t from, size_t to, TopK& top) {
            Worker w;
            for (size_t i = from; i < std::min(to, d); ++i)
                step(ids[i], false, top, w);
            for (size_t i = std::max(from, d); i < to; ++i) {
                auto [n, h] = below_names[i - d];
                auto [p0, p1] = idx.postings(n);
                if (most(n, *h) <= top.current_floor()) {
                    if (in.stats)
                        in.stats->bounded_out += p1 - p0;
                    continue;
                }
                for (uint32_t pos = p0; pos < p1; ++pos) {
                    uint32_t e = idx.posting(pos);
                    if (in_ranges(inside, e))
                        entry_step(s, e, *h, top, w);
                }
            }
        }));
}

// With positive words alone, a name matching none of them has no record
// (score_names keeps none), so every hit is an entry of a name that matches
// some word. These "named" candidates can be far fewer than a driving word's:
// the latter hold whole subtrees below the folders bearing it (`src`), most
// of whose entries miss the other words.
bool named_applies(const StrategyInput& in) {
    return !in.named_off && in.negated.empty() && in.positive.size() >= 2 && in.positive.size() <= 8;
}

// The named candidates' count, estimated from one bitmap word in 64 per word
// (a name matching two words counts twice); the count reached once it passes
// `limit`.
double named_estimate(const StrategyInput& in, double limit) {
    const index::Index& idx = in.idx;
    uint64_t words = idx.name_blocks(), names = idx.names();
    auto space0 = idx.feature_column(38), space1 = idx.feature_column(79);
    double sum = 0;
    for (const Token* t : in.positive) {
        TokenBits bits(idx, *t);
        for (uint64_t j = 0; j < words; j += 64) {
            TokenBits::Word tw = bits.word(j);
            uint64_t m = in.scope ? tw.any & in.scope->words[j] : tw.any;
            for (; m; m &= m - 1) {
                unsigned b = static_cast<unsigned>(std::countr_zero(m));
                uint64_t n = 64 * j + b;
                if (n >= names)
                    break;
                if (!name_matches(idx, tw, space0[j] | space1[j], n, b, *t))
                    continue;
                auto [p0, p1] = idx.postings(static_cast<uint32_t>(n));
                sum += static_cast<double>(p1 - p0);
                if (sum * 64.0 > limit)
                    return sum * 64.0;
            }
        }
    }
    return sum * 64.0;
}

// The whole query evaluated on the named candidates; nothing when the names
// passed lead to more than `limit` entries.
std::optional<std::vector<Hit>> named(const StrategyInput& in, uint64_t limit) {
    const index::Index& idx = in.idx;
    std::shared_ptr<NameTable> table =
        score_names(idx, in.q, in.positive, in.negated, nullptr, in.scope, in.fanout_min);
    if (table->entries > limit)
        return std::nullopt;
    // Each entry bears one name, so the list holds no entry twice.
    std::vector<std::pair<uint32_t, const NameHit*>> list;
    list.reserve(static_cast<size_t>(table->entries));
    each_record(*table, [&](uint32_t n, const NameHit& h) {
        if (!(h.flags & kNamePassed))
            return;
        auto [p0, p1] = idx.postings(n);
        for (uint32_t pos = p0; pos < p1; ++pos) {
            uint32_t e = idx.posting(pos);
            if (e >= in.lo && e < in.hi)
                list.emplace_back(e, &h);
        }
    });
    // In entry order, neighbours share their folders' memos and columns.
    tbb::parallel_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Scan s{.idx = idx,
           .q = in.q,
           .table = table.get(),
           .hidden = in.hidden,
           .ranges = in.ranges,
           .path_globs = {},
           .lo = in.lo,
           .hi = in.hi,
           .positive = {},
           .negated = {},
           .joined = {}};
    prepare_scan(s, in.positive, in.negated, in.now);
    s.use_memo = true;
    // The memos of the folders above the candidates alone, from the table:
    // looked up per worker instead, they took most of the entry steps.
    std::vector<uint64_t> marked(static_cast<size_t>((idx.folders() + 63) / 64), 0);
    for (const auto& [e, h] : list) {
        for (uint32_t f = idx.parent_folder(e); f != 0 && !((marked[f / 64] >> (f % 64)) & 1); f = idx.folder_parent(f))
            marked[f / 64] |= uint64_t{1} << (f % 64);
    }
    std::vector<DirMemo> memos = table->marked_memos(idx, marked, in.fanout_min);
    s.memos = &memos;
    auto hits = top_k(list.size(), list.size(), in.k, in.fanout_min, [&](size_t from, size_t to, TopK& top) {
        Worker w;
        for (size_t i = from; i < to; ++i)
            entry_step(s, list[i].first, *list[i].second, top, w);
    });
    give_memos(memos);
    return hits;
}

}  // namespace

double class_estimate(const index::Index& idx, const Token& t) {
    const index::ClassCounts& counts = idx.class_counts();
    double u = static_cast<double>(idx.names());
    double est = u;
    for (unsigned c = 0; c <= 40; ++c) {
        if ((t.mask >> c) & 1) {
            est *= static_cast<double>(counts.counts[c]);
            est /= u;
        }
    }
    return est;
}

std::optional<std::vector<Hit>> driven(const StrategyInput& in, std::optional<size_t>* wide_later) {
    const index::Index& idx = in.idx;
    const Bounds bounds = Bounds::of(in);
    const bool named_ok = named_applies(in);
    auto by_names = [&](uint64_t limit) {
        auto hits = named(in, limit);
        if (hits && in.stats)
            ++in.stats->named;
        return hits;
    };
    if (named_ok && in.named_forced)
        return by_names(UINT64_MAX);
    // No driving word within its bound: the named candidates, when no more
    // than that bound. Taken only then: after an accepted driving word, the
    // name table of every word cost more than the subtrees it saved (1.4-3.5
    // times the instructions where there were fewer named candidates).
    auto declined = [&]() -> std::optional<std::vector<Hit>> {
        auto bound = static_cast<double>(bounds.max_candidates);
        if (named_ok && named_estimate(in, bound) <= bound)
            return by_names(bounds.max_candidates);
        return std::nullopt;
    };
    size_t np = in.positive.size();
    std::vector<double> est(np);
    for (size_t p = 0; p < np; ++p)
        est[p] = class_estimate(idx, *in.positive[p]);
    std::vector<size_t> first;
    for (size_t p = 0; p < np; ++p) {
        if (in.forced || est[p] <= bounds.first_list)
            first.push_back(p);
    }
    std::stable_sort(first.begin(), first.end(), [&](size_t a, size_t b) { return est[a] < est[b]; });
    std::vector<size_t> second;
    bool second_built = in.forced;
    size_t next_first = 0, next_second = 0;
    int attempts = 2;
    Attempt got;
    size_t driver = 0;
    // The tried word with the fewest candidates: (projected count, word).
    std::optional<std::pair<uint64_t, size_t>> fewest;
    // Every word tried leads to too many candidates: the fewest-candidate one
    // is taken up to the wide bound, since the fallback would cost more; or
    // it is handed to the caller to try after the cheaper strategies.
    auto widen = [&]() -> bool {
        if (!fewest || fewest->first > bounds.wide)
            return false;
        if (wide_later) {
            *wide_later = fewest->second;
            return false;
        }
        driver = fewest->second;
        got = expand(in, *in.positive[driver], bounds.wide, 2 * bounds.wide);
        return got.ok;
    };
    while (true) {
        if (attempts == 0) {
            if (widen())
                break;
            return declined();
        }
        if (next_first < first.size()) {
            driver = first[next_first++];
        } else {
            if (!second_built) {
                second_built = true;
                uint64_t words = idx.name_blocks();
                std::vector<std::pair<double, size_t>> counted;
                for (size_t p = 0; p < np; ++p) {
                    if (!(est[p] > bounds.first_list && est[p] <= bounds.second_list))
                        continue;
                    TokenBits bits(idx, *in.positive[p]);
                    double count = 0;
                    if (in.scope) {
                        for (uint64_t i = 0; i < words; ++i) {
                            if (in.scope->words[i] != 0)
                                count += std::popcount(bits.word(i).any & in.scope->words[i]);
                        }
                    } else {
                        for (uint64_t i = 0; i < words; i += 64)
                            count += std::popcount(bits.word(i).any);
                        count *= 64.0;
                    }
                    if (count <= bounds.sampled_max)
                        counted.emplace_back(count, p);
                }
                std::stable_sort(counted.begin(), counted.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (auto& [c, p] : counted)
                    second.push_back(p);
            }
            if (next_second >= second.size()) {
                if (widen())
                    break;
                return declined();
            }
            driver = second[next_second++];
        }
        got = expand(in, *in.positive[driver], bounds.max_candidates, bounds.projection);
        if (got.ok)
            break;
        if (!fewest || got.projected < fewest->first)
            fewest = std::pair{got.projected, driver};
        --attempts;
        if (!got.retry) {
            if (widen())
                break;
            return declined();
        }
    }
    return answer(in, got, driver);
}

std::optional<std::vector<Hit>> driven_wide(const StrategyInput& in, size_t word) {
    const Bounds bounds = Bounds::of(in);
    Attempt got = expand(in, *in.positive[word], bounds.wide, 2 * bounds.wide);
    if (!got.ok)
        return std::nullopt;
    return answer(in, got, word);
}

}  // namespace kestrin::query
