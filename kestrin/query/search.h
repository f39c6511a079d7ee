#pragma once
// Ranked name search over the file-name index plus the overlay of changed folders.
//
// `Searcher::search` returns at most `limit` hits, best first, in one fixed
// order: score, then files before other kinds, then lower entry id, then
// index before overlay and overlay paths ascending. The outcome does not
// depend on thread timing: chunked work is joined in chunk order.
//
// Costs: one scoring pass over the unique names (reused while a query only
// grows, through NameCache), then a visit of the entries that bear a kept
// name (or of the whole range when there are many). The index, the overlay
// and the hidden-entry bits are read only and must not change during a call.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/query/query.h"

namespace kestrin::index {
class Index;
}

namespace kestrin::query {

// Overlay record of one item.
struct OEnt {
    uint64_t size = 0;
    uint32_t mtime = 0;
    uint8_t kind = 0;  // bits 0-1: 0 file, 1 folder, 2 link, 3 other; bit 2 hidden
    int8_t prior = 0;
};

// One changed folder and its current children (names, not paths).
struct OverlayFolder {
    std::string path;
    std::vector<std::pair<std::string, OEnt>> children;
};

// The overlay as the search reads it: numbered slots, each a name mask (0
// marks a slot to skip), an absolute path and a record, plus a look-up by
// path. The live index implements it over its own tables; `Overlay` below is
// a plain owned form (tests, tools).
class OverlaySource {
public:
    virtual ~OverlaySource() = default;
    virtual size_t slot_count() const = 0;
    virtual uint64_t mask(size_t slot) const = 0;
    virtual std::string_view path(size_t slot) const = 0;
    virtual OEnt record(size_t slot) const = 0;
    virtual std::optional<OEnt> find(std::string_view path) const = 0;
};

struct Overlay final : OverlaySource {
    std::vector<uint64_t> masks;
    std::vector<std::pair<std::string, OEnt>> slots;
    std::map<std::string, OEnt, std::less<>> by_path;

    static Overlay of_folders(const std::vector<OverlayFolder>& folders);

    size_t slot_count() const override { return std::min(masks.size(), slots.size()); }
    uint64_t mask(size_t slot) const override { return masks[slot]; }
    std::string_view path(size_t slot) const override { return slots[slot].first; }
    OEnt record(size_t slot) const override { return slots[slot].second; }
    std::optional<OEnt> find(std::string_view path) const override;
};

struct Hit {
    std::optional<std::string> path;  // overlay hits only
    int32_t score = 0;
    uint32_t id = 0xFFFFFFFF;  // index entry id; 0xFFFFFFFF for overlay hits
};

inline constexpr uint32_t kOverlayId = 0xFFFFFFFF;

struct Scored;
struct NameSet;

// The last name table and scope set of one live index, reused across keystrokes.
class NameCache {
public:
    NameCache();
    ~NameCache();
    // Drops the cached table and scope set when no table was stored for longer than `idle`.
    void trim_if_idle(std::chrono::nanoseconds idle);
    // Test hook: whether a table is cached.
    bool holds_table() const;
    // Folders of the highest priors (threshold, ids), built once per index.
    const std::pair<int32_t, std::vector<uint32_t>>& top_dirs(const index::Index& idx);

private:
    friend class Searcher;
    mutable std::mutex mu_;
    std::shared_ptr<const Scored> cached_;
    std::mutex scope_mu_;
    std::optional<std::pair<std::pair<uint64_t, uint64_t>, std::shared_ptr<const NameSet>>> scope_;
    std::once_flag top_once_;
    std::pair<int32_t, std::vector<uint32_t>> top_dirs_;
    const index::Index* top_source_ = nullptr;  // the index top_dirs_ was built from
};

// Frees the spare buffers that finished searches left for the next one.
void trim_pools();

// What one search reads.
struct Live {
    const index::Index* index = nullptr;
    const OverlaySource* overlay = nullptr;         // may be null
    const std::vector<uint64_t>* hidden = nullptr;  // entries the overlay supersedes; may be null
    NameCache* cache = nullptr;                     // may be null (no reuse)
};

// Strategies of the base search, for SearchOptions' test switches.
inline constexpr uint8_t kGlobRanges = 1;
inline constexpr uint8_t kRanked = 2;
inline constexpr uint8_t kDriven = 4;
inline constexpr uint8_t kSpread = 8;
// Within the driven search: every entry of a name matching some word.
inline constexpr uint8_t kNamed = 16;

// How often each strategy answered (tests and benchmarks).
struct SearchStats {
    std::atomic<uint64_t> ranked{0}, driven{0}, spread{0};
    std::atomic<uint64_t> driven_wide{0};      // of `driven`: answers under the wide candidate bound
    std::atomic<uint64_t> named{0};            // of `driven`: answers from the entries of every matching name
    std::atomic<uint64_t> ranked_declined{0};  // ranked searches tried that left the query to the others
    // Of driven answers: entries below folders bearing the driving word, of
    // names passed over unread because their bound was at or below the floor
    // of the hits kept.
    std::atomic<uint64_t> bounded_out{0};
};

struct SearchOptions {
    std::optional<uint32_t> now;  // wall clock in Unix seconds; the system clock when absent
    // Above this many hit entries, and above 1 / selective_share of the index's
    // entries, the whole range is scanned instead of the hits' postings; 0
    // scans the whole range always.
    uint64_t selective_max = 60000;
    uint64_t fanout_min = 4096;  // work above this runs on the pool
    // Test switches: a strategy in `force_on` is tried whenever it applies,
    // whatever its size thresholds say; one in `force_off` never runs. The
    // results must not change either way.
    uint8_t force_on = 0;
    uint8_t force_off = 0;
    SearchStats* stats = nullptr;
    uint64_t selective_share = 16;  // see selective_max
    // Candidate entries of the driven search's driving word on an index of up
    // to about a million entries; it grows in proportion on larger ones.
    uint64_t driven_max = 60000;
};

class Searcher {
public:
    explicit Searcher(Live live, SearchOptions options = {}) : live_(live), opt_(options) {}

    // Both Unicode forms, the typo retry, the overlay, the final order and cut.
    std::vector<Hit> search(const Query& query) const;
    // One form with the typo retry.
    std::vector<Hit> search_form(const Query& query) const;
    // One pass: index and overlay hits, ordered and cut.
    std::vector<Hit> search_once(const Query& query) const;
    // Index hits in no particular order.
    std::vector<Hit> search_base(const Query& query) const;
    // Overlay hits of a run of slots [from, to), in slot order.
    std::vector<Hit> search_overlay(const Query& query, uint32_t now, const std::vector<uint32_t>& slots, size_t from,
                                    size_t to) const;

    uint64_t sort_key(const Hit& hit) const;
    // Entry range searched for the query's in: folder; none when it is not a folder of the index.
    std::optional<std::pair<uint64_t, uint64_t>> scope_range(const Query& query) const;

    const Live& live() const { return live_; }

private:
    uint32_t now() const;
    // Appends `more`, orders by sort key, drops repeated (id, path), cuts to `limit`.
    void merge_into(std::vector<Hit>& hits, std::vector<Hit> more, uint64_t limit) const;
    std::shared_ptr<const NameSet> scope_names(uint64_t lo, uint64_t hi) const;
    Live live_;
    SearchOptions opt_;
};

// Whether token t is "found well" in the path (used by the typo retry).
bool found_well(const Token& t, std::string_view path);

}  // namespace kestrin::query
