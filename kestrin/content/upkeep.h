#pragma once
// Keeping the content store in step: the pieces of upkeep that are useful on
// their own (merge planning numbers, the gid allocator's free ranges, segment
// sizes). The store operations themselves (diff, push, replace, link,
// merge_plan, holds, changed_dirs) are members of Content (store.h) and are
// defined in upkeep.cpp.
//
// Merge planning: when dead data is more than a sixteenth of the store, the
// segment with the largest dead share is rewritten alone; otherwise segments
// are grouped by tier = floor(log4(posting bytes)) and the first kMergeWidth
// segments of the lowest tier holding at least that many are merged, provided
// their postings add up to at most kMergeMaxPostings.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/content/store.h"

namespace kestrin::content {

class Segment;
struct Gids;

// Segments merged at once, and the least a tier must hold to be merged.
inline constexpr uint32_t kMergeWidth = 8;
// Largest summed posting bytes of one tier merge (96 MiB).
inline constexpr uint64_t kMergeMaxPostings = 96ull << 20;
// A compaction is chosen when the store is less than this many times its dead bytes.
inline constexpr uint64_t kDeadShare = 16;

// What merge planning reads of one segment.
struct MergeFacts {
    uint64_t id = 0;
    uint64_t dead_bytes = 0;     // Segment::dead_bytes
    uint64_t file_bytes = 0;     // segment_bytes
    uint64_t posting_bytes = 0;  // header word 24
};

// The plan for segments in store order: one compaction, one tier merge of
// kMergeWidth ids, or none.
std::optional<std::vector<uint64_t>> plan_merge(std::span<const MergeFacts> segments);

// floor(log4(max(posting_bytes, 1))).
uint32_t tier_of(uint64_t posting_bytes);

// The byte length of a segment file as its header counts lay it out.
uint64_t segment_bytes(const Segment& seg);

// The folder followed by "/" ("/" stays "/").
std::string folder_prefix(std::string_view folder);

// The live documents of a segment below a folder prefix (folder_prefix), in
// path order: every one when recursive, else those directly in the folder.
std::vector<uint32_t> folder_docs(const Segment& seg, std::string_view prefix, bool recursive);

// The gid allocator for a runs table sorted by first id: the gaps between the
// runs in use, then the first id above every run.
Gids free_gids(std::span<const RunRef> runs);

}  // namespace kestrin::content
