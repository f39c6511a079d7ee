#pragma once
// Search internals: top-k keepers, the fan-out frame, token prefilters, name
// tables and the name-cache key.

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrin/query/query.h"
#include "kestrin/query/search.h"

namespace kestrin::index {
class Index;
}

namespace kestrin::query {

// ---- sort keys and top-k -----------------------------------------------------------

inline uint64_t entry_key(int32_t score, uint32_t id, bool file) {
    uint64_t k =
        (static_cast<uint64_t>(static_cast<uint32_t>(score)) << 32) | (id & 0x7FFFFFFFu) | (file ? 0x80000000u : 0u);
    return k ^ 0x800000007FFFFFFFull;
}

inline Hit hit_of_key(uint64_t key) {
    Hit h;
    h.score = static_cast<int32_t>(static_cast<uint32_t>((key >> 32) ^ 0x80000000u));
    h.id = static_cast<uint32_t>(~key & 0x7FFFFFFFu);
    return h;
}

// The best k keys seen; keys at or below `floor` never enter.
//
// Keepers of one search's chunks may share a floor: the highest of their own
// floors. Each chunk's k-th best key is at or below the k-th best of all
// (keys are unique), so a key at or below the shared floor is not among the
// best k of the search either, and a chunk that starts late need not fill a
// list of its own before it passes entries over.
struct TopK {
    std::vector<uint64_t> keys;
    uint64_t k = 0;
    uint64_t floor = 0;
    std::atomic<uint64_t>* shared = nullptr;

    TopK(uint64_t k_, uint64_t start_floor) : k(k_), floor(k_ == 0 ? ~uint64_t{0} : start_floor) {}

    // The floor with what the other chunks have raised the shared one to.
    uint64_t current_floor() const { return shared ? std::max(floor, shared->load(std::memory_order_relaxed)) : floor; }

    void push(uint64_t key) {
        if (key <= floor)
            return;
        if (shared) {
            floor = std::max(floor, shared->load(std::memory_order_relaxed));
            if (key <= floor)
                return;
        }
        keys.push_back(key);
        uint64_t cap = k > UINT64_MAX / 2 ? UINT64_MAX : std::max<uint64_t>(2 * k, 64);
        if (keys.size() >= cap)
            cut();
    }
    void cut() {
        if (keys.size() <= k)
            return;
        std::nth_element(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(k - 1), keys.end(), std::greater<>());
        keys.resize(k);
        floor = std::max(floor, *std::min_element(keys.begin(), keys.end()));
        if (shared) {
            uint64_t seen = shared->load(std::memory_order_relaxed);
            while (floor > seen && !shared->compare_exchange_weak(seen, floor, std::memory_order_relaxed)) {
            }
        }
    }
};

// Merges chunk keepers (in chunk order) into index hits.
std::vector<Hit> merge_top(std::vector<TopK>& chunks, uint64_t k);

// ---- fan-out -------------------------------------------------------------------------

inline size_t pool_threads() {
    return static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
}

// The home of the calling thread among the participants of par_each: fixed
// per thread, so that a thread takes the same chunks in every call.
inline size_t home_of_thread() {
    static std::atomic<size_t> next{0};
    thread_local const size_t home = next.fetch_add(1, std::memory_order_relaxed);
    return home;
}

// Runs work(state, i) for i in [0, n) on the current pool, at most h extra
// workers started one by another; results in chunk order. Worker state lives
// in the worker's own frame. The chunks are split into `runs` runs (at most
// h + 1): a thread claims chunks of its own run first (its home, fixed per
// thread), then of the others. With one run the chunks are claimed in order.
template <typename Init, typename Work>
auto par_each_runs(size_t n, size_t h, size_t runs_wanted, Init init, Work work) {
    using State = decltype(init());
    using R = decltype(work(std::declval<State&>(), size_t{0}));
    std::vector<std::optional<R>> slots(n);
    struct alignas(64) Run {
        std::atomic<size_t> next{0};
        size_t end = 0;
    };
    const size_t runs = std::max<size_t>(1, std::min({n, h + 1, runs_wanted}));
    std::vector<Run> run(runs);
    for (size_t r = 0; r < runs; ++r) {
        run[r].next.store(r * n / runs, std::memory_order_relaxed);
        run[r].end = (r + 1) * n / runs;
    }
    std::atomic<size_t> extra{h};
    auto loop = [&] {
        State state = init();
        size_t home = home_of_thread() % runs;
        for (size_t k = 0; k < runs; ++k) {
            Run& r = run[(home + k) % runs];
            while (true) {
                size_t i = r.next.load(std::memory_order_relaxed) < r.end ? r.next.fetch_add(1) : r.end;
                if (i >= r.end)
                    break;
                slots[i].emplace(work(state, i));
            }
        }
    };
    auto claimed = [&] {
        for (const Run& r : run) {
            if (r.next.load(std::memory_order_relaxed) < r.end)
                return false;
        }
        return true;
    };
    tbb::task_group group;
    std::function<void()> job = [&] {
        if (claimed())
            return;
        size_t before = extra.fetch_sub(1);
        if (before > 1)
            group.run(job);
        loop();
    };
    if (h > 0 && n > 0)
        group.run(job);
    loop();
    group.wait();
    std::vector<R> out;
    out.reserve(n);
    for (auto& s : slots)
        out.push_back(std::move(*s));
    return out;
}

// Chunks claimed in order by whichever thread comes first.
template <typename Init, typename Work>
auto par_each(size_t n, size_t h, Init init, Work work) {
    return par_each_runs(n, h, 1, std::move(init), std::move(work));
}

// A pass over the whole index in chunks of its order: each thread takes its
// own run first, so that it reads the same part of the index in every
// search and finds it in its core's cache when the whole would not fit one
// core's (the name bitmaps at 3M entries).
template <typename Init, typename Work>
auto par_each_homed(size_t n, size_t h, Init init, Work work) {
    return par_each_runs(n, h, h + 1, std::move(init), std::move(work));
}

// Runs a top-k worker over [0, items): in chunks on the pool when `work` > fanout_min.
template <typename Worker>
std::vector<Hit> top_k(size_t items, uint64_t work, uint64_t k, uint64_t fanout_min, Worker worker,
                       uint64_t start_floor = 0) {
    std::vector<TopK> chunks;
    if (work > fanout_min) {
        size_t t = pool_threads();
        size_t n = std::min(std::max<size_t>(items, 1), 4 * t);
        size_t c = std::max<size_t>((items + n - 1) / n, 1);
        alignas(64) std::atomic<uint64_t> shared{0};
        chunks = par_each(
            n, std::min(n - 1, t - 1), [] { return 0; },
            [&](int&, size_t i) {
                size_t from = std::min(i * c, items), to = std::min(i * c + c, items);
                TopK top(k, start_floor);
                top.shared = &shared;
                worker(from, to, top);
                top.cut();
                top.shared = nullptr;
                return top;
            });
    } else {
        TopK top(k, start_floor);
        worker(0, items, top);
        top.cut();
        chunks.push_back(std::move(top));
    }
    return merge_top(chunks, k);
}

// ---- token prefilter -----------------------------------------------------------------

struct TokenBits {
    struct Req {
        std::span<const uint64_t> first, second;
        bool may_miss = false;
        bool after_first = false;
    };
    std::vector<std::pair<std::span<const uint64_t>, std::span<const uint64_t>>> chars;
    std::vector<Req> classes;
    std::span<const uint64_t> space_first, space_second, first_class, second_class;
    bool has_typo = false;
    std::span<const uint64_t> typo_ws0, typo_c0, typo_wsa, typo_ca;
    uint32_t typo_limit = 1;
    bool two_typos = false;
    bool deep = false;

    struct Word {
        uint64_t any = 0, strict = 0, typo = 0;
    };
    TokenBits(const index::Index& idx, const Token& t);
    Word word(uint64_t i) const;
};

// ---- names ----------------------------------------------------------------------------

// What the folders above an entry matched: the best score per token (four
// lanes) and the matched bits (own in the second byte, inherited in the low one).
struct DirMemo {
    uint64_t scores = 0;
    uint32_t bits = 0;
};
inline constexpr uint32_t kExcluded = 0xFFFFFFFF;

// Dense-view value of one unique name: its record's total, matched bits and flags.
struct Short {
    int16_t total = 0;
    uint8_t matched = 0;
    uint8_t flags = 0;
};

struct NameTable {
    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    // Hands the large buffers to the pools, `accepted` cleared.
    ~NameTable();

    std::vector<uint64_t> accepted;
    std::vector<uint16_t> starts;
    std::vector<std::vector<NameHit>> blocks;
    uint64_t records = 0;
    uint64_t entries = 0;
    bool all_names = false;

    // One value per unique-name id (name_blocks() * 64 of them), built on
    // first use by a whole-range scan and kept with the table.
    const std::vector<Short>& dense(const index::Index& idx, uint64_t fanout_min) const;
    // Every folder's memo from this table's records, parents merged into
    // children; built on first use by a whole-range scan and kept.
    const std::vector<DirMemo>& folder_memos(const index::Index& idx, uint64_t fanout_min) const;
    // The memos of the folders marked in `marked` (a bitmap by folder id, every
    // ancestor of a marked folder marked too) from this table's records; the
    // other elements are left as they were. Handed back with give_memos.
    std::vector<DirMemo> marked_memos(const index::Index& idx, std::span<const uint64_t> marked,
                                      uint64_t fanout_min) const;

    const NameHit* find(uint32_t n) const {
        if (all_names)
            return nullptr;
        uint64_t w = n / 64;
        if (w >= accepted.size())
            return nullptr;
        uint64_t bit = uint64_t{1} << (n % 64);
        if (!(accepted[w] & bit))
            return nullptr;
        size_t pos = starts[w] + static_cast<size_t>(std::popcount(accepted[w] & (bit - 1)));
        return &blocks[n / 4096][pos];
    }

private:
    mutable std::once_flag dense_once_;
    mutable std::vector<Short> dense_;
    mutable std::once_flag memos_once_;
    mutable std::vector<DirMemo> memos_;
};

struct NameSet {
    std::vector<uint64_t> words;
    std::vector<uint64_t> summary;  // bit i set when words[i] is not zero
    uint64_t nonzero = 0;
    uint64_t count = 0;
    bool by_names = false;
    const index::Index* source = nullptr;  // the index the set was built from

    explicit NameSet(std::vector<uint64_t> w);
    // An empty set of `words` bitmap words, filled by add(): the bitmap comes
    // from the pool, so a small set costs no pass over every name.
    explicit NameSet(uint64_t words);
    NameSet(const NameSet&) = delete;
    NameSet& operator=(const NameSet&) = delete;
    // Hands the bitmap to the pool, its set words cleared.
    ~NameSet();

    void add(uint32_t n) {
        uint64_t& w = words[n / 64];
        uint64_t bit = uint64_t{1} << (n % 64);
        if (w & bit)
            return;
        if (w == 0) {
            summary[n / 4096] |= uint64_t{1} << (n / 64 % 64);
            ++nonzero;
        }
        w |= bit;
        ++count;
    }
};

struct NameKey {
    struct Tok {
        std::string text;
        bool negated = false;
        uint8_t kind = 0;
        bool deep = false;
        bool operator==(const Tok&) const = default;
    };
    std::optional<std::pair<uint64_t, uint64_t>> range;
    std::vector<Tok> tokens;
    std::vector<std::string> exts, not_exts;
    std::vector<std::pair<std::string, bool>> globs;
    std::optional<std::string> name_pattern;

    static NameKey of(const Query& q, std::optional<std::pair<uint64_t, uint64_t>> range);
    bool narrows(const NameKey& cached) const;
    bool operator==(const NameKey&) const = default;
};

struct Scored {
    const index::Index* source = nullptr;  // the index the table was scored over
    NameKey key;
    std::shared_ptr<const NameTable> table;
    std::chrono::steady_clock::time_point used;
};

// ---- buffer pools (one spare buffer each) --------------------------------------------------

// A cleared (accepted, starts) pair of `words` words, from the pool when it fits.
std::pair<std::vector<uint64_t>, std::vector<uint16_t>> take_pair(uint64_t words);
// The pooled record arrays (each empty), resized to `blocks`.
std::vector<std::vector<NameHit>> take_blocks(uint64_t blocks);
// A folder-memo buffer of `folders` elements from the pool (old contents:
// the caller writes every element) or a fresh one.
std::vector<DirMemo> take_memos(size_t folders);
// Hands a folder-memo buffer back to the pool.
void give_memos(std::vector<DirMemo>& memos);

// Folders with the highest priors, together holding at most 4096 direct
// children: (threshold, ascending folder ids above it).
std::pair<int32_t, std::vector<uint32_t>> top_dirs(const index::Index& idx);

// ---- range lists -----------------------------------------------------------------------

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
Ranges merge(Ranges r);
Ranges intersect(const Ranges& a, const Ranges& b);
Ranges subtract(const Ranges& a, const Ranges& b);

}  // namespace kestrin::query
