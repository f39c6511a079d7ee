#include "kestrin/content/merge.h"

#include <absl/container/flat_hash_map.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "kestrin/content/codec.h"
#include "kestrin/content/keys.h"
#include "kestrin/content/segment.h"
#include "kestrin/log.h"

namespace kestrin::content {

namespace {

constexpr uint32_t kPartitions = 257;

// One input's key cursor inside a partition.
struct KeyCursor {
    EntryWalk walk;
    std::optional<Entry> at;  // the entry the cursor stands on; none at the end
};

// The live documents of every input, in input order.
bool merged_docs(std::span<const Segment* const> segments, std::vector<DocMeta>& out) {
    for (const Segment* seg : segments) {
        PathCursor cursor;
        for (uint32_t d = 0; d < seg->docs(); ++d) {
            if (seg->is_dead(d))
                continue;
            std::optional<std::string_view> path = cursor.path(*seg, d);
            if (!path)
                return false;
            DocMeta meta;
            meta.path = std::string(*path);
            meta.size = seg->size(d);
            meta.mtime = seg->mtime(d);
            meta.gid = seg->gid(d);
            meta.rank = seg->rank(d);
            out.push_back(std::move(meta));
        }
    }
    return true;
}

// Keys [lo, hi) of every input, their lists renumbered and concatenated in input
// order. False when an input's list cannot be read.
bool merge_partition(std::span<const Segment* const> segments, const std::vector<std::vector<uint32_t>>& renumber,
                     uint64_t lo, uint64_t hi, uint32_t universe, Postings& out) {
    std::vector<KeyCursor> cursors(segments.size());
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment& seg = *segments[s];
        if (seg.keys() == 0)
            continue;
        cursors[s].walk = seg.entries_from(seg.key_group(static_cast<uint32_t>(lo)) * kGroupKeys);
        cursors[s].at = cursors[s].walk.next();
        while (cursors[s].at && cursors[s].at->key < lo)
            cursors[s].at = cursors[s].walk.next();
    }
    std::vector<uint32_t> values;
    std::vector<uint32_t> decoded;
    for (;;) {
        uint64_t key = hi;
        for (const KeyCursor& c : cursors) {
            if (c.at && c.at->key < key)
                key = c.at->key;
        }
        if (key >= hi)
            return true;
        values.clear();
        for (size_t s = 0; s < segments.size(); ++s) {
            KeyCursor& c = cursors[s];
            if (!c.at || c.at->key != key)
                continue;
            std::optional<List> list = segments[s]->list_of(c.at->form, c.at->bytes);
            decoded.clear();
            if (!list || !list->decode(0, segments[s]->contents(), decoded))
                return false;
            const std::vector<uint32_t>& table = renumber[s];
            for (uint32_t v : decoded) {
                if (v < table.size() && table[v] != kNone)
                    values.push_back(table[v]);
            }
            c.at = c.walk.next();
        }
        if (!values.empty() && !out.push(universe, static_cast<uint32_t>(key), values))
            return false;
    }
}

}  // namespace

std::optional<Segment> merge(const std::string& folder, uint64_t id, std::span<const Segment* const> segments,
                             std::stop_token stop) {
    std::vector<DocMeta> docs;
    if (!merged_docs(segments, docs)) {
        log_line("content merge: a segment's paths could not be read; nothing merged");
        return std::nullopt;
    }

    // Entries some use set marks, renumbered segment by segment in entry order.
    std::vector<std::vector<uint32_t>> renumber(segments.size());
    std::vector<ContentMeta> contents;
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment& seg = *segments[s];
        renumber[s].assign(seg.contents(), kNone);
        if (seg.counts().planes.empty())
            continue;
        for (uint32_t c = 0; c < seg.contents(); ++c) {
            if (!seg.counts().used(c))
                continue;
            renumber[s][c] = static_cast<uint32_t>(contents.size());
            ContentMeta meta;
            meta.bloom = seg.bloom(c);
            meta.hash = seg.content_hash(c);
            meta.gid = seg.content_gid(c);
            contents.push_back(meta);
        }
    }

    absl::flat_hash_map<uint32_t, uint32_t> by_gid;
    for (uint32_t c = 0; c < contents.size(); ++c)
        by_gid[contents[c].gid] = c;
    for (uint32_t d = 0; d < docs.size(); ++d) {
        if (docs[d].gid == kNone)
            continue;
        auto it = by_gid.find(docs[d].gid);
        if (it != by_gid.end() && contents[it->second].first_doc == kNone)
            contents[it->second].first_doc = d;
    }

    const auto universe = static_cast<uint32_t>(contents.size());
    std::vector<Postings> postings(kPartitions);
    std::atomic<bool> ok{true};
    tbb::parallel_for(
        tbb::blocked_range<uint32_t>(0, kPartitions, 1),
        [&](const tbb::blocked_range<uint32_t>& r) {
            for (uint32_t j = r.begin(); j != r.end(); ++j) {
                if (stop.stop_requested()) {
                    ok = false;
                    return;
                }
                uint64_t lo = j < 256 ? uint64_t{j} << 16 : uint64_t{kTrigramEnd};
                uint64_t hi = j < 256 ? uint64_t{j + 1} << 16 : uint64_t{1} << 32;
                if (!merge_partition(segments, renumber, lo, hi, universe, postings[j]))
                    ok = false;
            }
        },
        tbb::simple_partitioner());
    if (stop.stop_requested())
        return std::nullopt;
    if (!ok) {
        log_line("content merge: a posting list could not be read or encoded; nothing merged");
        return std::nullopt;
    }
    return write_segment(folder, id, std::move(docs), std::move(contents), std::move(postings));
}

}  // namespace kestrin::content
