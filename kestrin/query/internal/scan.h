#pragma once
// The entry step shared by the scans and the strategies of the base search,
// the name scoring pass, glob range resolution and the strategies themselves.
//
// An entry is scored from its unique name's record plus what the folders above
// it matched (a per-folder memo each worker keeps), after the query's kind,
// size, date, range and path tests. Every strategy feeds entries through the
// same step, so a strategy can only differ from the general path in which
// entries it visits, never in how one is scored.

#include <absl/container/flat_hash_map.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrin/query/internal/names.h"
#include "kestrin/query/internal/util.h"

namespace kestrin::query {

// Inputs of the entry step.
struct Scan {
    const index::Index& idx;
    const Query& q;
    const NameTable* table = nullptr;  // records of folder names; null: computed per worker
    const std::vector<uint64_t>* hidden = nullptr;
    const Ranges* ranges = nullptr;               // glob ranges: entries outside are skipped
    const std::vector<DirMemo>* memos = nullptr;  // every folder's memo, when precomputed
    uint64_t parts = 0;
    uint32_t slash_bits = 0;
    uint32_t last_bit = 0;
    uint32_t now = 0;
    bool use_memo = false;
    std::vector<const Glob*> path_globs{};
    uint64_t lo = 0, hi = 0;
    // For records computed per worker (table == null).
    std::vector<const Token*> positive{}, negated{};
    std::string joined{};
};

struct Worker {
    absl::flat_hash_map<uint32_t, DirMemo> memos;
    absl::flat_hash_map<uint32_t, std::optional<NameHit>> names;
    std::string path;
};

// The record of unique name n: from the table, or computed once per worker.
std::optional<NameHit> record_of(const Scan& s, uint32_t n, Worker& w);
DirMemo memo_of(const Scan& s, uint32_t f, Worker& w);
void entry_step(const Scan& s, uint32_t e, const NameHit& r, TopK& top, Worker& w);
bool in_ranges(const Ranges& r, uint32_t e);

// Fills parts, slash bits, memo use, path globs and the clock from the query.
void prepare_scan(Scan& s, const std::vector<const Token*>& positive, const std::vector<const Token*>& negated,
                  uint32_t now);

std::shared_ptr<NameTable> score_names(const index::Index& idx, const Query& q,
                                       const std::vector<const Token*>& positive,
                                       const std::vector<const Token*>& negated, const NameTable* cached,
                                       const NameSet* scope, uint64_t fanout_min);

// Entry ranges holding every match of one glob alternative (a superset), or
// nothing when the alternative cannot be narrowed usefully.
std::optional<Ranges> alt_ranges(const index::Index& idx, const Query& q, const Alt& alt);
// The glob range list of a query inside [lo, hi); nothing when no glob narrows.
std::optional<Ranges> glob_ranges(const index::Index& idx, const Query& q, uint64_t lo, uint64_t hi);

// The most recency an entry of unique name n can get: that of the name's
// newest entry, from the index's table of newest days (`newest`), or the most
// of all (10) while the table is not built.
inline int32_t newest_recency(const std::vector<uint16_t>* newest, uint32_t now, uint32_t n) {
    if (!newest || n >= newest->size())
        return 10;
    uint64_t t = std::min<uint64_t>(uint64_t{(*newest)[n]} * 86400, UINT32_MAX);
    return internal::recency(now, static_cast<uint32_t>(t));
}

// Class estimate of a token: the expected number of unique names holding every class of it.
double class_estimate(const index::Index& idx, const Token& t);

}  // namespace kestrin::query

namespace kestrin::query {

// The largest sort key an entry scoring x can have.
inline uint64_t bound_key(int64_t x) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(x)) ^ 0x80000000u) << 32) | 0xFFFFFFFFu;
}

inline std::vector<Hit> hits_of_keys(const std::vector<uint64_t>& keys) {
    std::vector<Hit> out;
    out.reserve(keys.size());
    for (uint64_t k : keys)
        out.push_back(hit_of_key(k));
    return out;
}

// What a strategy of the base search reads.
struct StrategyInput {
    const index::Index& idx;
    const Query& q;
    const std::vector<const Token*>& positive;
    const std::vector<const Token*>& negated;
    uint64_t lo = 0, hi = 0;                        // scope range
    const Ranges* ranges = nullptr;                 // glob range list
    const NameSet* scope = nullptr;                 // names of a small in: folder
    const std::vector<uint64_t>* hidden = nullptr;  // superseded entries
    uint32_t now = 0;
    uint64_t k = 0;               // hits wanted
    uint64_t fanout_min = 4096;   // work above this runs on the pool; larger driven lists are pre-scored
    bool forced = false;          // size thresholds ignored (tests)
    uint64_t driven_max = 60000;  // see SearchOptions::driven_max
    bool named_forced = false;    // the driven search takes the named route whenever it applies
    bool named_off = false;       // ... or never
    SearchStats* stats = nullptr;
};

// Several words, or negated words: answered from the entries one selective
// word leads to; nothing when no word is selective enough. With `wide_later`,
// a word that leads to more candidates than the usual bound but within the
// wide one is stored there instead of being tried, for driven_wide once the
// cheaper strategies declined.
std::optional<std::vector<Hit>> driven(const StrategyInput& in, std::optional<size_t>* wide_later = nullptr);
// The driven search from positive word `word` under the wide bound.
std::optional<std::vector<Hit>> driven_wide(const StrategyInput& in, size_t word);

// A single very common word: names visited in order of a cheap bound on their
// score, stopping once no unvisited name can reach the worst kept hit.
// `sampled`: chosen on a sampled count rather than the class estimate.
std::optional<std::vector<Hit>> ranked(const StrategyInput& in, bool sampled);

// Several plain words spread over the path: per-word lists of names and
// folders walked best first in waves, until the worst kept hit beats the
// bound of everything not scanned. `top` holds the folders of the highest
// priors: (threshold, ascending folder ids).
std::optional<std::vector<Hit>> spread(const StrategyInput& in, const std::pair<int32_t, std::vector<uint32_t>>& top);

}  // namespace kestrin::query
