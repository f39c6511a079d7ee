// Engine::grep: content search through the content index when it covers the
// query, else by reading files directly.
//
// Routes:
//  - indexed: the store's segments plus the dirty files (changed since they
//    were indexed), when the content index is ready or the folder was indexed
//    on request before the first name index;
//  - scope: the documents the content index would hold below the query's
//    folder (or home), read directly, while the content index is not ready:
//    the first synchronisation's list once it has made one, else a listing
//    of the grep's own that stops at a fifth of the time budget (the files
//    below the folders it did not reach are then not searched);
//  - candidate: the query's own name search (files of at most 1 MiB), read
//    directly, for folders outside the content scope or not in the store,
//    and for an engine limited to a folder outside home.
//
// A grep without a folder on an engine whose scope holds home and more (the
// whole disk) searches home only, and its result names the rest as unsearched.
// On every route the budget counts from the grep's start: listing, ranking
// and waiting for the store use it up as reading does.
#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "kestrin/content/grep.h"
#include "kestrin/content/lanes.h"
#include "kestrin/content/scope.h"
#include "kestrin/engine/engine.h"
#include "kestrin/engine/listing.h"
#include "kestrin/engine/pool.h"
#include "kestrin/walk.h"

namespace kestrin::engine {
namespace {

using GrepAnswer = std::pair<content::GrepResult, bool>;

constexpr uint64_t kCandidateLanes = 8;

// Raises walk::HOLD while files are read directly, so the walker and the
// content thread step aside.
struct Hold {
    Hold() { walk::HOLD.fetch_add(1, std::memory_order_relaxed); }
    ~Hold() { walk::HOLD.fetch_sub(1, std::memory_order_relaxed); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Runs `body(live)` on the live index, or on an early listing of `folder` while
// none exists (`early` then holds it). Without early listings a missing index
// gives the progress error.
template <typename Body>
Result<GrepAnswer> with_live(Shared& s, const std::string* folder, std::shared_ptr<Early>& early, Body body) {
    for (;;) {
        {
            auto lock = s.read_live();
            if (s.live.live) return body(*s.live.live);
            if (!folder) return Error(ErrorCode::Unavailable, progress_text(listed_so_far(s)));
        }
        early = s.early_listing(*folder);
        if (early) return body(early->live);
    }
}

// The candidate result's position arithmetic: the matches kept and where a
// further grep would continue. Items before `reached` were examined in full.
content::GrepResult candidate_result(std::vector<std::pair<uint64_t, content::FileMatches>> results, uint64_t n,
                                     uint64_t reached, uint64_t searched, uint64_t limit) {
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (results.size() > limit) results.resize(limit);
    content::GrepResult out;
    out.candidates = n;
    out.searched = searched;
    uint64_t k = results.size();
    uint64_t p = 0;
    bool more = false;
    if (k >= limit) {
        // The budget may have left an item before the last kept match unexamined.
        out.finished = k == 0 || results.back().first < reached;
        if (k > 0) {
            p = std::min(results.back().first + 1, reached);
            more = true;
        }
    } else {
        out.finished = reached >= n;
        p = std::min(n, reached);
        more = reached < n;
    }
    if (more && p < n) out.next = p;
    out.files.reserve(results.size());
    for (auto& r : results) out.files.push_back(std::move(r.second));
    return out;
}

using Clock = std::chrono::steady_clock;

// The budget counts from `started`, the name search included.
Result<GrepAnswer> candidate_route(Shared& s, const query::Query& q, const content::Grep& grep,
                                   Clock::time_point started) {
    const std::string* folder = q.root && q.root->size() >= 2 ? &*q.root : nullptr;
    std::vector<std::pair<std::string, uint32_t>> paths;
    std::shared_ptr<Early> early;  // dropped without index_first
    auto listed = with_live(s, folder, early, [&](const live::Live& lv) -> Result<GrepAnswer> {
        LAST_SEARCH.store(now_ns(), std::memory_order_relaxed);
        run_on_pool([&] {
            query::Query names = q.clone();
            names.content.reset();
            paths = content::scan_paths(lv, std::move(names));
        });
        return GrepAnswer{};
    });
    if (!listed) return listed.error();

    Hold hold;
    const uint64_t n = paths.size();
    content::VerifyRun run(grep, n, q.limit);
    run.start = started;
    run.read_ahead = true;
    run.check_text = true;
    run.cursor.store(std::min<uint64_t>(n, grep.skip));
    auto path = [&](uint64_t i, std::string& out) {
        out = paths[i].first;
        return true;
    };
    (void)content::verify_lanes(kCandidateLanes, run, content::path_of(path));  // a failed lane keeps what it found
    std::vector<std::pair<uint64_t, content::FileMatches>> results;
    {
        std::lock_guard lock(run.mu);
        results = std::move(run.results);
    }
    return GrepAnswer{candidate_result(std::move(results), n, run.reached(), run.searched.load(), q.limit), false};
}

// Folders (or steps of 1024 entries) a grep's own listing always takes, whatever its budget: a small folder is
// listed whole even when the thread was kept waiting.
constexpr int kListedAlways = 16;

// Whether a grep's own listing of the indexing rules' documents has spent its
// share of the budget: a fifth, as listing a document costs a small part of
// reading it; the rest is left to sort, rank and read what it listed.
std::function<bool()> listing_spent(Clock::time_point started, std::chrono::nanoseconds budget) {
    return [until = started + budget / 5, asked = 0]() mutable {
        return ++asked > kListedAlways && Clock::now() >= until;
    };
}

// The grep with the budget that remains of its own since `started`.
content::Grep rest_of(const content::Grep& grep, Clock::time_point started) {
    content::Grep rest = grep;
    if (grep.budget)
        rest.budget =
            std::max(std::chrono::nanoseconds(0),
                     *grep.budget - std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started));
    return rest;
}

bool first_done_covers(Shared& s, std::string_view folder) {
    std::lock_guard lock(s.first_done_mutex);
    for (const std::string& f : s.first_done) {
        if (at_or_below(folder, f)) return true;
    }
    return false;
}

}  // namespace

Result<GrepAnswer> Engine::grep(const query::Query& q, const content::Grep& grep) const {
    const Clock::time_point started = Clock::now();
    WARM_UNTIL.store(0, std::memory_order_relaxed);
    Shared& s = *shared_;
    SearchedGuard searched{s};
    const std::string& home = s.home;
    const bool ready = s.content_ready.load(std::memory_order_acquire);

    // Without a folder the grep covers the engine's scope, of which the
    // content index holds only home.
    const std::string scope = s.root ? *s.root : std::string("/");
    std::optional<content::Unsearched> unsearched;
    if (!q.root && scope != home && at_or_below(home, scope)) unsearched = content::Unsearched{scope, home};
    const bool outside_home = !q.root && !at_or_below(scope, home) && !at_or_below(home, scope);

    enum class Route { Indexed, Scope, Candidate };
    Route route;
    if (outside_home) route = Route::Candidate;
    else if (!q.root) route = ready ? Route::Indexed : Route::Scope;
    else if (!content::in_scope(*q.root, home)) route = Route::Candidate;
    else if (ready || first_done_covers(s, *q.root)) route = Route::Indexed;
    else route = Route::Scope;

    if (route == Route::Indexed) {
        std::vector<std::string> dirty = s.dirty.files(q);
        std::shared_lock lock(s.content.mutex);
        if (!q.root || s.content.store.holds(*q.root)) {
            // The budget counts from the grep's start, the wait for the store included.
            content::GrepResult r = s.content.store.search_with(rest_of(grep, started), q, dirty);
            r.unsearched = std::move(unsearched);
            return GrepAnswer{std::move(r), true};
        }
        route = Route::Candidate;
    }

    if (route == Route::Scope) {
        const std::string& base = q.root ? *q.root : home;
        const std::string* folder = q.root && q.root->size() >= 2 ? &*q.root : nullptr;
        content::Docs docs;
        std::shared_ptr<Early> early;
        std::shared_ptr<const content::Listed> scan = s.scanned_docs();
        bool from_scan = false;
        bool cut = false;
        // The listing reads ignore files: from a copy of the live index, so
        // the apply loop is not kept from merging names meanwhile.
        std::optional<live::Live> copy;
        auto listed = with_live(s, folder, early, [&](const live::Live& lv) -> Result<GrepAnswer> {
            if (!early)
                copy = lv.snapshot();
            return GrepAnswer{};
        });
        if (!listed)
            return listed.error();
        {
            const live::Live& lv = copy ? *copy : early->live;
            content::Scope rules = content::Scope::over(lv, home);
            // The first synchronisation's list serves, with what changed since the index was built.
            from_scan = scan && !early;
            if (from_scan)
                docs = rules.overlay_wanted(lv, base);
            else if (!grep.budget)
                docs = rules.wanted(lv, base, true);
            else
                std::tie(docs, cut) = rules.wanted_until(lv, base, listing_spent(started, *grep.budget));
        }
        copy.reset();
        if ((from_scan && scan->holds_below(base)) || !docs.empty() || cut) {
            content::GrepResult r;
            {
                Hold hold;
                // The budget counts from the grep's start, the listing and the list's filtering included.
                if (from_scan) {
                    r = content::grep_listed(rest_of(grep, started), *scan, base, std::move(docs), q);
                } else {
                    r = content::grep_unindexed(rest_of(grep, started), std::move(docs), q);
                    // Files below the folders not yet listed were not searched.
                    if (cut)
                        r.finished = false;
                }
            }
            s.index_first(early);
            r.unsearched = std::move(unsearched);
            return GrepAnswer{std::move(r), false};
        }
        s.index_first(early);
    }
    return candidate_route(s, q, grep, started);
}

}  // namespace kestrin::engine
