#pragma once
// Segment merging: rewrites several segments of the content store into one.
//
// Keeps the live documents (not marked in a segment's dead set) in input order
// and the content entries that some use set of their segment marks, renumbers
// the entries and re-encodes every posting list for the new numbering. Gids,
// content hashes and Bloom filters are carried over unchanged, so documents of
// other segments that point to a merged body keep working. Reads nothing but
// the mapped inputs, which stay valid and unchanged.
//
// Cost: paths are decoded sequentially on the calling thread; the 257 key
// partitions are decoded and re-encoded in parallel on the calling thread's
// oneTBB arena.

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace kestrin::content {

class Segment;

// Writes the merge of `segments` (in the order given) as segment `id` into
// `folder` and returns it loaded. None when nothing could be written: no live
// document and no used entry, or a failure to write or load the file, or
// `stop` requested before the file was written.
std::optional<Segment> merge(const std::string& folder, uint64_t id, std::span<const Segment* const> segments,
                             std::stop_token stop = {});

}  // namespace kestrin::content
