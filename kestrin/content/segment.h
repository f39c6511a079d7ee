#pragma once
// One content segment: an immutable file of documents, content entries and the
// posting lists of their keys, plus the mutable in-memory state the store keeps
// beside it (dead documents, reference counters).
//
// File "seg-<id, at least six digits>.ksc" (".tmp" while written): a 4096-byte
// header (magic "KSCSEG16", then the u64 counts docs, keys, posting_bytes,
// path_bytes, bloom_words, contents, key_bytes; the rest zero) and twenty
// sections, each starting on a 64-byte boundary, the file padded to 64:
//   1 key groups      12 per 32 keys: first key, key-stream offset, posting offset (u32 each)
//   2 key stream      per key: varint key delta (0 at a group start), varint length*4+form
//   3 posting data    the lists back to back in key order (codec.h)
//   4 path starts     u32 per 16 documents: offset of record 16j in the path stream
//   5 path stream     per document: varint shared prefix, varint rest length, rest bytes
//   6 sizes  7 times  u32 per document (size: low 32 bits; time: seconds)
//   8 path order      documents by path bytes (a proper prefix first, ties by number)
//   9 ranks           i8 per document
//  10 search order    by rank desc, mtime desc, number asc
//  11 document gids   u32, kNone for a document without content
//  12 search-order gids, 13 sorted gids, 14 gid order (documents by gid, stable)
//  15 content gids  16 first documents (kNone: none)  17 content hashes (u64)
//  18 hash order     19 Bloom starts (u32 words, h+1 of them)  20 Bloom words (u64)
// Deletion list "seg-<id>.dead": raw u64 words, bit d set when document d is dead.
//
// Glossary (the same bytes under other names): key groups = dictionary block
// index; key stream = dictionary entry stream; search order = rank order;
// document gids = content ids; content entries = records; first documents =
// record owners; use sets of an entry = its reference counter being non-zero.
//
// Guarantees: `load` refuses (none) any file whose structure does not hold: it
// checks the header against the file size, every index column (permutations,
// first documents, hash order) against the counts, the path starts, every path
// record, the key groups and the whole key stream against their sections, and
// the Bloom starts. After that every accessor below stays inside the mapping;
// posting-list bits are checked as they are decoded (codec.h). A loaded segment
// is read-only except for `dead`/`live`/`counts`, which the store changes under
// its write lock. Copies share the mapping.
//
// Costs: load reads each index column once; a key lookup is one binary search
// over the groups plus at most 32 varint pairs; a path rebuilds from at most 16
// records.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/content/codec.h"

namespace kestrin::fs {
class Mapping;
}

namespace kestrin::content {

inline constexpr uint32_t kNone = 0xFFFFFFFFu;
inline constexpr size_t kHeaderSize = 4096;
inline constexpr size_t kSectionAlign = 64;
inline constexpr uint32_t kGroupKeys = 32;
inline constexpr uint32_t kPathBlock = 16;
inline constexpr int kSectionCount = 20;

// Section numbers (0-based: kKeyGroups is section 1).
enum Section : int {
    kKeyGroups, kKeyStream, kPostingData, kPathStarts, kPathStream, kSizes, kTimes, kPathOrder, kRanks,
    kSearchOrder, kDocGids, kSearchGids, kSortedGids, kGidOrder, kContentGids, kFirstDocs, kContentHashes,
    kHashOrder, kBloomStarts, kBloomWords,
};

// "seg-000042", "seg-000042.ksc", "seg-000042.dead".
std::string segment_stem(uint64_t id);
std::string segment_file_name(uint64_t id);
std::string dead_file_name(uint64_t id);

// One document given to the writer.
struct DocMeta {
    std::string path;
    uint64_t size = 0;
    uint32_t mtime = 0;
    uint32_t gid = kNone;
    int8_t rank = 0;
};

// One content entry given to the writer; `bloom` is read during the write only.
struct ContentMeta {
    std::span<const uint64_t> bloom;
    uint64_t hash = 0;
    uint32_t gid = kNone;
    uint32_t first_doc = kNone;
};

// Reference counters of a segment's content entries in bit planes: plane k holds
// bit k of every counter. No planes: every counter is 0.
struct Counts {
    std::vector<std::vector<uint64_t>> planes;  // each ceil(records/64) words
    uint32_t records = 0;

    uint64_t value(uint32_t r) const;
    bool used(uint32_t r) const;  // value(r) > 0
    void add(uint32_t r);
    void sub(uint32_t r);  // no effect on a counter of 0
};

// Collapses consecutive content gids: content first_content + i has gid first_gid + i for i < length.
struct GidRun {
    uint32_t first_content = 0;
    uint32_t first_gid = 0;
    uint32_t length = 0;
};

class Segment;

// Incremental decoder of the front-coded path stream.
struct PathReader {
    struct Piece {
        uint32_t prefix = 0;
        Bytes suffix;
    };
    std::string path;  // the last built path
    Bytes rest;        // unread part of the stream
    std::array<Piece, kPathBlock> history{};
    uint32_t count = 0;

    // Reads the next record; none when the stream is malformed or used up.
    std::optional<Bytes> read();
    // Rebuilds the path of the last record read into `path`; false when the records
    // do not fit together (a prefix longer than the path it refers to).
    bool build();
};

// A PathReader bound to one segment, reusing its place for nearby documents. It keeps
// views into the segment's mapping: use it only while that segment lives, on one thread.
struct PathCursor {
    PathReader reader;
    const Segment* segment = nullptr;
    uint32_t next = 0;  // number of the next record to read

    // Positions the reader so that record i is the last one read; the caller
    // then calls reader.build(). None when i is out of range or the stream is bad.
    std::optional<Bytes> read_to(const Segment& seg, uint32_t i);
    // read_to + build: the path of document i (valid until the next call), none on failure.
    std::optional<std::string_view> path(const Segment& seg, uint32_t i);
};

// One key-table entry as the entry walk yields it.
struct Entry {
    uint32_t key = 0;
    uint8_t form = 0;
    Bytes bytes;
};

// Walks the key table in key order from one entry on; it points to its segment, so the
// segment must stay where it is while the walk is used.
class EntryWalk {
public:
    EntryWalk() = default;
    EntryWalk(const Segment* seg, uint32_t first);
    // The next entry; none at the end.
    std::optional<Entry> next();
    uint32_t index() const { return q_; }  // number of the entry next() yields

private:
    const Segment* seg_ = nullptr;
    uint32_t q_ = 0;
    uint32_t key_ = 0;
    uint64_t stream_ = 0;   // key-stream offset
    uint64_t posting_ = 0;  // posting-data offset
};

class Segment {
public:
    // Maps folder/seg-<id>.ksc and reads its deletion list. None when the file
    // cannot be opened or mapped or its structure does not hold.
    static std::optional<Segment> load(const std::string& folder, uint64_t id);

    uint64_t id() const { return id_; }
    uint32_t docs() const { return docs_; }
    uint32_t keys() const { return keys_; }
    uint32_t contents() const { return contents_; }
    uint32_t groups() const { return (keys_ + kGroupKeys - 1) / kGroupKeys; }
    uint64_t posting_bytes() const { return posting_bytes_; }
    uint64_t path_bytes() const { return path_bytes_; }
    uint64_t key_bytes() const { return key_bytes_; }
    uint64_t bloom_words() const { return bloom_words_; }

    // Bytes of one section.
    Bytes section(Section s) const;

    // Per-document columns (d, i < docs()).
    uint32_t size(uint32_t d) const { return u32(kSizes, d); }
    uint32_t mtime(uint32_t d) const { return u32(kTimes, d); }
    int8_t rank(uint32_t d) const;
    uint32_t gid(uint32_t d) const { return u32(kDocGids, d); }
    uint32_t path_order(uint32_t i) const { return u32(kPathOrder, i); }
    uint32_t search_order(uint32_t i) const { return u32(kSearchOrder, i); }
    uint32_t search_gid(uint32_t i) const { return u32(kSearchGids, i); }
    uint32_t sorted_gid(uint32_t i) const { return u32(kSortedGids, i); }
    uint32_t gid_order(uint32_t i) const { return u32(kGidOrder, i); }
    // Whole columns in place (u32 each), e.g. for binary searches.
    std::span<const uint32_t> column(Section s) const;

    // Per-content columns (c, i < contents()).
    uint32_t content_gid(uint32_t c) const { return u32(kContentGids, c); }
    uint32_t first_doc(uint32_t c) const { return u32(kFirstDocs, c); }
    uint64_t content_hash(uint32_t c) const;
    uint32_t hash_order(uint32_t i) const { return u32(kHashOrder, i); }
    std::span<const uint64_t> bloom(uint32_t c) const;
    // The content number holding this hash (binary search over the hash order).
    std::optional<uint32_t> find_hash(uint64_t hash) const;
    std::span<const GidRun> runs() const { return runs_; }

    // The path of document d; empty when d >= docs().
    std::string path(uint32_t d) const;
    // Paths of the first and last document in path order (empty without documents).
    const std::string& first_path() const { return first_path_; }
    const std::string& last_path() const { return last_path_; }

    // Half-open range of path-order positions whose paths begin with prefix; (0, 0) when none.
    std::pair<uint32_t, uint32_t> prefix_run(std::string_view prefix) const;
    // Live documents, in path order, whose path is prefix + a name without "/"
    // (pass a folder followed by "/").
    std::vector<uint32_t> direct_children(std::string_view prefix) const;

    // Dictionary. The list of key, none when absent.
    std::optional<List> list(uint32_t key) const;
    // Opens list bytes found in the key table; none when they cannot be a list of that form.
    std::optional<List> list_of(uint8_t form, Bytes bytes) const;
    // Walks entries from entry number `first` on (any number; a multiple of 32 starts at once).
    EntryWalk entries_from(uint32_t first) const { return EntryWalk(this, first); }
    // The last group whose first key is <= key (0 when none or no keys).
    uint32_t key_group(uint32_t key) const;

    // Deletion state.
    bool is_dead(uint32_t d) const { return d < docs_ && ((dead_[d >> 6] >> (d & 63)) & 1); }
    // Marks d dead; false when it was dead already or out of range.
    bool mark_dead(uint32_t d);
    std::span<const uint64_t> dead_words() const { return dead_; }
    uint32_t live() const { return live_; }
    // Estimate of the bytes a rewrite would free.
    uint64_t dead_bytes() const;

    Counts& counts() { return counts_; }
    const Counts& counts() const { return counts_; }

private:
    friend class EntryWalk;
    friend struct PathCursor;

    uint32_t u32(Section s, uint32_t i) const;
    bool check();
    bool check_keys() const;
    bool check_paths();
    void read_dead(const std::string& folder);
    void build_runs();

    std::shared_ptr<const fs::Mapping> map_;
    const uint8_t* base_ = nullptr;
    uint64_t id_ = 0;
    uint32_t docs_ = 0;
    uint32_t keys_ = 0;
    uint32_t contents_ = 0;
    uint64_t posting_bytes_ = 0;
    uint64_t path_bytes_ = 0;
    uint64_t bloom_words_ = 0;
    uint64_t key_bytes_ = 0;
    std::array<uint64_t, kSectionCount> start_{};
    std::array<uint64_t, kSectionCount> length_{};
    std::vector<uint64_t> dead_;
    uint32_t live_ = 0;
    std::vector<GidRun> runs_;
    std::string first_path_;
    std::string last_path_;
    Counts counts_;
};

// Writes folder/seg-<id>.ksc (through seg-<id>.tmp and a rename) and returns it loaded.
// The postings' key ranges must ascend across the list. None, writing nothing, when
// there are neither documents nor contents; none as well when the inputs break the
// format's limits (counts or sections of 4 GiB, keys not ascending) or a write fails.
std::optional<Segment> write_segment(const std::string& folder, uint64_t id, std::vector<DocMeta> docs,
                                     std::vector<ContentMeta> contents, std::vector<Postings> postings);

}  // namespace kestrin::content
