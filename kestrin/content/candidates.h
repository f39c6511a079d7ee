#pragma once
// Candidates of an indexed content search: plan evaluation over one segment's
// posting lists, the per-segment windows, the name test of one document, the
// bounded collector `Top`, the candidate sets and the general candidate stage.
//
// A candidate is a ranked entry (rank key, segment position, document). The
// rank key (127 - rank) * 2^32 + (4294967295 - mtime) puts higher ranks first
// and, within a rank, newer files first; segment and document break ties.
//
// Candidate sets hold every candidate of a search exactly once. Each exposes
// its best (at most 512) entries as its head, so the first verification batch
// needs no global sort:
//   Listed  a list cut into its best min(size, 512) entries and the rest;
//   Topped  a head and an unordered rest (what `Top` yields);
//   Dense   one segment's head plus a bit set over its remaining documents;
//   Walk    one segment's head plus a rank-order position from which the rest
//           is found by content id (only for segments whose window covers the
//           whole segment without a name test).
//
// Threads: everything here reads the store and segments only; the general
// stage runs on the lane pool and shares its state through atomics and
// mutex-guarded lists. The caller holds the store's read lock.

#include <atomic>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::query {
struct Query;
}

namespace kestrin::content {

class Content;
class Segment;
struct PathCursor;
struct TQ;

// Size of a candidate set's head and of the first verification batch.
inline constexpr uint32_t kHeadSize = 512;
// A Top partitions its head when it reaches this many entries.
inline constexpr uint32_t kTopKeep = 4096;
// Rank of a document recorded without content; never a candidate.
inline constexpr int8_t kNoContentRank = -128;

// One candidate; smaller is better.
struct Ranked {
    uint64_t key = 0;
    uint32_t segment = 0;   // position in the store
    uint32_t document = 0;  // index within the segment

    auto operator<=>(const Ranked&) const = default;
};
static_assert(sizeof(Ranked) == 16, "ranked entries are 16 bytes");

inline constexpr Ranked kWorstRanked{UINT64_MAX, UINT32_MAX, UINT32_MAX};

inline uint64_t rank_key(int8_t rank, uint32_t mtime) {
    return (static_cast<uint64_t>(127 - rank) << 32) | (UINT32_MAX - mtime);
}

// Bit i of a word set (false beyond its end).
inline bool has_bit(const std::vector<uint64_t>& words, uint64_t i) {
    return i / 64 < words.size() && ((words[i / 64] >> (i % 64)) & 1);
}

// Moves the `k` smallest entries to the front, unsorted (selection).
void partition_best(std::vector<Ranked>& entries, size_t k);
// Sorts ascending: insertion sort up to 20 entries, else an unstable sort.
void sort_entries(std::vector<Ranked>& entries);

enum class Form : uint8_t { Listed, Topped, Dense, Walk };

struct Cands {
    Form form = Form::Listed;
    std::vector<Ranked> head;    // the best min(count, 512), unsorted
    std::vector<Ranked> rest;    // Listed, Topped: every other entry, unsorted
    std::vector<uint64_t> bits;  // Dense: remaining documents of `segment`
    uint32_t segment = 0;        // Dense, Walk
    uint32_t position = 0;       // Walk: rank-order position to continue from
    uint64_t count = 0;          // head plus rest, as the stage counted them
};

// Takes what a set holds beside its head as ranked entries: the rest of a
// Listed or Topped set, the documents of a Dense set's bits, or the documents
// of a Walk set's segment from its position on in rank order whose content id
// is in `gid_bits` (so that list is in rank order).
std::vector<Ranked> take_rest(const Content& store, const std::vector<uint64_t>& gid_bits, Cands& set);

// Collects entries, keeping the best 512 apart without sorting: nothing
// pushed is dropped.
class Top {
public:
    void push(const Ranked& e);
    // The Topped set; leaves the Top empty.
    Cands done();
    bool empty() const { return main_.empty() && spill_.empty(); }
    size_t size() const { return main_.size() + spill_.size(); }

private:
    std::vector<Ranked> main_;
    std::vector<Ranked> spill_;
    Ranked threshold_ = kWorstRanked;
};

// The documents of one segment that a search looks at.
enum class WindowState : uint8_t {
    Exact = 0,   // every live document in [lo, hi) is in scope, no name test
    Filter = 1,  // documents in [lo, hi) must pass the name test
    Skip = 2,    // the segment contributes nothing
};

struct Window {
    uint32_t lo = 0;
    uint32_t hi = 0;
    WindowState state = WindowState::Skip;
};

// The name part of a query as the candidate stages apply it.
struct NameTest {
    const query::Query* query = nullptr;
    std::vector<std::string> exts;  // lower-cased extension list
    bool folder_only = false;       // no condition but at most an in: folder
    bool extension_only = false;    // only an extension list, no folder

    explicit NameTest(const query::Query& q);
    // Whether a path passes (the window check is the caller's).
    bool passes(std::string_view path, uint64_t size, uint32_t mtime) const;
};

// The content numbers in [lo, hi) of segment `seg` that the plan admits,
// ascending and distinct; none means all of them.
std::optional<std::vector<uint32_t>> eval(const Segment& seg, const TQ& plan, uint32_t lo, uint32_t hi);

// Candidate acceptance of document d of segment s: inside an active window,
// live, with content, and through the name test when the window filters.
// A cursor, when given, reads paths of nearby documents without restarting.
std::optional<Ranked> accept(const Content& store, const std::vector<Window>& windows, const NameTest& test, uint32_t s,
                             uint32_t d, PathCursor* cursor = nullptr);

// A document holding a content record: (record, segment, document).
struct Holder {
    uint32_t record = 0;
    uint32_t segment = 0;
    uint32_t document = 0;

    auto operator<=>(const Holder&) const = default;
};

// Result of the general stage.
struct General {
    std::vector<Cands> sets;         // in the order the lanes produced them
    uint64_t total = 0;              // reference counts of the qualifying records
    std::vector<uint64_t> gid_bits;  // qualifying content ids Walk sets refer to
    bool failed = false;             // a lane failed: some candidates may be missing
};

// A content segment's qualifying list is cut into chunks of
// max(64, contents * kChunkScale / documents referring to it) so idle lanes can help.
inline constexpr uint64_t kChunkScale = 1024;

// The general candidate stage over every content segment whose records are
// referred to by an active segment, on `lanes` lanes. `complete` (every
// segment with live documents is Exact over [0, N)) lets dense results go into
// a content-id bit set whose documents are then found by walking rank order.
General candidates(const Content& store, const TQ& plan, const std::vector<Window>& windows, const NameTest& test,
                   bool complete, uint64_t lanes, uint64_t chunk_scale = kChunkScale);

}  // namespace kestrin::content
