// Ranked search: a single common word. Unique names are visited in batches
// of descending prescore (an upper bound of their best entry's score, from
// the per-name prior record and, once the index has the table, the day of
// the name's newest entry), verified with the full scorer and expanded to
// their entries; the search stops once the worst kept hit beats the bound of
// every unvisited name.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <bit>

#include "kestrin/index.h"
#include "kestrin/query/internal/regex.h"
#include "kestrin/query/internal/scan.h"
#include "kestrin/query/internal/util.h"

namespace kestrin::query {
namespace {

constexpr size_t kBuckets = 1024;

uint32_t bucket(int64_t x) {
    return static_cast<uint32_t>(std::clamp<int64_t>(x + 256, 0, kBuckets - 1));
}

struct Cand {
    int32_t score = 0;
    uint32_t id = 0;
    int16_t name_score = 0;
    uint8_t flags = 0;
    int8_t fresh = 10;  // the most recency an entry of the name gets
};

struct Group {
    std::vector<std::pair<int32_t, uint32_t>> pairs;
    std::array<uint32_t, kBuckets> hist{};
};

struct State {
    std::vector<uint64_t> hits;  // sort keys, best first
    uint64_t floor_key = 0;
    uint64_t upper = kBuckets;
    uint64_t want = 64;
    uint64_t prior_pos = 0;
    int32_t floor = INT32_MIN;
};

enum class Outcome { Done, None, Continue };

int32_t score_of_key(uint64_t key) {
    return static_cast<int32_t>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u);
}

class Ranked {
public:
    Ranked(const StrategyInput& in, bool sampled)
        : in_(in),
          idx_(in.idx),
          tok_(*in.positive[0]),
          bits_(in.idx, tok_),
          row_(in.idx.feature_column(82 + static_cast<uint8_t>(tok_.text[0]) % 23)),
          space0_(in.idx.feature_column(38)),
          space1_(in.idx.feature_column(79)),
          pi_(in.idx.by_key()),
          newest_(in.idx.newest_days_if_built()),
          scan_{in.idx, in.q, nullptr, in.hidden},
          sampled_(sampled) {
        tlen_ = static_cast<uint32_t>(tok_.text.size());
        tfirst_ = static_cast<uint8_t>(tok_.text[0]);
        base_ = 24 * static_cast<int32_t>(tlen_) + 8;
        bool alnum = (tfirst_ >= '0' && tfirst_ <= '9') || (tfirst_ >= 'a' && tfirst_ <= 'z') ||
                     (tfirst_ >= 'A' && tfirst_ <= 'Z');
        if (!alnum && internal::is_separator(tfirst_))
            base_ -= 16;
        prepare_scan(scan_, in.positive, in.negated, in.now);
        if (newest_)
            recency_by_day();
        scan_.use_memo = false;
    }

    std::optional<std::vector<Hit>> run() {
        State st;
        if (tlen_ <= 3 && !in_.scope) {
            Group g;
            auto add = [&](uint32_t n) {
                if (!any_bit(n))
                    return;
                int32_t p = prescore(n);
                ++g.hist[bucket(p)];
                g.pairs.emplace_back(p, n);
            };
            for (uint32_t n : pi_.top_by_first[tfirst_])
                add(n);
            for (uint32_t n : pi_.short_by_first[tfirst_]) {
                uint32_t r = idx_.name_key(n);
                uint32_t len = (r >> 8) & 0xFF, stem = (r >> 16) & 0xFF;
                int32_t prior = static_cast<int8_t>(r & 0xFF);
                if ((len == tlen_ || stem == tlen_) && prior < pi_.cut)
                    add(n);
            }
            std::vector<Group> groups;
            groups.push_back(bucket_group(std::move(g)));
            if (batches(groups, 0, st) == Outcome::Done)
                return hits_of_keys(st.hits);
        }
        uint64_t words = idx_.name_blocks();
        std::vector<Group> groups;
        if (words <= 4096) {
            groups.push_back(scan_chunk(0, words));
        } else {
            size_t t = pool_threads();
            size_t n = 2 * t;
            uint64_t size = (words + n - 1) / n;
            groups = par_each(
                n, std::min(n - 1, t - 1), [] { return 0; },
                [&](int&, size_t c) { return scan_chunk(std::min(words, c * size), std::min(words, (c + 1) * size)); });
        }
        Outcome o = batches(groups, 1, st);
        if (o == Outcome::None)
            return std::nullopt;
        return hits_of_keys(st.hits);
    }

private:
    bool any_bit(uint32_t n) const { return (bits_.word(n / 64).any >> (n % 64)) & 1; }
    bool in_scope(uint32_t n) const { return !in_.scope || ((in_.scope->words[n / 64] >> (n % 64)) & 1); }

    // The most recency an entry of name n can get: that of its newest entry
    // (any, 10, before the index has the table of newest days).
    int32_t fresh(uint32_t n) const {
        if (!newest_)
            return 10;
        uint32_t d = (*newest_)[n];
        if (d < day0_)
            return 0;
        return d - day0_ < by_day_.size() ? by_day_[d - day0_] : 10;
    }

    // The recency of the days from the first that gets any (day0_) to the
    // day after now; the days before get 0, the later ones 10.
    void recency_by_day() {
        const uint64_t now = scan_.now;
        day0_ = now > 31'536'001 ? static_cast<uint32_t>((now - 31'536'001) / 86400 + 1) : 0;
        for (uint64_t d = day0_; d <= now / 86400 + 1; ++d) {
            uint64_t t = std::min<uint64_t>(d * 86400, UINT32_MAX);
            by_day_.push_back(static_cast<int8_t>(internal::recency(scan_.now, static_cast<uint32_t>(t))));
        }
    }

    // The bound of name n's entries: the prior record's bound (which takes
    // the most recency, 10) with the recency of the name's newest entry.
    int32_t prescore(uint32_t n) const { return loose(n) - 10 + fresh(n); }

    int32_t loose(uint32_t n) const {
        uint32_t r = idx_.name_key(n);
        uint32_t first = r >> 24, stem = (r >> 16) & 0xFF, len = (r >> 8) & 0xFF;
        int32_t prior = static_cast<int8_t>(r & 0xFF);
        int32_t bonus;
        if (first != tfirst_) {
            bonus = 0;
        } else if (len == tlen_) {
            bonus = 116;
        } else if (stem != tlen_) {
            bonus = 30;
        } else {
            bonus = static_cast<int32_t>(((std::min<uint32_t>(len, 79) + 1) * 86) / 256) -
                    static_cast<int32_t>((std::min<uint32_t>(tlen_, 80) * 86) / 256) + 100;
        }
        return base_ + prior + bonus;
    }

    static Group bucket_group(Group g) {
        std::array<uint32_t, kBuckets> start{};
        uint32_t acc = 0;
        for (size_t b = kBuckets; b-- > 0;) {
            start[b] = acc;
            acc += g.hist[b];
        }
        std::vector<std::pair<int32_t, uint32_t>> out(g.pairs.size());
        for (const auto& pr : g.pairs)
            out[start[bucket(pr.first)]++] = pr;
        g.pairs = std::move(out);
        return g;
    }

    Group scan_chunk(uint64_t w0, uint64_t w1) const {
        Group g;
        for (uint64_t i = w0; i < w1; ++i) {
            if (in_.scope && in_.scope->words[i] == 0)
                continue;
            uint64_t m = row_[i] & bits_.word(i).any;
            if (in_.scope)
                m &= in_.scope->words[i];
            while (m) {
                uint32_t n = static_cast<uint32_t>(64 * i + std::countr_zero(m));
                m &= m - 1;
                if (n >= idx_.names() || (idx_.name_key(n) >> 24) != tfirst_)
                    continue;
                int32_t p = prescore(n);
                ++g.hist[bucket(p)];
                g.pairs.emplace_back(p, n);
            }
        }
        return bucket_group(std::move(g));
    }

    // Whether an entry of name n (prescore p) may still score `floor` or
    // more. The prescore counts the name's best folder bias and the recency
    // of its newest entry; an entry scores at most the prescore less both,
    // plus its own folder's bias and recency. Cheaper than verifying the
    // name. The postings come best folder first: an entry whose recency
    // already rules it out is passed over without its folder, which is read
    // at every 16th such entry to end the walk at the first folder too low
    // for the floor.
    bool may_reach(uint32_t n, int32_t p, int32_t floor) const {
        if (floor == INT32_MIN)
            return true;
        if (p < floor)
            return false;
        const int64_t old = int64_t{p} - fresh(n), rest = old - idx_.best_bias(n);
        auto [p0, p1] = idx_.postings(n);
        for (uint32_t pos = p0; pos < p1; ++pos) {
            uint32_t e = idx_.posting(pos);
            int64_t rec = internal::recency(scan_.now, idx_.mtime(e));
            if (e < in_.lo || e >= in_.hi || old + rec < floor) {
                if ((pos - p0) % 16 == 15 && rest + idx_.folder_bias(idx_.parent_folder(e)) + 10 < floor)
                    return false;
                continue;
            }
            int64_t fp = idx_.folder_bias(idx_.parent_folder(e));
            if (rest + fp + 10 < floor)
                return false;
            if (rest + fp + rec >= floor)
                return true;
        }
        return false;
    }

    std::optional<Cand> verify(uint32_t n) const {
        TokenBits::Word w = bits_.word(n / 64);
        uint64_t bit = uint64_t{1} << (n % 64);
        index::NameBytes nb = idx_.uname(n);
        std::string_view name = nb.view();
        const uint8_t* padded =
            (name.size() <= 64 && nb.readable() >= 64) ? reinterpret_cast<const uint8_t*>(nb.data()) : nullptr;
        uint32_t flags = ((w.strict & bit) ? kPlainAllowed : 0) | ((w.typo & bit) ? kTypoAllowed : 0) |
                         (((space0_[n / 64] | space1_[n / 64]) & bit) ? kAfterSpaces : 0);
        Match r = token_score(name, padded, flags, tok_);
        if (!r.matched)
            return std::nullopt;
        const Query& q = in_.q;
        if (!q.exts.empty()) {
            auto e = extension_of(name);
            if (!e || !ext_listed(*e, q.exts))
                return std::nullopt;
        }
        if (!q.name_ok(name))
            return std::nullopt;
        if (q.name_re && !internal::search(q.name_re, name))
            return std::nullopt;
        if (negated_match(name))
            return std::nullopt;
        Cand c;
        c.id = n;
        c.name_score = static_cast<int16_t>(std::clamp(r.score, -32768, 32767));
        c.flags = 1;
        if (!name.empty() && name[0] == '.')
            c.flags |= 2;
        if (internal::ends_with_app(name))
            c.flags |= 4;
        c.fresh = static_cast<int8_t>(fresh(n));
        c.score = entry_bound(c) + idx_.best_bias(n);
        return c;
    }

    // The most an entry of a verified name scores, its folder's bias aside.
    static int32_t entry_bound(const Cand& c) {
        return ((c.flags & 4) ? 25 : 0) + c.fresh - ((c.flags & 2) ? 8 : 0) + c.name_score;
    }

    bool negated_match(std::string_view name) const {
        for (const Token* t : in_.negated) {
            bool hit = t->kind != kFuzzy ? token_score(name, nullptr, kAllFlags, *t).matched
                                         : (!name.empty() && in_order(name, t->text));
            if (hit)
                return true;
        }
        return false;
    }

    // Whether folder f or a folder above it (the root aside) bears a negated word.
    bool excluded(uint32_t f, absl::flat_hash_map<uint32_t, bool>& memo) const {
        std::vector<uint32_t> chain;
        bool above = false;
        uint32_t cur = f;
        while (cur != 0) {
            if (auto it = memo.find(cur); it != memo.end()) {
                above = it->second;
                break;
            }
            chain.push_back(cur);
            cur = idx_.folder_parent(cur);
        }
        for (size_t i = chain.size(); i-- > 0;) {
            uint32_t folder = chain[i];
            if (!above)
                above = negated_match(idx_.uname(idx_.name_id(idx_.folder_entry(folder))).view());
            memo.emplace(folder, above);
        }
        return above;
    }

    // The best entry keys of the verified names, above floor_key.
    std::vector<uint64_t> expand(const std::vector<Cand>& cands, uint64_t floor_key) const {
        uint64_t work = 0;
        for (const Cand& c : cands) {
            auto [p0, p1] = idx_.postings(c.id);
            work += std::min<uint64_t>(in_.k, p1 - p0);
        }
        std::vector<Hit> hits = top_k(
            cands.size(), work, in_.k, in_.fanout_min,
            [&](size_t from, size_t to, TopK& top) {
                absl::flat_hash_map<uint32_t, bool> memo;
                std::string path;
                std::optional<std::string_view> base;
                if (in_.q.root)
                    base = std::string_view(*in_.q.root);
                for (size_t i = from; i < to; ++i) {
                    const Cand& c = cands[i];
                    int32_t nb = entry_bound(c);
                    auto [p0, p1] = idx_.postings(c.id);
                    for (uint32_t pos = p0; pos < p1; ++pos) {
                        uint32_t e = idx_.posting(pos);
                        if (e < in_.lo || e >= in_.hi)
                            continue;
                        uint32_t f = idx_.parent_folder(e);
                        int32_t fp = idx_.folder_bias(f);
                        if (bound_key(nb + fp) <= top.floor)
                            break;
                        if (!in_.negated.empty() && f != 0 && excluded(f, memo))
                            continue;
                        if (in_.hidden && e / 64 < in_.hidden->size() && (((*in_.hidden)[e / 64] >> (e % 64)) & 1))
                            continue;
                        uint8_t fl = idx_.flags(e);
                        uint8_t kind = fl & 3;
                        int32_t score = c.name_score;
                        if (c.flags & 2)
                            score -= 8;
                        if (fl & walk::kHidden)
                            score -= 8;
                        if ((c.flags & 4) && (kind == 1 || kind == 2))
                            score += 25;
                        score += internal::recency(scan_.now, idx_.mtime(e)) + fp;
                        uint64_t key = entry_key(score, e, kind == 0);
                        if (key <= top.floor)
                            continue;
                        if (!scan_.path_globs.empty()) {
                            idx_.path(e, path);
                            bool ok = true;
                            for (const Glob* g : scan_.path_globs)
                                ok = ok && g->matches_path(path, base);
                            if (!ok)
                                continue;
                        }
                        top.push(key);
                    }
                }
            },
            floor_key);
        std::vector<uint64_t> keys;
        keys.reserve(hits.size());
        for (const Hit& h : hits)
            keys.push_back(entry_key(h.score, h.id, (idx_.flags(h.id) & 3) == 0));
        return keys;
    }

    void merge_hits(State& st, const std::vector<uint64_t>& fresh) const {
        st.hits.insert(st.hits.end(), fresh.begin(), fresh.end());
        std::sort(st.hits.begin(), st.hits.end(), std::greater<>());
        if (st.hits.size() > in_.k)
            st.hits.resize(in_.k);
        if (in_.k >= 1 && st.hits.size() >= in_.k) {
            st.floor_key = st.hits[in_.k - 1];
            st.floor = score_of_key(st.floor_key);
        } else {
            st.floor_key = 0;
            st.floor = INT32_MIN;
        }
    }

    Outcome batches(std::vector<Group>& groups, int phase, State& st) const {
        const int32_t cut = pi_.cut;
        std::array<uint64_t, kBuckets> h{};
        for (const Group& g : groups) {
            for (size_t b = 0; b < kBuckets; ++b)
                h[b] += g.hist[b];
        }
        for (int32_t v = cut; v <= 127; ++v) {
            size_t i = static_cast<size_t>(v - cut);
            if (i < pi_.counts.size())
                h[bucket(base_ + v)] += pi_.counts[i];
        }
        std::vector<size_t> pos(groups.size(), 0);
        for (size_t g = 0; g < groups.size(); ++g) {
            const auto& pairs = groups[g].pairs;
            while (pos[g] < pairs.size() && bucket(pairs[pos[g]].first) >= st.upper)
                ++pos[g];
        }
        uint64_t lowest = phase == 1 ? 0 : bucket(int64_t{base_} + cut + 30);
        bool ran_out = st.want > 4096;
        while (!ran_out) {
            uint64_t lo;
            if (st.floor == INT32_MIN) {
                if (st.upper <= lowest)
                    break;
                lo = lowest;
            } else {
                if (st.upper == 0 || int64_t{st.floor} > static_cast<int64_t>(st.upper) - 257 || st.upper <= lowest)
                    break;
                lo = std::max<uint64_t>(lowest, bucket(st.floor));
            }
            uint64_t a = st.upper, sum = 0;
            do {
                --a;
                sum += h[a];
            } while (!(a <= lo || sum >= st.want));
            bool small = sum < 513;
            std::vector<size_t> end(groups.size());
            for (size_t g = 0; g < groups.size(); ++g) {
                const auto& pairs = groups[g].pairs;
                size_t x = pos[g];
                while (x < pairs.size() && bucket(pairs[x].first) >= a)
                    ++x;
                end[g] = x;
            }
            uint64_t kcount = 0;
            while (st.prior_pos + kcount < pi_.top.size() &&
                   bucket(int64_t{base_} + pi_.top[st.prior_pos + kcount].first) >= a)
                ++kcount;
            int32_t floor = st.floor;
            auto verify_group = [&](size_t g) {
                std::vector<Cand> out;
                const auto& pairs = groups[g].pairs;
                for (size_t x = pos[g]; x < end[g]; ++x) {
                    if (!may_reach(pairs[x].second, pairs[x].first, floor))
                        continue;
                    auto c = verify(pairs[x].second);
                    if (c && c->score >= floor)
                        out.push_back(*c);
                }
                return out;
            };
            std::vector<Cand> cands;
            if (small || groups.size() < 2) {
                for (size_t g = 0; g < groups.size(); ++g) {
                    auto part = verify_group(g);
                    cands.insert(cands.end(), part.begin(), part.end());
                }
            } else {
                size_t t = pool_threads();
                auto parts = par_each(
                    groups.size(), std::min(groups.size() - 1, t - 1), [] { return 0; },
                    [&](int&, size_t g) { return verify_group(g); });
                for (auto& part : parts)
                    cands.insert(cands.end(), part.begin(), part.end());
            }
            for (size_t g = 0; g < groups.size(); ++g)
                pos[g] = end[g];
            for (uint64_t x = st.prior_pos; x < st.prior_pos + kcount; ++x) {
                uint32_t n = pi_.top[x].second;
                if ((idx_.name_key(n) >> 24) == tfirst_ || !in_scope(n) || !any_bit(n) ||
                    !may_reach(n, prescore(n), floor))
                    continue;
                auto c = verify(n);
                if (c && c->score >= floor)
                    cands.push_back(*c);
            }
            st.prior_pos += kcount;
            merge_hits(st, expand(cands, st.floor_key));
            uint64_t w = st.want;
            st.upper = a;
            st.want = 4 * w;
            bool give_up = (sampled_ && (st.floor == INT32_MIN ||
                                         (st.upper != 0 && int64_t{st.floor} <= static_cast<int64_t>(st.upper) - 257) ||
                                         st.floor < base_ + cut)) ||
                           (w > 64 && st.hits.size() < in_.k / 4);
            if (give_up) {
                if (phase == 1)
                    return Outcome::None;
                break;
            }
            if (w >= 1025)
                break;
        }
        if (st.floor == INT32_MIN)
            return phase == 1 ? Outcome::None : Outcome::Continue;
        bool complete = (st.upper == 0 || int64_t{st.floor} > static_cast<int64_t>(st.upper) - 257) &&
                        st.floor >= base_ + cut && (phase == 1 || st.floor >= base_ + cut + 30);
        if (complete)
            return Outcome::Done;
        if (phase == 0)
            return Outcome::Continue;
        final_pass(st, groups, pos);
        return Outcome::Done;
    }

    // Every unvisited name whose prescore still reaches the floor, visited
    // best prescore first in growing batches: each batch is verified and
    // expanded, which raises the floor, and the names whose prescore falls
    // below it are never verified (a short word matches a large share of the
    // names, of which only the shown results are needed).
    void final_pass(State& st, const std::vector<Group>& groups, const std::vector<size_t>& pos) const {
        std::vector<std::pair<int32_t, uint32_t>> names = int64_t{st.floor} >= int64_t{base_} + pi_.cut
                                                              ? unvisited_listed(st, groups, pos)
                                                              : unvisited_scanned(st);
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        size_t t = pool_threads();
        // Each batch is a round on the pool: they start large and grow fast.
        size_t at = 0, batch = std::max<size_t>(1024, 16 * static_cast<size_t>(std::min<uint64_t>(in_.k, 1u << 20)));
        while (at < names.size() && names[at].first >= st.floor) {
            size_t to = std::min(names.size(), at + batch);
            int32_t floor = st.floor;
            auto verify_part = [&](int&, size_t c) {
                std::vector<Cand> out;
                for (size_t x = at + 256 * c; x < std::min(to, at + 256 * c + 256); ++x) {
                    if (!may_reach(names[x].second, names[x].first, floor))
                        continue;
                    auto cand = verify(names[x].second);
                    if (cand && cand->score >= floor)
                        out.push_back(*cand);
                }
                return out;
            };
            size_t chunks = (to - at + 255) / 256;
            auto found = par_each(
                chunks, std::min(chunks - 1, t - 1), [] { return 0; }, verify_part);
            std::vector<Cand> cands;
            for (auto& part : found)
                cands.insert(cands.end(), part.begin(), part.end());
            std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) {
                return a.score != b.score ? a.score > b.score : a.id < b.id;
            });
            // Best bound first, in growing batches: each raises the floor, and
            // the names whose bound falls below it are never expanded.
            size_t done = 0, part = std::max<size_t>(256, 4 * static_cast<size_t>(std::min<uint64_t>(in_.k, 1u << 20)));
            while (done < cands.size() && cands[done].score >= st.floor) {
                size_t end = std::min(cands.size(), done + part);
                std::vector<Cand> slice(cands.begin() + static_cast<ptrdiff_t>(done),
                                        cands.begin() + static_cast<ptrdiff_t>(end));
                merge_hits(st, expand(slice, st.floor_key));
                done = end;
                part *= 2;
            }
            at = to;
            batch *= 4;
        }
    }

    // The final pass's names when the floor reaches every unlisted prior's
    // bound: a name of another first byte then reaches it only with a prior
    // in the prior list, and the groups hold every name of the word's first
    // byte, best bucket first. Only the names left unvisited are read.
    std::vector<std::pair<int32_t, uint32_t>> unvisited_listed(const State& st, const std::vector<Group>& groups,
                                                               const std::vector<size_t>& pos) const {
        std::vector<std::pair<int32_t, uint32_t>> names;
        const uint32_t lowest = bucket(st.floor);
        for (size_t g = 0; g < groups.size(); ++g) {
            const auto& pairs = groups[g].pairs;
            for (size_t x = pos[g]; x < pairs.size() && bucket(pairs[x].first) >= lowest; ++x) {
                if (pairs[x].first >= st.floor)
                    names.push_back(pairs[x]);
            }
        }
        for (uint64_t x = st.prior_pos; x < pi_.top.size() && base_ + pi_.top[x].first >= st.floor; ++x) {
            uint32_t n = pi_.top[x].second;
            if (n >= idx_.names() || (idx_.name_key(n) >> 24) == tfirst_ || !in_scope(n) || !any_bit(n))
                continue;
            if (int32_t p = prescore(n); p >= st.floor)
                names.emplace_back(p, n);
        }
        return names;
    }

    // The final pass's names by a scan of every name bearing the word.
    std::vector<std::pair<int32_t, uint32_t>> unvisited_scanned(const State& st) const {
        uint64_t words = idx_.name_blocks();
        size_t jobs = static_cast<size_t>((words + 63) / 64);
        const int32_t start_floor = st.floor;
        auto job = [&](int&, size_t j) {
            std::vector<std::pair<int32_t, uint32_t>> out;
            for (uint64_t i = 64 * j; i < std::min<uint64_t>(words, 64 * j + 64); ++i) {
                if (in_.scope && in_.scope->words[i] == 0)
                    continue;
                uint64_t m = bits_.word(i).any;
                if (in_.scope)
                    m &= in_.scope->words[i];
                while (m) {
                    uint32_t n = static_cast<uint32_t>(64 * i + std::countr_zero(m));
                    m &= m - 1;
                    if (n >= idx_.names())
                        continue;
                    int32_t p = prescore(n);
                    if (p < start_floor)
                        continue;
                    // Visited: a name of the word's first byte in a group at
                    // or above `upper`, a listed prior by its loose bound.
                    uint32_t r = idx_.name_key(n);
                    int32_t prior = static_cast<int8_t>(r & 0xFF);
                    if ((r >> 24) == tfirst_ ? bucket(p) >= st.upper
                                             : prior >= pi_.cut && bucket(int64_t{base_} + prior) >= st.upper)
                        continue;
                    out.emplace_back(p, n);
                }
            }
            return out;
        };
        size_t t = pool_threads();
        auto parts = par_each(
            jobs, jobs == 0 ? 0 : std::min(jobs - 1, t - 1), [] { return 0; }, job);
        std::vector<std::pair<int32_t, uint32_t>> names;
        for (auto& part : parts)
            names.insert(names.end(), part.begin(), part.end());
        return names;
    }

    const StrategyInput& in_;
    const index::Index& idx_;
    const Token& tok_;
    TokenBits bits_;
    std::span<const uint64_t> row_, space0_, space1_;
    const index::ByKey& pi_;
    const std::vector<uint16_t>* newest_;  // null until the index has built it
    uint32_t day0_ = 0;
    std::vector<int8_t> by_day_;
    Scan scan_;
    bool sampled_;
    uint32_t tlen_ = 0;
    uint8_t tfirst_ = 0;
    int32_t base_ = 0;
};

}  // namespace

std::optional<std::vector<Hit>> ranked(const StrategyInput& in, bool sampled) {
    if (in.positive.size() != 1 || in.positive[0]->kind != kFuzzy || in.positive[0]->text.empty() || in.k == 0)
        return std::nullopt;
    return Ranked(in, sampled).run();
}

}  // namespace kestrin::query
