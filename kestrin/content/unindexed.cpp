#include "kestrin/content/unindexed.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "kestrin/content/docs.h"
#include "kestrin/content/grep.h"
#include "kestrin/content/lanes.h"
#include "kestrin/content/search.h"
#include "kestrin/live.h"
#include "kestrin/log.h"
#include "kestrin/query/live_view.h"
#include "kestrin/query/query.h"
#include "kestrin/query/search.h"

namespace kestrin::content {

namespace {

// A document admitted by the name part, in verification order.
struct Ranked {
    uint64_t key = 0;    // (127 - rank) << 32 | (UINT32_MAX - mtime): best rank, then newest first
    uint32_t index = 0;  // record in the sorted Docs
};

uint64_t candidate_key(int8_t rank, uint32_t mtime) {
    return (static_cast<uint64_t>(127 - rank) << 32) | (UINT32_MAX - mtime);
}

}  // namespace

namespace {

// Verifies `b` candidates in order, `path(i, out)` naming candidate i, and
// works out the result's paging. The budget counts from `began`.
template <typename PathAt>
GrepResult verify_in_order(const Grep& grep, uint64_t b, const PathAt& path, const query::Query& query,
                           std::chrono::steady_clock::time_point began) {
    const uint64_t limit = query.limit;
    VerifyRun run(grep, b, limit);
    run.start = began;
    run.cursor = std::min(b, grep.skip);
    run.read_ahead = true;
    run.check_text = true;
    Status st = verify_lanes(kUnindexedLanes, run, path_of(path));
    if (!st)
        log_line("grep of unindexed files: " + st.error().text + " Its results are partial.");

    auto& results = run.results;
    std::sort(results.begin(), results.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    if (results.size() > limit)
        results.resize(limit);

    GrepResult out;
    const uint64_t e = results.size();
    const uint64_t g = run.reached();
    const bool all_taken = g >= b;
    const bool full = e > 0 && e >= limit;
    uint64_t l = std::min(b, g);
    // The budget may have left an item before the last kept match unexamined.
    if (full)
        l = std::min(results.back().first + 1, g);
    out.finished = st.ok() && (all_taken || (e >= limit && (e == 0 || results.back().first < g)));
    if (limit > 0 && l < b && (!all_taken || full || !st.ok()))
        out.next = l;
    out.candidates = b;
    out.searched = run.searched.load();
    out.files.reserve(e);
    for (auto& r : results)
        out.files.push_back(std::move(r.second));
    return out;
}

bool ranked_less(const Ranked& a, const Ranked& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
}

// The documents of a path-sorted list that the query's name part admits, in
// verification order; a repeated path counts once.
std::vector<Ranked> rank(const Docs& docs, const query::Query* query) {
    std::vector<Ranked> ranked;
    ranked.reserve(docs.size());
    for (size_t i = 0; i < docs.size(); ++i) {
        std::string_view path = docs.path(i);
        if (i > 0 && path == docs.path(i - 1))
            continue;  // a repeated path is grepped once
        const DocRec& rec = docs.recs[i];
        if (query && !query->match_path(path, 0, rec.size, rec.mtime).first)
            continue;
        ranked.push_back({candidate_key(doc_rank(path), rec.mtime), static_cast<uint32_t>(i)});
    }
    std::sort(ranked.begin(), ranked.end(), ranked_less);
    return ranked;
}

}  // namespace

GrepResult grep_unindexed(const Grep& grep, Docs docs, const query::Query& query) {
    const auto began = std::chrono::steady_clock::now();
    docs.sort();
    std::vector<Ranked> ranked = rank(docs, &query);
    auto path = [&](uint64_t i, std::string& out) {
        out.assign(docs.path(ranked[i].index));
        return true;
    };
    return verify_in_order(grep, ranked.size(), path, query, began);
}

std::shared_ptr<const Listed> Listed::of(Docs docs) {
    auto listed = std::make_shared<Listed>();
    docs.sort();
    std::vector<Ranked> ranked = rank(docs, nullptr);
    listed->order.reserve(ranked.size());
    listed->keys.reserve(ranked.size());
    for (const Ranked& r : ranked) {
        listed->order.push_back(r.index);
        listed->keys.push_back(r.key);
    }
    listed->docs = std::move(docs);
    return listed;
}

namespace {

std::string folder_prefix(std::string_view folder) {
    return folder.ends_with('/') ? std::string(folder) : std::string(folder) + "/";
}

}  // namespace

bool Listed::holds_below(std::string_view folder) const {
    const std::string prefix = folder_prefix(folder);
    const size_t at = docs.find(prefix).second;
    return at < docs.size() && docs.path(at).starts_with(prefix);
}

GrepResult grep_listed(const Grep& grep, const Listed& listed, std::string_view folder, Docs fresh,
                       const query::Query& query) {
    const auto began = std::chrono::steady_clock::now();
    fresh.sort();
    std::vector<Ranked> fresh_ranked = rank(fresh, &query);
    const std::string prefix = folder_prefix(folder);

    // Both sequences are in verification order; merged, ties go by path as in
    // one sorted list.
    struct Pick {
        bool fresh;
        uint32_t index;
    };
    std::vector<Pick> picks;
    picks.reserve(listed.order.size() + fresh_ranked.size());
    size_t f = 0;
    for (size_t k = 0; k < listed.order.size(); ++k) {
        const uint32_t i = listed.order[k];
        std::string_view path = listed.docs.path(i);
        if (!path.starts_with(prefix) || (!fresh.empty() && fresh.find(path).first))
            continue;
        const DocRec& rec = listed.docs.recs[i];
        if (!query.match_path(path, 0, rec.size, rec.mtime).first)
            continue;
        const uint64_t key = listed.keys[k];
        while (f < fresh_ranked.size() &&
               (fresh_ranked[f].key < key || (fresh_ranked[f].key == key && fresh.path(fresh_ranked[f].index) < path)))
            picks.push_back({true, fresh_ranked[f++].index});
        picks.push_back({false, i});
    }
    for (; f < fresh_ranked.size(); ++f)
        picks.push_back({true, fresh_ranked[f].index});

    auto path = [&](uint64_t i, std::string& out) {
        const Pick& p = picks[i];
        out.assign(p.fresh ? fresh.path(p.index) : listed.docs.path(p.index));
        return true;
    };
    return verify_in_order(grep, picks.size(), path, query, began);
}

std::vector<std::pair<std::string, uint32_t>> scan_paths(const live::Live& live, query::Query query) {
    query.kind = 0;
    query.limit = kScanLimit;
    query.size.hi = std::min<uint64_t>(query.size.hi, kScanMaxBytes);
    query::LiveView view(live);
    std::vector<query::Hit> hits = query::Searcher(view.live()).search(query);
    std::vector<std::pair<std::string, uint32_t>> out;
    out.reserve(hits.size());
    for (const auto& h : hits) {
        if (h.id != query::kOverlayId) {
            out.emplace_back(live.index.path(h.id), live.index.mtime(h.id));
        } else if (h.path) {
            auto it = live.overlay.find(*h.path);
            out.emplace_back(*h.path, it == live.overlay.end() ? 0 : it->second.mtime);
        }
    }
    return out;
}

}  // namespace kestrin::content
