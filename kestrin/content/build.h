#pragma once
// Segment building: turns one batch of wanted documents into one new segment
// file of the content index.
//
// Every document of the batch is read (without following a symbolic link in any
// folder of its path), checked as text and identified by its 64-bit content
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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrin::content {

class Segment;
struct Docs;

// Builds the documents [first, end) of `docs` into the segment file
// "seg-" + six-digit id + ".ksc" in `folder` and returns it loaded. Creates the
// `Docs`' deduplication state when it has none; on success the new bodies of
// 256 bytes or more are remembered there for later batches. None when nothing
// was written (an empty range, or a failure to write or load the file).
std::optional<Segment> build_segment(const std::string& folder, uint64_t id, Docs& docs, size_t first, size_t end);

}  // namespace kestrin::content
