#pragma once
// Segment building: turns one batch of wanted documents into one new segment
// file of the content index.
//
// Every document of the batch is read (refusing a symbolic link anywhere in its
// path, the file itself included), checked as text and identified by its 64-bit content
// hash. A body of 256 bytes or more that a held segment or an earlier build of
// the same `Docs` already holds is referenced by its gid; every other distinct
// body becomes one content entry with its trigram, tail and symbol keys and a
// Bloom filter of its five-byte hashes. A document that cannot be read, is not a
// regular file, is larger than 10 MiB or is not text stays in the segment
// without content (gid kNoGid, rank -128).
//
// Cost: runs on the calling thread's oneTBB arena: the batch is cut into chunks
// of at most 256 documents or 4 MiB, read in parallel with up to 9 files open
// ahead per worker (posix_fadvise WILLNEED at open), then the keys are sorted
// and encoded in 257 partitions in parallel. Each worker holds one 4 MiB scratch
// area of two 2^24-bit sets while it works on a chunk. Takes no store lock.

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace kestrin::fs {
class Fd;
}

namespace kestrin::content {

class Segment;
struct Docs;

// The gid of no content.
inline constexpr uint32_t kNoGid = 0xFFFFFFFFu;

// Read access to the content entries of one segment the store holds: the
// columns a build needs to find a body it already has. The spans point into the
// segment's mapping, which `owner` keeps alive.
struct Held {
    std::shared_ptr<const void> owner;
    std::span<const uint64_t> hashes;  // content hash per entry
    std::span<const uint32_t> order;   // entry numbers by hash ascending
    std::span<const uint32_t> gids;    // gid per entry

    // The columns of a loaded segment, kept alive by the pointer.
    static Held of(std::shared_ptr<const Segment> segment);

    // The gid of an entry with that hash, or kNoGid. Binary search over
    // `order`; entry numbers outside the columns count as absent.
    uint32_t find(uint64_t hash) const;
};

// The gid allocator of a store: free ranges below `next`, then `next` upwards.
struct Gids {
    std::vector<std::pair<uint32_t, uint32_t>> free;  // [start, end), ascending, non-empty
    uint32_t next = 0;                                // above every gid in use

    // Takes the start of the first free range, else `next`. None when every
    // gid below kNoGid is taken.
    std::optional<uint32_t> take();
};

// Deduplication state of one Docs, shared by the builds of its batches. The
// store fills `held` and `gids` when it works out what is still to index;
// `known` starts empty and gains the bodies of 256 bytes or more that each
// successful build wrote, so later batches reference them instead.
struct Dedup {
    std::vector<Held> held;

    std::mutex known_mutex;
    absl::flat_hash_map<uint64_t, uint32_t> known;  // content hash -> gid

    std::mutex gids_mutex;
    Gids gids;
};

// Builds the documents [first, end) of `docs` into the segment file
// "seg-" + six-digit id + ".ksc" in `folder` and returns it loaded. Creates the
// `Docs`' deduplication state when it has none; on success the new bodies of
// 256 bytes or more are remembered there for later batches. None when nothing
// was written (an empty range, a failure to write or load the file, or no gid
// left to give). Gids taken by a build whose write fails are not given back.
// Once `stop` is requested the remaining chunks are not read, the remaining
// posting lists not encoded, and nothing is written (none).
std::optional<Segment> build_segment(const std::string& folder, uint64_t id, Docs& docs, size_t first, size_t end,
                                     std::stop_token stop = {});

// Opens a document read-only and non-blocking, refusing a symbolic link in any
// component of the path (ELOOP and the like give an invalid Fd): openat2 with
// RESOLVE_NO_SYMLINKS, or, where openat2 is missing or filtered, a walk that
// opens each folder with O_NOFOLLOW relative to the one before. `walk` forces
// the walk.
fs::Fd open_no_follow(const std::string& path, bool walk = false);

// How a build cuts documents of these sizes into chunks for its workers: in
// order, a chunk is closed before a document once it holds 256 documents or
// its sizes sum to 4 MiB or more (the document that crosses the limit stays in
// its chunk). Half-open index ranges into `sizes`; none for no documents.
std::vector<std::pair<size_t, size_t>> chunk_ranges(std::span<const uint64_t> sizes);

}  // namespace kestrin::content
