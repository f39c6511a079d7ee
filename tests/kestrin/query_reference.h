#pragma once
// Brute-force reference for name search (tests only): scores every entry of
// the index and every overlay slot straight from the formulas, with no name
// table, prefilter, cache, top-k or fan-out.

#include <algorithm>
#include <string>
#include <vector>

#include "kestrin/index.h"
#include "kestrin/query/query.h"
#include "kestrin/query/search.h"

namespace kestrin::query::reference {

inline int32_t recency(uint32_t now, uint32_t mtime) {
    uint32_t age = mtime > now ? 0 : now - mtime;
    return age <= 86400 ? 10 : age <= 604800 ? 7 : age <= 2592000 ? 4 : age <= 31536000 ? 1 : 0;
}

inline uint64_t key_of(const Searcher& s, const Hit& h) {
    return s.sort_key(h);
}

inline bool ends_app(std::string_view n) {
    return n.size() >= 4 && n.substr(n.size() - 4) == ".app";
}

// One pass over index and overlay.
inline std::vector<Hit> once(const Searcher& s, const Query& q, uint32_t now) {
    const index::Index& idx = *s.live().index;
    std::vector<const Token*> pos, neg;
    for (const Token& t : q.tokens)
        (t.negated ? neg : pos).push_back(&t);
    std::string joined = q.joined();
    std::vector<std::pair<uint64_t, Hit>> base;
    uint64_t lo = 1, hi = idx.entries();
    bool scoped = true;
    if (q.root) {
        auto e = idx.lookup(*q.root);
        auto f = e ? idx.folder_of(*e) : std::nullopt;
        if (f) {
            lo = idx.subtree(*f).first;
            hi = idx.subtree(*f).second;
        } else {
            scoped = false;
        }
    }
    auto record = [&](std::string_view name) { return name_hit(name, q, pos, neg, joined); };
    bool use_memo = !neg.empty() || pos.size() > 1;
    uint32_t parts = static_cast<uint32_t>(pos.size());
    uint32_t slash = 0;
    for (uint32_t i = 0; i < parts; ++i)
        slash |= pos[i]->linked ? 1u << i : 0;
    uint32_t last_bit = slash ? 1u << (31 - std::countl_zero(slash)) : 0;
    std::optional<std::string_view> base_dir;
    if (q.root)
        base_dir = *q.root;
    const auto* hidden = s.live().hidden;
    for (uint64_t e64 = lo; scoped && e64 < hi; ++e64) {
        uint32_t e = static_cast<uint32_t>(e64);
        if (hidden && e / 64 < hidden->size() && ((*hidden)[e / 64] >> (e % 64) & 1))
            continue;
        std::string name(idx.entry_name(e).view());
        auto r = record(name);
        if (!r || !(r->flags & kNamePassed))
            continue;
        uint8_t kind = idx.flags(e) & 3;
        if (q.kind && kind != *q.kind && !(kind == 2 && *q.kind == 1 && q.apps))
            continue;
        uint64_t size = idx.size(e);
        if (size < q.size.lo || size > q.size.hi)
            continue;
        uint32_t mtime = idx.mtime(e);
        if (mtime < q.mtime.from || mtime > q.mtime.to)
            continue;
        int32_t score = r->total;
        uint32_t f = idx.parent_folder(e);
        if (use_memo) {
            bool excluded = false;
            uint32_t seen = 0, own = 0;
            int16_t best[4] = {0, 0, 0, 0};
            for (uint32_t g = f; g != 0; g = idx.folder_parent(g)) {
                auto fr = record(idx.entry_name(idx.folder_entry(g)).view());
                if (!fr)
                    continue;
                if (fr->flags & kNameNegated) {
                    excluded = true;
                    break;
                }
                seen |= fr->matched;
                if (g == f)
                    own = fr->matched;
                for (unsigned i = 0; i < 4; ++i)
                    best[i] = std::max(best[i], fr->score(i));
            }
            if (excluded)
                continue;
            uint32_t all = (1u << parts) - 1;
            if (((seen | r->matched) & all) != all)
                continue;
            for (uint32_t i = 0; i < parts; ++i) {
                if (!(r->matched & (1u << i)))
                    score += i < 4 ? 3 * best[i] / 4 : 6;
            }
            if (slash) {
                if (!(r->matched & last_bit))
                    score -= 40;
                if (((own << 1) & r->matched & 0xFE & slash) != 0)
                    score += 30;
            }
        }
        if (r->flags & kNameDot)
            score -= 8;
        if (idx.flags(e) & 4)
            score -= 8;
        if (ends_app(name) && (kind == 1 || kind == 2))
            score += 25;
        score += recency(now, mtime) + idx.folder_bias(f);
        std::string path = idx.path(e);
        Query path_only;
        path_only.globs = q.globs;
        path_only.path_re = q.path_re;
        path_only.root = q.root;
        if (!q.globs.empty() || q.path_re) {
            if (!path_only.match_path(path, 0, 0, 0).first)
                continue;
        }
        Hit h;
        h.score = score;
        h.id = e;
        base.emplace_back(key_of(s, h), h);
    }
    std::vector<std::pair<uint64_t, Hit>> over;
    if (const OverlaySource* o = s.live().overlay) {
        for (size_t i = 0; i < o->slot_count(); ++i) {
            if (o->mask(i) == 0)
                continue;
            std::string path(o->path(i));
            OEnt rec = o->record(i);
            auto [ok, sc] = q.match_path(path, rec.kind, rec.size, rec.mtime);
            if (!ok)
                continue;
            std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
            int32_t adj = (name[0] == '.' ? -8 : 0) + ((rec.kind & 4) ? -8 : 0);
            if (ends_app(name) && ((rec.kind & 3) == 1 || (rec.kind & 3) == 2))
                adj += 25;
            Hit h;
            h.path = path;
            h.score = sc + rec.prior + recency(now, rec.mtime) + adj;
            over.emplace_back(key_of(s, h), h);
        }
    }
    auto by_key = [](const auto& a, const auto& b) { return a.first > b.first; };
    std::sort(base.begin(), base.end(), by_key);
    std::sort(over.begin(), over.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : *a.second.path < *b.second.path;
    });
    if (over.size() > q.limit)
        over.resize(q.limit);
    if (base.size() > q.limit)
        base.resize(q.limit);
    for (auto& x : over)
        base.push_back(std::move(x));
    std::stable_sort(base.begin(), base.end(), by_key);
    std::vector<Hit> out;
    for (size_t i = 0; i < base.size() && i < q.limit; ++i)
        out.push_back(base[i].second);
    return out;
}

inline void order_and_cut(const Searcher& s, std::vector<Hit>& hits, uint64_t limit) {
    std::vector<std::pair<uint64_t, size_t>> keyed;
    for (size_t i = 0; i < hits.size(); ++i)
        keyed.emplace_back(key_of(s, hits[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Hit> out;
    for (const auto& [k, i] : keyed) {
        const Hit& h = hits[i];
        bool dup = std::any_of(out.begin(), out.end(), [&](const Hit& o) { return o.id == h.id && o.path == h.path; });
        if (!dup)
            out.push_back(h);
    }
    if (out.size() > limit)
        out.resize(limit);
    hits = std::move(out);
}

// One form with the typo retry (merged with the first pass).
inline std::vector<Hit> form(const Searcher& s, const Query& q, uint32_t now) {
    std::vector<Hit> hits = once(s, q, now);
    std::vector<const Token*> wanted;
    bool possible = false;
    for (const Token& t : q.tokens) {
        if (!t.negated && t.typos > 0) {
            wanted.push_back(&t);
            possible = possible || !t.deep;
        }
    }
    if (!possible)
        return hits;
    bool all = true;
    for (const Token* t : wanted) {
        bool found = false;
        for (size_t i = 0; i < hits.size() && i < 8 && !found; ++i) {
            std::string path = hits[i].path ? *hits[i].path : s.live().index->path(hits[i].id);
            found = found_well(*t, path);
        }
        all = all && found;
    }
    if (all)
        return hits;
    Query retry = q.clone();
    for (Token& t : retry.tokens) {
        if (!t.negated && t.typos > 0)
            t.set_typos(true);
    }
    for (Hit& h : once(s, retry, now))
        hits.push_back(std::move(h));
    order_and_cut(s, hits, q.limit);
    return hits;
}

inline std::vector<Hit> search(const Searcher& s, const Query& q, uint32_t now) {
    if (!q.alt_tokens)
        return form(s, q, now);
    Query second = q.clone();
    second.tokens = *q.alt_tokens;
    second.alt_tokens.reset();
    std::vector<Hit> hits = form(s, q, now);
    for (Hit& h : once(s, second, now))
        hits.push_back(std::move(h));
    order_and_cut(s, hits, q.limit);
    return hits;
}

}  // namespace kestrin::query::reference
