#pragma once
// The content store: the segment files of one content folder, in manifest
// order, plus the tables that tie documents of one segment to the content
// records of another.
//
// Folder layout: "manifest" (one decimal segment id per line, store order),
// "seg-NNNNNN.ksc" segment files and "seg-NNNNNN.dead" deletion bitmaps.
// Every file is written under a temporary name and renamed into place, so a
// reader in another process sees either the old or the new file.
//
// Exactly one process (the index owner) writes: it opens with `open`, which may
// create the folder and delete stray segment files. Every other process uses
// `open_shared`, which only reads and writes nothing. Neither ever fails: what
// cannot be read is left out.
//
// Locking: the engine keeps one Content behind a reader-writer lock. Writers:
// `diff`, `push`, `replace` and taking ids from `next_id`. Readers: search,
// `holds`, `changed_dirs`, `merge_plan`, `segments` and merges. The store has
// no lock of its own.
//
// Tables (runs, bases, blocks, copies, links) are derived: `link` rebuilds them
// from the segments, `link_docs` extends them for appended segments. Killing
// documents lowers the segments' reference counters at once but leaves copies
// and links as they are until the next full link; readers of those lists
// check each document's dead bit.
//
//     Content store = Content::open(index_dir + "/content");   // owner
//     Docs rest = store.diff(std::move(wanted));                // write lock
//     uint64_t id = store.next_id++;                            // write lock
//     if (auto seg = build_segment(store.dir, id, rest, 0, rest.size())) store.push(std::move(*seg));

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::query {
struct Query;
}

namespace kestrin::content {

class Segment;
struct Docs;
struct Wanted;
struct Grep;
struct GrepResult;

// One run of consecutive content ids in some segment: ids [first_id,
// first_id + length) are records [first_record, first_record + length) of the
// segment at position `segment`. The store's runs table is sorted by the four
// fields in this order.
struct RunRef {
    uint32_t first_id = 0;
    uint32_t length = 0;
    uint32_t segment = 0;       // position in Content::segs
    uint32_t first_record = 0;  // record index of first_id in that segment

    auto operator<=>(const RunRef&) const = default;
};

// The records of one segment that other documents refer to, with those
// documents: records[i]'s referrers are docs[starts[i] .. starts[i + 1]) (the
// last slice ends at docs.size()), as global document numbers, ascending. The
// record's own owner is not listed. Entries may name documents killed since the
// last full link.
struct Copies {
    std::vector<uint32_t> records;  // ascending, distinct
    std::vector<uint32_t> starts;   // one per record
    std::vector<uint32_t> docs;     // global document numbers

    bool empty() const { return records.empty(); }
};

// How many live documents of one segment refer to records of another.
struct Link {
    uint32_t segment = 0;  // position of the other segment
    uint32_t count = 0;

    bool operator==(const Link&) const = default;
};

// Global document numbers are grouped in blocks of this many for the block map.
inline constexpr uint32_t kBlockDocs = 256;
// No content id: a document recorded without content.
inline constexpr uint32_t kNoContent = 0xFFFFFFFFu;

class Content {
public:
    // ---- fields (read freely under the store's read lock)

    std::string dir;                             // the content folder
    std::vector<std::shared_ptr<Segment>> segs;  // store order; a position is an index here
    std::vector<RunRef> runs;                    // content id -> (segment, record), sorted
    std::vector<uint32_t> bases;                 // per segment: documents in the segments before it
    std::vector<uint32_t> blocks;                // per block of kBlockDocs global numbers: position of its segment
    std::vector<Copies> copies;                  // per segment
    std::vector<std::vector<Link>> links_in;     // per segment: (referring segment, count)
    std::vector<std::vector<Link>> links_out;    // per segment: (referred segment, count)
    uint64_t next_id = 1;                        // id of the next segment file; take it under the write lock

    // ---- opening

    // The store for the owning process: creates the folder, records where the
    // skip file lies (the folder's parent + "/content-skip.txt") and deletes
    // "seg-" files the manifest does not account for. Strays are deleted only
    // when the manifest is absent or clean (see ManifestState); files that stay
    // keep next_id above their ids.
    static Content open(const std::string& dir);
    // The store read-only: the manifest's segments that load. Writes nothing.
    static Content open_shared(const std::string& dir);

    // Writes the manifest from the segment list: "manifest.tmp", synced, then
    // renamed over "manifest" and the folder synced. Failures are logged and
    // otherwise ignored (the previous manifest stays in force).
    void save_manifest() const;

    // The segments whose ids are in `ids`, in store order (possibly none).
    // Valid while the read lock is held.
    std::vector<const Segment*> segments(std::span<const uint64_t> ids) const;

    // The position of the segment with that id.
    std::optional<uint32_t> position_of(uint64_t id) const;
    // The segment position holding a global document number (below total_docs()).
    uint32_t segment_of(uint32_t global_doc) const;
    // Documents of all segments, dead ones included. Constant time once linked.
    uint64_t total_docs() const;
    // Live documents of all segments.
    uint64_t live_docs() const;
    // Mapped bytes of all segment files.
    uint64_t mapped_bytes() const;

    // ---- upkeep (upkeep.cpp)

    // Compares the wanted documents of changed folders with the segments: every
    // live document below a wanted folder (its direct children when the entry
    // is not recursive) whose file is gone, changed size or time, or whose
    // content no segment holds any more is marked dead and its content's
    // reference counter lowered; changed deletion bitmaps are rewritten, and
    // segments left with no live document and no referenced content are dropped.
    // Returns the wanted files no segment holds in their current state, sorted,
    // with the deduplication state the builds of this pass share (held
    // segments, free gids) attached when there is any. Once `stop` is requested
    // the folders not compared yet are left as they are and nothing is returned
    // to index. Write lock.
    Docs diff(std::vector<Wanted> wanted, std::stop_token stop = {});
    // Appends a freshly built segment, links its documents and saves the
    // manifest. Write lock.
    void push(Segment segment);
    // Puts a merged segment in place of the segments with `ids` (at the first
    // one's position), relinks and saves the manifest. Write lock.
    void replace(std::span<const uint64_t> ids, Segment merged);
    // Removes the segments with `ids` and deletes the files of every listed id
    // (present or not). Leaves the tables to the `link` that must follow.
    void drop_segments(std::span<const uint64_t> ids);
    // Rebuilds every table from the segments.
    void link();
    // Extends the tables for the segments from position `first` on.
    void link_docs(uint32_t first);
    // The ids of segments to rewrite into one, or none. Read lock.
    std::optional<std::vector<uint64_t>> merge_plan() const;
    // Whether some segment holds a live document below `folder`. Read lock.
    bool holds(std::string_view folder) const;
    // Folders of live documents whose file vanished, changed size or has a
    // modification time at or after `since`: sorted bytewise, distinct. Stats
    // on a pool of its own. Read lock.
    std::vector<std::string> changed_dirs(uint32_t since) const;

    // ---- search (defined with the search driver)

    GrepResult search_with(const Grep& grep, const query::Query& query, const std::vector<std::string>& dirty) const;
};

// ---- the manifest
//
// UTF-8 text, one segment id per line as a decimal number and "\n". Reading
// splits at Unicode whitespace and keeps every piece that is an unsigned 64-bit
// decimal number with an optional leading "+"; other pieces are skipped.
//
// Only an absent manifest or a clean one (valid UTF-8, nothing skipped, ending
// in a line break) lets the owner delete segment files it does not list: a
// damaged manifest (cut short, with foreign pieces, or not UTF-8, whose ids
// are then read from the valid parts) or an unreadable one never wipes the
// index.

enum class ManifestState : uint8_t {
    Absent,      // no "manifest" file
    Clean,       // as the store writes it
    Damaged,     // readable, but not as the store writes it; ids read leniently
    Unreadable,  // present but could not be read
};

struct Manifest {
    ManifestState state = ManifestState::Absent;
    std::vector<uint64_t> ids;  // in file order, repeats removed
};

// The ids a manifest text names, in order (repeats kept).
std::vector<uint64_t> parse_manifest(std::string_view text);
// The manifest text for these ids.
std::string manifest_text(const std::vector<uint64_t>& ids);
// Reads "manifest" in the content folder.
Manifest read_manifest(const std::string& dir);

}  // namespace kestrin::content
