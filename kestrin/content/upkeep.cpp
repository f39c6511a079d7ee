#include "kestrin/content/upkeep.h"

#include <absl/container/flat_hash_map.h>
#include <fcntl.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

#include "kestrin/content/build.h"
#include "kestrin/content/docs.h"
#include "kestrin/content/scope.h"
#include "kestrin/content/segment.h"
#include "kestrin/fs.h"
#include "kestrin/live.h"

namespace kestrin::content {

namespace {

// Threads of the pool changed_dirs stats on.
constexpr int kStatThreads = 12;

// The folder part of a document path: up to its last "/", at least "/".
std::string_view folder_of(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Puts new (record, global document) pairs into a segment's copies.
void add_copies(Copies& copies, std::vector<std::pair<uint32_t, uint32_t>> pairs) {
    pairs.reserve(pairs.size() + copies.docs.size());
    for (size_t i = 0; i < copies.records.size(); ++i) {
        const size_t end = i + 1 < copies.starts.size() ? copies.starts[i + 1] : copies.docs.size();
        for (size_t k = copies.starts[i]; k < end; ++k)
            pairs.emplace_back(copies.records[i], copies.docs[k]);
    }
    std::sort(pairs.begin(), pairs.end());
    copies = Copies{};
    for (const auto& [record, doc] : pairs) {
        if (copies.records.empty() || copies.records.back() != record) {
            copies.records.push_back(record);
            copies.starts.push_back(static_cast<uint32_t>(copies.docs.size()));
        }
        copies.docs.push_back(doc);
    }
}

}  // namespace

std::string folder_prefix(std::string_view folder) {
    std::string p(folder);
    if (p != "/")
        p += '/';
    return p;
}

std::vector<uint32_t> folder_docs(const Segment& seg, std::string_view prefix, bool recursive) {
    if (!recursive)
        return seg.direct_children(prefix);
    std::vector<uint32_t> docs;
    const auto [lo, hi] = seg.prefix_run(prefix);
    for (uint32_t p = lo; p < hi; ++p) {
        const uint32_t d = seg.path_order(p);
        if (!seg.is_dead(d))
            docs.push_back(d);
    }
    return docs;
}

uint32_t tier_of(uint64_t posting_bytes) {
    return static_cast<uint32_t>((std::bit_width(std::max<uint64_t>(posting_bytes, 1)) - 1) / 2);
}

uint64_t segment_bytes(const Segment& seg) {
    const uint64_t docs = seg.docs();
    const uint64_t recs = seg.contents();
    const uint64_t lengths[kSectionCount] = {
        (uint64_t{seg.keys()} + kGroupKeys - 1) / kGroupKeys * 12,
        seg.key_bytes(),
        seg.posting_bytes(),
        (docs + kPathBlock - 1) / kPathBlock * 4,
        seg.path_bytes(),
        docs * 4,
        docs * 4,
        docs * 4,
        docs,
        docs * 4,
        docs * 4,
        docs * 4,
        docs * 4,
        docs * 4,
        recs * 4,
        recs * 4,
        recs * 8,
        recs * 4,
        (recs + 1) * 4,
        seg.bloom_words() * 8,
    };
    uint64_t end = kHeaderSize;
    for (uint64_t len : lengths)
        end = (end + kSectionAlign - 1) / kSectionAlign * kSectionAlign + len;
    return (end + kSectionAlign - 1) / kSectionAlign * kSectionAlign;
}

Gids free_gids(std::span<const RunRef> runs) {
    Gids gids;
    uint64_t u = 0;
    for (const RunRef& run : runs) {
        if (u < run.first_id)
            gids.free.emplace_back(static_cast<uint32_t>(u), run.first_id);
        u = std::max<uint64_t>(u, uint64_t{run.first_id} + run.length);
    }
    gids.next = static_cast<uint32_t>(std::min<uint64_t>(u, kNoGid));
    return gids;
}

// ---- comparing with the wanted documents

namespace {

// The run of the table holding gid x, or null.
const RunRef* run_holding(std::span<const RunRef> runs, uint32_t x) {
    auto it = std::upper_bound(runs.begin(), runs.end(), x, [](uint32_t v, const RunRef& r) { return v < r.first_id; });
    if (it == runs.begin())
        return nullptr;
    const RunRef& r = *(it - 1);
    return x - r.first_id < r.length ? &r : nullptr;
}

bool any_used(const Counts& counts) {
    for (const auto& plane : counts.planes) {
        for (uint64_t w : plane) {
            if (w != 0)
                return true;
        }
    }
    return false;
}

}  // namespace

Docs Content::diff(std::vector<Wanted> wanted, std::stop_token stop) {
    std::vector<char> modified(segs.size(), 0);
    std::vector<uint32_t> killed;
    std::vector<std::pair<size_t, size_t>> rest;  // (wanted entry, record) still to index
    uint64_t rest_bytes = 0;

    // What was marked dead before a stop is still written out below, so the
    // segments on disk and the counters agree.
    bool stopped = false;
    for (size_t w = 0; w < wanted.size(); ++w) {
        if (stop.stop_requested()) {
            stopped = true;
            break;
        }
        const Docs& docs = wanted[w].docs;
        const std::string prefix = folder_prefix(wanted[w].folder);
        std::vector<char> found(docs.size(), 0);
        for (size_t s = 0; s < segs.size(); ++s) {
            Segment& seg = *segs[s];
            PathCursor cursor;
            for (uint32_t d : folder_docs(seg, prefix, wanted[w].recursive)) {
                const uint32_t gid = seg.gid(d);
                const auto path = cursor.path(seg, d);
                bool keep = false;
                if (path) {
                    const auto [hit, i] = docs.find(*path);
                    keep = hit && docs.recs[i].size == seg.size(d) && docs.recs[i].mtime == seg.mtime(d) &&
                           (gid == kNoGid || run_holding(runs, gid) != nullptr);
                    if (keep)
                        found[i] = 1;
                }
                if (!keep && seg.mark_dead(d)) {
                    modified[s] = 1;
                    killed.push_back(gid);
                }
            }
        }
        for (size_t i = 0; i < docs.size(); ++i) {
            if (found[i])
                continue;
            rest.emplace_back(w, i);
            rest_bytes += docs.recs[i].path_len;
        }
    }

    for (uint32_t gid : killed) {
        if (gid == kNoGid)
            continue;
        if (const RunRef* r = run_holding(runs, gid))
            segs[r->segment]->counts().sub(r->first_record + (gid - r->first_id));
    }

    for (size_t s = 0; s < segs.size(); ++s) {
        if (!modified[s])
            continue;
        const auto words = segs[s]->dead_words();
        const std::string_view bytes(reinterpret_cast<const char*>(words.data()), words.size_bytes());
        fs::AtomicWriteOptions opts;
        opts.tmp_path = dir + "/" + segment_stem(segs[s]->id()) + ".tmp";
        opts.sync_dir = false;
        opts.data_sync = true;
        (void)fs::write_file_atomic(dir + "/" + dead_file_name(segs[s]->id()), bytes, opts);
    }

    std::vector<uint64_t> empty;
    for (const auto& seg : segs) {
        if (seg->live() == 0 && !any_used(seg->counts()))
            empty.push_back(seg->id());
    }
    if (!empty.empty()) {
        drop_segments(empty);
        link();
        save_manifest();
    }

    if (stopped)
        return {};
    Docs out = Docs::with_capacity(rest_bytes);
    for (const auto& [w, i] : rest) {
        const DocRec& rec = wanted[w].docs.recs[i];
        out.push(wanted[w].docs.path(rec), rec.size, rec.mtime);
    }
    out.sort();
    if (!out.empty()) {
        auto dedup = std::make_shared<Dedup>();
        for (const auto& seg : segs) {
            if (seg->contents() == 0)
                continue;
            const Bytes hashes = seg->section(kContentHashes);
            dedup->held.push_back(Held{
                std::shared_ptr<const void>(seg),
                {reinterpret_cast<const uint64_t*>(hashes.data()), hashes.size() / sizeof(uint64_t)},
                seg->column(kHashOrder),
                seg->column(kContentGids),
            });
        }
        dedup->gids = free_gids(runs);
        out.dedup.set(std::move(dedup));
    }
    return out;
}

// ---- linking

void Content::link() {
    runs.clear();
    for (size_t s = 0; s < segs.size(); ++s) {
        for (const GidRun& r : segs[s]->runs()) {
            runs.push_back({r.first_gid, r.length, static_cast<uint32_t>(s), r.first_content});
        }
    }
    std::sort(runs.begin(), runs.end());
    bases.clear();
    for (auto& seg : segs)
        seg->counts() = Counts{{}, seg->contents()};
    copies.assign(segs.size(), Copies{});
    links_in.assign(segs.size(), {});
    links_out.assign(segs.size(), {});
    link_docs(0);
}

void Content::link_docs(uint32_t first) {
    const size_t n = segs.size();
    bases.resize(n);
    uint64_t total = 0;
    for (size_t t = 0; t < n; ++t) {
        bases[t] = static_cast<uint32_t>(total);
        total += segs[t]->docs();
    }
    blocks.clear();
    for (uint64_t b = 0; b * kBlockDocs < total; ++b) {
        auto it = std::upper_bound(bases.begin(), bases.end(), static_cast<uint32_t>(b * kBlockDocs));
        blocks.push_back(static_cast<uint32_t>(it - bases.begin()) - 1);
    }
    copies.resize(n);
    links_in.resize(n);
    links_out.resize(n);

    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> pairs;  // target segment -> (record, doc)
    std::vector<uint32_t> refs(n, 0);
    for (size_t s = first; s < n; ++s) {
        const Segment& seg = *segs[s];
        std::fill(refs.begin(), refs.end(), 0);
        const RunRef* last = nullptr;
        for (uint32_t j = 0; j < seg.docs(); ++j) {
            const uint32_t x = seg.gid(j);
            if (x == kNoGid || seg.is_dead(j))
                continue;
            auto holds_x = [x](const RunRef* r) { return r && x >= r->first_id && x - r->first_id < r->length; };
            if (!holds_x(last)) {
                auto it = std::upper_bound(runs.begin(), runs.end(), x,
                                           [](uint32_t v, const RunRef& r) { return v < r.first_id; });
                last = it == runs.begin() ? nullptr : &*(it - 1);
                if (!holds_x(last)) {
                    last = nullptr;
                    continue;  // no segment holds the content: the document is treated as missing
                }
            }
            const uint32_t u = last->segment;
            const uint32_t r = last->first_record + (x - last->first_id);
            segs[u]->counts().add(r);
            ++refs[u];
            if (u != s || segs[u]->first_doc(r) != j)
                pairs[u].emplace_back(r, bases[s] + j);
        }
        for (uint32_t u = 0; u < n; ++u) {
            if (refs[u] == 0)
                continue;
            links_in[u].push_back({static_cast<uint32_t>(s), refs[u]});
            links_out[s].push_back({u, refs[u]});
        }
    }
    for (auto& [u, list] : pairs)
        add_copies(copies[u], std::move(list));
}

// ---- the segment list

void Content::push(Segment segment) {
    const auto pos = static_cast<uint32_t>(segs.size());
    for (const GidRun& r : segment.runs())
        runs.push_back({r.first_gid, r.length, pos, r.first_content});
    std::sort(runs.begin(), runs.end());
    next_id = std::max(next_id, segment.id() + 1);
    segs.push_back(std::make_shared<Segment>(std::move(segment)));
    copies.emplace_back();
    links_in.emplace_back();
    links_out.emplace_back();
    link_docs(pos);
    save_manifest();
}

void Content::replace(std::span<const uint64_t> ids, Segment merged) {
    size_t pos = segs.size();
    for (size_t i = 0; i < segs.size(); ++i) {
        if (std::find(ids.begin(), ids.end(), segs[i]->id()) != ids.end()) {
            pos = i;
            break;
        }
    }
    drop_segments(ids);
    pos = std::min(pos, segs.size());
    next_id = std::max(next_id, merged.id() + 1);
    segs.insert(segs.begin() + static_cast<ptrdiff_t>(pos), std::make_shared<Segment>(std::move(merged)));
    link();
    save_manifest();
}

void Content::drop_segments(std::span<const uint64_t> ids) {
    std::erase_if(segs, [&](const std::shared_ptr<Segment>& seg) {
        return std::find(ids.begin(), ids.end(), seg->id()) != ids.end();
    });
    for (uint64_t id : ids) {
        (void)::unlink((dir + "/" + segment_file_name(id)).c_str());
        (void)::unlink((dir + "/" + dead_file_name(id)).c_str());
    }
}

// ---- planning and questions

std::optional<std::vector<uint64_t>> plan_merge(std::span<const MergeFacts> segments) {
    if (segments.empty())
        return std::nullopt;
    unsigned __int128 dead = 0;
    unsigned __int128 size = 0;
    for (const MergeFacts& f : segments) {
        dead += f.dead_bytes;
        size += f.file_bytes;
    }
    if (size < kDeadShare * dead) {
        const MergeFacts* worst = nullptr;
        unsigned __int128 worst_share = 0;
        for (const MergeFacts& f : segments) {
            const unsigned __int128 share =
                (static_cast<unsigned __int128>(f.dead_bytes) << 32) / std::max<uint64_t>(f.file_bytes, 1);
            if (!worst || share >= worst_share) {  // on equal shares the later segment wins
                worst_share = share;
                worst = &f;
            }
        }
        return std::vector<uint64_t>{worst->id};
    }
    std::map<uint32_t, std::vector<const MergeFacts*>> tiers;
    for (const MergeFacts& f : segments)
        tiers[tier_of(f.posting_bytes)].push_back(&f);
    for (const auto& [tier, members] : tiers) {
        if (members.size() < kMergeWidth)
            continue;
        uint64_t postings = 0;
        std::vector<uint64_t> ids;
        for (size_t k = 0; k < kMergeWidth; ++k) {
            postings += members[k]->posting_bytes;
            ids.push_back(members[k]->id);
        }
        if (postings <= kMergeMaxPostings)
            return ids;
    }
    return std::nullopt;
}

std::optional<std::vector<uint64_t>> Content::merge_plan() const {
    std::vector<MergeFacts> facts;
    facts.reserve(segs.size());
    for (const auto& seg : segs)
        facts.push_back({seg->id(), seg->dead_bytes(), segment_bytes(*seg), seg->posting_bytes()});
    return plan_merge(facts);
}

bool Content::holds(std::string_view folder) const {
    const std::string prefix = folder_prefix(folder);
    for (const auto& seg : segs) {
        const auto [lo, hi] = seg->prefix_run(prefix);
        for (uint32_t p = lo; p < hi; ++p) {
            if (!seg->is_dead(seg->path_order(p)))
                return true;
        }
    }
    return false;
}

std::vector<std::string> Content::changed_dirs(uint32_t since) const {
    std::vector<std::vector<std::string>> found(segs.size());
    tbb::task_arena pool(kStatThreads);
    pool.execute([&] {
        tbb::parallel_for(size_t{0}, segs.size(), [&](size_t s) {
            const Segment& seg = *segs[s];
            PathCursor cursor;
            for (uint32_t d = 0; d < seg.docs(); ++d) {
                if (seg.is_dead(d))
                    continue;
                const auto path = cursor.path(seg, d);
                if (!path)
                    continue;
                const auto st = live::lstat(*path);
                if (!st || st->mtime >= since || st->size != seg.size(d)) {
                    std::string_view folder = folder_of(*path);
                    if (found[s].empty() || found[s].back() != folder)
                        found[s].emplace_back(folder);
                }
            }
        });
    });
    std::vector<std::string> out;
    for (auto& list : found) {
        for (auto& f : list)
            out.push_back(std::move(f));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace kestrin::content
