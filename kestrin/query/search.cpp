// Search entry: Unicode forms, typo retry, overlay matching, merge and order.
#include "kestrin/query/search.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>

#include "kestrin/index.h"
#include "kestrin/query/internal/match.h"
#include "kestrin/query/internal/names.h"
#include "kestrin/query/internal/util.h"

namespace kestrin::query {
namespace {

constexpr size_t kOverlayRun = 256;
constexpr size_t kRetryReads = 8;

using internal::is_separator;

bool word_start(std::string_view c, size_t p) {
    if (p == 0)
        return true;
    uint8_t prev = static_cast<uint8_t>(c[p - 1]), cur = static_cast<uint8_t>(c[p]);
    auto lower = [](uint8_t b) { return b >= 'a' && b <= 'z'; };
    auto upper = [](uint8_t b) { return b >= 'A' && b <= 'Z'; };
    auto digit = [](uint8_t b) { return b >= '0' && b <= '9'; };
    if (is_separator(prev) && !is_separator(cur))
        return true;
    if (lower(prev) && (upper(cur) || digit(cur)))
        return true;
    return upper(prev) && digit(cur);
}

bool word_runs(std::string_view c, std::string_view t) {
    size_t p = 0, r = 0, w = 0;
    for (size_t j = 0; j < t.size(); ++j) {
        uint8_t b = static_cast<uint8_t>(t[j]);
        bool last = j + 1 == t.size();
        if (r > 0 && p < c.size() && internal::fold(static_cast<uint8_t>(c[p])) == b) {
            ++r;
            if (last)
                return r >= 2 && w >= 2;
            ++p;
            continue;
        }
        if (r > 0 && p >= c.size())
            return false;
        size_t q = p;
        while (q < c.size() && !(word_start(c, q) && internal::fold(static_cast<uint8_t>(c[q])) == b))
            ++q;
        if (q >= c.size())
            return false;
        if (r == 1 || last)
            return false;
        p = q + 1;
        ++w;
        r = 1;
    }
    return false;
}

bool found_in_component(const Token& t, std::string_view c) {
    const std::string& text = t.text;
    Match f = fuzzy_score_capped(c, nullptr, text, 116);
    int64_t len = static_cast<int64_t>(c.size());
    if (f.matched && f.score + std::min<int64_t>(len, 80) / 3 >= 23 * static_cast<int64_t>(text.size()) + 7)
        return true;
    size_t s0 = (c.size() >= 2 && c[0] == '.') ? 1 : 0;
    if (typo_at(c, nullptr, s0, text).matched)
        return true;
    for (size_t k = 0; k < c.size(); ++k) {
        if (c[k] == ' ' && typo_at(c, nullptr, k + 1, text).matched)
            return true;
    }
    if (text.find_first_of(" -._") == std::string::npos && word_runs(c, text))
        return true;
    if (text.size() <= c.size()) {
        for (size_t p = 0; p + text.size() <= c.size(); ++p) {
            if (p != 0) {
                char prev = c[p - 1];
                if (prev != ' ' && prev != '-' && prev != '.' && prev != '_')
                    continue;
            }
            bool eq = true;
            for (size_t i = 0; i < text.size() && eq; ++i) {
                eq = internal::fold(static_cast<uint8_t>(c[p + i])) == static_cast<uint8_t>(text[i]);
            }
            if (eq)
                return true;
        }
    }
    return false;
}

struct Keyed {
    uint64_t key;
    size_t pos;
};

// Orders hits by key (descending), equal keys by their position.
void order_hits(const Searcher& s, std::vector<Hit>& hits) {
    std::vector<Keyed> keyed;
    keyed.reserve(hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        keyed.push_back({s.sort_key(hits[i]), i});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    std::vector<Hit> out;
    out.reserve(hits.size());
    for (const Keyed& k : keyed)
        out.push_back(std::move(hits[k.pos]));
    hits = std::move(out);
}

// Drops later copies of the same (id, path).
void dedupe(std::vector<Hit>& hits) {
    std::vector<Hit> out;
    absl::flat_hash_map<uint32_t, bool> ids;
    absl::flat_hash_map<std::string, bool> paths;
    for (Hit& h : hits) {
        bool fresh = h.path ? paths.emplace(*h.path, true).second : ids.emplace(h.id, true).second;
        if (fresh)
            out.push_back(std::move(h));
    }
    hits = std::move(out);
}

}  // namespace

void Searcher::merge_into(std::vector<Hit>& hits, std::vector<Hit> more, uint64_t limit) const {
    for (Hit& h : more)
        hits.push_back(std::move(h));
    order_hits(*this, hits);
    dedupe(hits);
    if (hits.size() > limit)
        hits.resize(limit);
}

bool found_well(const Token& t, std::string_view path) {
    std::vector<std::string_view> comps = internal::components(path);
    for (size_t i = comps.size(); i-- > 0;) {
        if (found_in_component(t, comps[i]))
            return true;
    }
    return false;
}

uint32_t Searcher::now() const {
    return opt_.now ? *opt_.now : wall_now();
}

uint64_t Searcher::sort_key(const Hit& h) const {
    uint64_t high = static_cast<uint64_t>(static_cast<uint32_t>(h.score) ^ 0x80000000u) << 32;
    bool file = false;
    uint64_t low = 0;
    if (h.path) {
        std::optional<OEnt> rec = live_.overlay ? live_.overlay->find(*h.path) : std::nullopt;
        file = rec && (rec->kind & 3) == 0;
    } else {
        file = (live_.index->flags(h.id) & 3) == 0;
        if (h.id < 0x7FFFFFFF)
            low = 0x7FFFFFFFu - h.id;
    }
    return high | (file ? 0x80000000u : 0u) | low;
}

std::vector<Hit> Searcher::search(const Query& query) const {
    if (!query.alt_tokens)
        return search_form(query);
    Query second = query.clone();
    second.tokens = *query.alt_tokens;
    second.alt_tokens.reset();
    std::vector<Hit> hits = search_form(query);
    merge_into(hits, search_once(second), query.limit);
    return hits;
}

std::vector<Hit> Searcher::search_form(const Query& query) const {
    std::vector<Hit> hits = search_once(query);
    bool possible = false;
    std::vector<const Token*> wanted;
    for (const Token& t : query.tokens) {
        if (t.negated || t.typos == 0)
            continue;
        wanted.push_back(&t);
        possible = possible || !t.deep;
    }
    if (!possible)
        return hits;
    std::vector<bool> found(wanted.size(), false);
    size_t left = wanted.size();
    std::string path;
    for (size_t i = 0; i < hits.size() && i < kRetryReads && left > 0; ++i) {
        if (hits[i].path) {
            path = *hits[i].path;
        } else {
            live_.index->path(hits[i].id, path);
        }
        for (size_t j = 0; j < wanted.size(); ++j) {
            if (!found[j] && found_well(*wanted[j], path)) {
                found[j] = true;
                --left;
            }
        }
    }
    if (left == 0)
        return hits;
    Query retry = query.clone();
    for (Token& t : retry.tokens) {
        if (!t.negated && t.typos > 0)
            t.set_typos(true);
    }
    // The retry adds to the first pass rather than replacing it.
    merge_into(hits, search_once(retry), query.limit);
    return hits;
}

std::vector<Hit> Searcher::search_once(const Query& query) const {
    std::vector<Hit> base = search_base(query);
    uint32_t t_now = now();
    std::vector<Hit> over;
    if (live_.overlay) {
        const OverlaySource& o = *live_.overlay;
        std::vector<const Token*> positive;
        for (const Token& t : query.tokens) {
            if (!t.negated)
                positive.push_back(&t);
        }
        size_t count = o.slot_count();
        std::vector<uint32_t> cands;
        for (size_t i = 0; i < count; ++i) {
            uint64_t m = o.mask(i);
            if (m == 0)
                continue;
            bool pass = positive.empty();
            for (const Token* t : positive) {
                if (pass)
                    break;
                uint64_t missing = t->mask & ~m;
                if (missing == 0) {
                    pass = true;
                } else if (t->typos > 0) {
                    uint32_t allowed = t->deep ? t->typos : 1;
                    uint64_t spare = (t->deep && t->typos >= 2)
                                         ? t->mask
                                         : t->mask & ~(uint64_t{1} << char_class(static_cast<uint8_t>(t->text[0])));
                    pass = ((missing & ~spare) == 0 && static_cast<uint32_t>(std::popcount(missing)) <= allowed &&
                            (t->heads & m) != 0) ||
                           (t->deep && (t->rest_mask & ~m) == 0);
                }
            }
            if (pass)
                cands.push_back(static_cast<uint32_t>(i));
        }
        if (cands.size() > kOverlayRun) {
            size_t runs = (cands.size() + kOverlayRun - 1) / kOverlayRun;
            size_t t = pool_threads();
            auto parts = par_each(
                runs, std::min(runs - 1, t - 1), [] { return 0; },
                [&](int&, size_t r) {
                    return search_overlay(query, t_now, cands, r * kOverlayRun,
                                          std::min(cands.size(), (r + 1) * kOverlayRun));
                });
            for (auto& p : parts) {
                for (Hit& h : p)
                    over.push_back(std::move(h));
            }
        } else {
            over = search_overlay(query, t_now, cands, 0, cands.size());
        }
        // Cut by the full sort key (files first), paths ascending on ties.
        std::vector<std::pair<uint64_t, size_t>> keyed;
        for (size_t i = 0; i < over.size(); ++i)
            keyed.emplace_back(sort_key(over[i]), i);
        std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first > b.first;
            return *over[a.second].path < *over[b.second].path;
        });
        std::vector<Hit> sorted;
        for (size_t i = 0; i < keyed.size() && i < query.limit; ++i)
            sorted.push_back(std::move(over[keyed[i].second]));
        over = std::move(sorted);
    }
    for (Hit& h : over)
        base.push_back(std::move(h));
    order_hits(*this, base);
    if (base.size() > query.limit)
        base.resize(query.limit);
    return base;
}

std::vector<Hit> Searcher::search_overlay(const Query& query, uint32_t t_now, const std::vector<uint32_t>& cands,
                                          size_t from, size_t to) const {
    std::vector<Hit> hits;
    const OverlaySource& o = *live_.overlay;
    internal::PathQuery pq(query);
    absl::flat_hash_map<std::string, DirMatch> memo;
    DirMatch scratch;
    for (size_t c = from; c < to; ++c) {
        std::string_view path = o.path(cands[c]);
        OEnt rec = o.record(cands[c]);
        std::string_view name = internal::base_name(path);
        if (!internal::path_record_ok(query, path, name, rec.kind, rec.size, rec.mtime))
            continue;
        int32_t s = 0;
        if (query.tokens.empty()) {
            if (!internal::path_filters_ok(query, path, name))
                continue;
        } else {
            size_t slash = path.rfind('/');
            std::string folder(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
            auto it = memo.find(folder);
            if (it == memo.end())
                it = memo.emplace(folder, query.dir_match(folder)).first;
            auto r = internal::score_tokens(query, pq, path, name, &it->second, &scratch);
            if (!r)
                continue;
            s = *r;
        }
        int32_t adj = 0;
        if (name[0] == '.')
            adj -= 8;
        if (rec.kind & 4)
            adj -= 8;
        if (internal::ends_with_app(name) && ((rec.kind & 3) == 1 || (rec.kind & 3) == 2))
            adj += 25;
        Hit h;
        h.path = std::string(path);
        h.score = s + rec.prior + internal::recency(t_now, rec.mtime) + adj;
        h.id = kOverlayId;
        hits.push_back(std::move(h));
    }
    return hits;
}

}  // namespace kestrin::query
