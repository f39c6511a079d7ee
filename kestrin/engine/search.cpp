// Engine::search and Engine::status.
#include <mutex>
#include <shared_mutex>

#include "kestrin/engine/engine.h"
#include "kestrin/engine/pool.h"
#include "kestrin/query/live_view.h"
#include "kestrin/query/search.h"
#include "kestrin/walk.h"

namespace kestrin::engine {
namespace {

// Runs the query on the pool and turns hits into results, under the caller's read access.
std::vector<Found> search_body(const live::Live& lv, const query::Query& q) {
    LAST_SEARCH.store(now_ns(), std::memory_order_relaxed);
    query::LiveView view(lv);
    std::vector<query::Hit> hits;
    run_on_pool([&] { hits = query::Searcher(view.live()).search(q); });
    std::vector<Found> out;
    out.reserve(hits.size());
    for (query::Hit& h : hits) {
        Found f;
        f.score = h.score;
        if (h.path) {
            auto it = lv.overlay.find(*h.path);
            if (it != lv.overlay.end()) {
                f.size = it->second.size;
                f.mtime = it->second.mtime;
                f.kind = it->second.kind;
            }
            f.path = std::move(*h.path);
        } else {
            lv.index.path(h.id, f.path);
            f.kind = lv.index.flags(h.id);
            f.mtime = lv.index.mtime(h.id);
            uint32_t v = lv.index.size_code(h.id);
            f.size = (v & 0x80000000u) ? uint64_t{v & 0x7FFFFFFFu} * 2'097'152u : v;
        }
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

Result<Answer> Engine::search_answer(const query::Query& q) const {
    WARM_UNTIL.store(0, std::memory_order_relaxed);
    Shared& s = *shared_;
    SearchedGuard searched{s};
    const std::string* folder = q.root ? &*q.root : nullptr;
    if (!folder || folder->size() < 2) {
        auto lock = s.read_live();
        if (!s.live.live) return Error(ErrorCode::Unavailable, progress_text(listed_so_far(s)));
        return Answer{search_body(*s.live.live, q), false};
    }
    for (;;) {
        {
            auto lock = s.read_live();
            if (s.live.live) return Answer{search_body(*s.live.live, q), false};
        }
        std::shared_ptr<Early> early = s.early_listing(*folder);
        if (!early) continue;
        Answer a{search_body(early->live, q), early->partial};
        s.index_first(early);
        return a;
    }
}

Result<std::vector<Found>> Engine::search(const query::Query& q) const {
    auto a = search_answer(q);
    if (!a) return a.error();
    return std::move(a->found);
}

Status Engine::status() const {
    Shared& s = *shared_;
    Status st;
    {
        std::shared_lock lock(s.live.mutex);
        if (s.live.live) {
            const live::Live& lv = *s.live.live;
            st.entries = lv.index.entries();
            st.folders = lv.index.folders();
            st.overlay_entries = lv.overlay.size();
            st.hidden_entries = lv.hidden_count;
            st.event_id = lv.event_id;
            st.index_bytes = lv.index.image().size();
            st.index_ready = true;
        }
    }
    {
        // Not within the live index's lock: a diff holds the store for as
        // long as it writes, and the apply loop would wait for it too.
        std::shared_lock content(s.content.mutex);
        st.content_segments = s.content.store.segs.size();
        st.content_docs = s.content.store.live_docs();
        st.content_bytes = s.content.store.mapped_bytes();
    }
    st.pending_docs = s.pending_docs.load();
    st.whole_disk = walk::SKIP.get() == nullptr;
    st.owner = s.owner.load();
    st.listed = listed_so_far(s);
    return st;
}

}  // namespace kestrin::engine
