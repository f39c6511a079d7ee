// Spread search: two or more plain words, each matching the entry's name or a
// folder above it. Per word, the names that start with it and the folders
// bearing the best of them are listed best first; waves of growing size scan
// what the lists point to until the worst kept hit beats an upper bound on
// every entry not scanned, or the work bound is reached (then it declines).
#include <algorithm>
#include <bit>

#include "kestrin/index.h"
#include "kestrin/query/internal/scan.h"
#include "kestrin/query/internal/util.h"

namespace kestrin::query {
namespace {

constexpr size_t kWordHits = 4096;
constexpr uint64_t kDirEntries = 4096;
constexpr uint64_t kBigFolder = 65536;
constexpr uint64_t kTotal = 49152;
constexpr uint32_t kNameItem = 0xFFFFFFFF;

struct DirCand {
    int32_t score = 0;
    uint32_t folder = 0;
    uint32_t size = 0;
    uint32_t start = 0;
};

struct Word {
    std::vector<std::pair<int32_t, uint32_t>> hits;
    std::vector<DirCand> dirs;
    Ranges ranges;
    size_t hit_pos = 0, dir_pos = 0;
    int32_t hit_ceiling = 0, dir_ceiling = 0;
    int32_t weight = 0;
    int32_t part_ceiling = 0;
};

int32_t weight_of(const std::string& text) {
    int32_t l = static_cast<int32_t>(text.size());
    return internal::is_separator(static_cast<uint8_t>(text[0])) ? 24 * l - 8 : 24 * l + 8;
}

struct BlockOut {
    std::vector<std::vector<std::pair<int32_t, uint32_t>>> hits;
    std::vector<uint32_t> seeds;
    std::vector<uint64_t> cand;
};

class Spread {
public:
    Spread(const StrategyInput& in, const std::pair<int32_t, std::vector<uint32_t>>& top)
        : in_(in), idx_(in.idx), top_(top), scan_{in.idx, in.q, nullptr, in.hidden} {
        for (const Token* t : in.positive)
            bits_.emplace_back(in.idx, *t);
        joined_ = in.q.joined();
        prepare_scan(scan_, in.positive, in.negated, in.now);
        scan_.use_memo = true;
        scan_.lo = in.lo;
        scan_.hi = in.hi;
        scan_.positive = in.positive;
        scan_.negated = in.negated;
        scan_.joined = joined_;
        g_ = scan_.slash_bits ? 30 : 0;
    }

    std::optional<std::vector<Hit>> run() {
        build_lists();
        std::vector<uint32_t> pending_names = seeds_;
        Ranges pending_ranges;
        for (uint32_t f : top_.second) {
            uint64_t s = std::max<uint64_t>(idx_.first_child(f), in_.lo);
            uint64_t e = std::min<uint64_t>(uint64_t{idx_.first_child(f)} + idx_.child_count(f), in_.hi);
            if (s < e)
                pending_ranges.emplace_back(static_cast<uint32_t>(s), static_cast<uint32_t>(e));
        }
        const int64_t p = top_.first;
        uint64_t budget = 4096, scanned = 0;
        std::vector<uint64_t> visited(idx_.name_blocks(), 0);
        Ranges done;
        std::vector<uint64_t> results;  // sort keys, best first
        uint64_t floor_key = 0;
        int64_t floor_score = INT64_MIN;
        const size_t nw = words_.size();
        auto is_visited = [&](uint32_t n) { return (visited[n / 64] >> (n % 64)) & 1; };
        auto current = [&](const Word& w) {
            int32_t n = w.hit_pos < w.hits.size() ? std::max(w.hit_ceiling, w.hits[w.hit_pos].first) : w.hit_ceiling;
            int32_t f = w.dir_pos < w.dirs.size() ? std::max(w.dir_ceiling, w.dirs[w.dir_pos].score) : w.dir_ceiling;
            return std::pair{n, f};
        };
        auto bound = [&](bool ceilings) {
            int64_t sum = 0, least = INT64_MAX;
            for (const Word& w : words_) {
                auto [n, f] = ceilings ? std::pair{w.hit_ceiling, w.dir_ceiling} : current(w);
                sum += std::max(n, f);
                least = std::min<int64_t>(least, std::max(0, f - n));
            }
            return g_ + p + 10 + sum - least;
        };
        while (true) {
            std::vector<std::pair<int32_t, int32_t>> pairs(nw);
            int64_t best_sum = 0;
            for (size_t i = 0; i < nw; ++i) {
                pairs[i] = current(words_[i]);
                best_sum += std::max(pairs[i].first, pairs[i].second);
            }
            uint64_t taken = 0;
            bool strict = true;
            bool full = results.size() >= in_.k;
            while (taken < budget) {
                bool progress = false;
                for (size_t wi = 0; wi < nw; ++wi) {
                    Word& w = words_[wi];
                    bool hits_left = w.hit_pos < w.hits.size(), dirs_left = w.dir_pos < w.dirs.size();
                    bool use_hit;
                    if (hits_left && (!dirs_left || w.hits[w.hit_pos].first >= w.dirs[w.dir_pos].score))
                        use_hit = true;
                    else if (dirs_left)
                        use_hit = false;
                    else
                        continue;
                    int32_t s = use_hit ? w.hits[w.hit_pos].first : w.dirs[w.dir_pos].score;
                    if (strict && !(s > std::max(w.hit_ceiling, w.dir_ceiling)))
                        continue;
                    int64_t others = best_sum - std::max(pairs[wi].first, pairs[wi].second);
                    if (full && bound_key(g_ + 10 + s + p + others) <= floor_key) {
                        if (use_hit)
                            w.hit_pos = w.hits.size();
                        else
                            w.dir_pos = w.dirs.size();
                        progress = true;
                        continue;
                    }
                    uint64_t cap = std::max(8 * budget, taken);
                    bool first = true;
                    if (use_hit) {
                        while (w.hit_pos < w.hits.size() && w.hits[w.hit_pos].first == s) {
                            if (!first && taken >= cap)
                                break;
                            first = false;
                            uint32_t n = w.hits[w.hit_pos++].second;
                            if (is_visited(n))
                                continue;
                            pending_names.push_back(n);
                            auto [p0, p1] = idx_.postings(n);
                            taken += p1 - p0;
                        }
                    } else {
                        while (w.dir_pos < w.dirs.size() && w.dirs[w.dir_pos].score == s) {
                            if (!first && taken >= cap)
                                break;
                            first = false;
                            const DirCand& d = w.dirs[w.dir_pos++];
                            if (d.size > kBigFolder) {
                                w.dir_ceiling = std::max(w.dir_ceiling, s);
                                if (strict)
                                    break;
                                continue;
                            }
                            pending_ranges.emplace_back(d.start, d.start + d.size);
                            taken += d.size;
                        }
                    }
                    progress = true;
                }
                if (!strict && !progress)
                    break;
                strict = strict && progress;
            }
            if (pending_names.empty() && pending_ranges.empty()) {
                if (results.size() >= in_.k && floor_score > bound(false))
                    return hits_of_keys(results);
                return std::nullopt;
            }
            if (taken + scanned > kTotal)
                return std::nullopt;
            std::sort(pending_names.begin(), pending_names.end());
            pending_names.erase(std::unique(pending_names.begin(), pending_names.end()), pending_names.end());
            std::erase_if(pending_names, is_visited);
            Ranges fresh = subtract(merge(std::move(pending_ranges)), done);
            pending_ranges.clear();
            Ranges joined_done = done;
            joined_done.insert(joined_done.end(), fresh.begin(), fresh.end());
            done = merge(std::move(joined_done));
            std::vector<std::pair<uint32_t, uint32_t>> items;
            uint64_t work = 0;
            for (auto [s, e] : fresh) {
                for (uint32_t x = s; x < e; x += std::min<uint32_t>(1024, e - x))
                    items.emplace_back(x, std::min<uint32_t>(e, x + 1024));
                work += e - s;
            }
            for (uint32_t n : pending_names) {
                items.emplace_back(n, kNameItem);
                auto [p0, p1] = idx_.postings(n);
                work += p1 - p0;
            }
            std::vector<Hit> fresh_hits = top_k(
                items.size(), work, in_.k, in_.fanout_min,
                [&](size_t from, size_t to, TopK& topk) { pass(items, from, to, topk, visited, done); }, floor_key);
            scanned += work;
            for (uint32_t n : pending_names)
                visited[n / 64] |= uint64_t{1} << (n % 64);
            pending_names.clear();
            for (const Hit& h : fresh_hits)
                results.push_back(entry_key(h.score, h.id, (idx_.flags(h.id) & 3) == 0));
            std::sort(results.begin(), results.end(), std::greater<>());
            if (results.size() > in_.k)
                results.resize(in_.k);
            if (results.size() >= in_.k) {
                floor_key = results[in_.k - 1];
                floor_score = hit_of_key(floor_key).score;
            } else {
                floor_key = 0;
                floor_score = INT64_MIN;
            }
            int64_t r = bound(true), t = bound(false);
            if (results.size() >= in_.k && floor_score > t)
                return hits_of_keys(results);
            if (results.size() >= in_.k && floor_score > r) {
                budget *= 2;
                continue;
            }
            return std::nullopt;
        }
    }

private:
    void pass(const std::vector<std::pair<uint32_t, uint32_t>>& items, size_t from, size_t to, TopK& top,
              const std::vector<uint64_t>& visited, const Ranges& done) const {
        Worker w;
        for (size_t i = from; i < to; ++i) {
            auto [a, b] = items[i];
            if (b == kNameItem) {
                uint32_t n = a;
                auto rec = record_of(scan_, n, w);
                if (!rec || !(rec->flags & kNamePassed))
                    continue;
                int64_t c = g_ + ((rec->flags & kNameApp) ? 35 : 10);
                int64_t u = 0;
                for (size_t t = 0; t < words_.size(); ++t) {
                    if (!((rec->matched >> (t % 8)) & 1))
                        u += words_[t].part_ceiling;
                }
                auto [p0, p1] = idx_.postings(n);
                for (uint32_t pos = p0; pos < p1; ++pos) {
                    uint32_t e = idx_.posting(pos);
                    if (e < in_.lo || e >= in_.hi || in_ranges(done, e))
                        continue;
                    int64_t prior = idx_.folder_bias(idx_.parent_folder(e));
                    if (bound_key(rec->total + prior + c + u) <= top.floor)
                        break;
                    int64_t v = 0;
                    for (size_t t = 0; t < words_.size(); ++t) {
                        if ((rec->matched >> (t % 8)) & 1)
                            continue;
                        v += in_ranges(words_[t].ranges, e) ? words_[t].part_ceiling : words_[t].dir_ceiling;
                    }
                    if (bound_key(rec->total + prior + c + v) <= top.floor)
                        continue;
                    entry_step(scan_, e, *rec, top, w);
                }
            } else {
                for (uint32_t e = a; e < b; ++e) {
                    uint32_t n = idx_.name_id(e);
                    if (!((cand_[n / 64] >> (n % 64)) & 1) || ((visited[n / 64] >> (n % 64)) & 1))
                        continue;
                    auto rec = record_of(scan_, n, w);
                    if (!rec || !(rec->flags & kNamePassed))
                        continue;
                    entry_step(scan_, e, *rec, top, w);
                }
            }
        }
        top.cut();
    }

    BlockOut block_pass(uint64_t b0, uint64_t b1) const {
        const size_t nt = words_.size();
        BlockOut out;
        out.hits.resize(nt);
        std::vector<std::span<const uint64_t>> starts;
        if (!joined_.empty()) {
            for (uint8_t x : {static_cast<uint8_t>(joined_[0]), uint8_t{'_'}, uint8_t{'-'}, uint8_t{'.'}, uint8_t{' '}})
                starts.push_back(idx_.feature_column(82 + internal::fold(x) % 23));
        }
        auto dot = idx_.feature_column(105), app = idx_.feature_column(106);
        const uint64_t names = idx_.names();
        for (uint64_t b = b0; b < b1; ++b) {
            uint64_t s = in_.scope ? in_.scope->words[b] : ~uint64_t{0};
            if (s == 0) {
                out.cand.push_back(0);
                continue;
            }
            uint64_t start = 0;
            if (!starts.empty()) {
                for (auto col : starts)
                    start |= col[b];
                start &= s;
            }
            uint64_t cand = 0;
            for (size_t i = 0; i < nt; ++i) {
                const std::string& text = in_.positive[i]->text;
                size_t l = text.size();
                TokenBits::Word tw = bits_[i].word(b);
                cand |= tw.any;
                start &= tw.any;
                uint64_t m = idx_.feature_column(82 + internal::fold(static_cast<uint8_t>(text[0])) % 23)[b] & s;
                if (l >= 2)
                    m &= tw.strict;
                int32_t weight = words_[i].weight;
                while (m) {
                    uint32_t n = static_cast<uint32_t>(64 * b + std::countr_zero(m));
                    m &= m - 1;
                    if (n >= names)
                        continue;
                    uint32_t r = idx_.name_key(n);
                    uint32_t first = r >> 24, stem = (r >> 16) & 0xFF, len = (r >> 8) & 0xFF;
                    if (first != static_cast<uint8_t>(text[0]) || l > len)
                        continue;
                    int32_t score;
                    if (l == 1) {
                        int32_t t = (dot[b] >> (n % 64)) & 1;
                        int32_t bonus = len == 1 ? 100 + 16 * t : stem == 1 ? 100 : 30;
                        int32_t mm = std::min<int32_t>((stem == 1 ? 1 : static_cast<int32_t>(len)) + t, 80);
                        score = weight + bonus - ((mm * 86) >> 8);
                    } else {
                        index::NameBytes nb = idx_.uname(n);
                        std::string_view name = nb.view();
                        size_t big_m = name.size();
                        size_t d = (big_m > 1 && name[0] == '.') ? 1 : 0;
                        size_t big_n = l + d;
                        if (big_m < big_n)
                            continue;
                        bool same = true;
                        for (size_t k = 1; k < l && same; ++k)
                            same = internal::fold(static_cast<uint8_t>(name[d + k])) == static_cast<uint8_t>(text[k]);
                        if (!same)
                            continue;
                        int32_t bonus;
                        if (big_m == big_n)
                            bonus = 100 + 16 * static_cast<int32_t>(d);
                        else if (name[big_n] == '.' && name.find('.', big_n + 1) == std::string_view::npos)
                            bonus = 100;
                        else
                            bonus = 30;
                        size_t len_used = bonus >= 100 ? big_n : big_m;
                        score = weight + bonus - static_cast<int32_t>(std::min<size_t>(len_used, 80) / 3);
                    }
                    out.hits[i].emplace_back(score, n);
                }
            }
            out.cand.push_back(cand & s);
            uint64_t js = start;
            while (js) {
                uint32_t n = static_cast<uint32_t>(64 * b + std::countr_zero(js));
                js &= js - 1;
                if (n >= names)
                    continue;
                uint8_t first = static_cast<uint8_t>(idx_.name_key(n) >> 24);
                if (first != static_cast<uint8_t>(joined_[0]) && first != '_' && first != '-' && first != '.' &&
                    first != ' ')
                    continue;
                if (spelled(idx_.uname(n).view(), joined_) == 100)
                    out.seeds.push_back(n);
            }
            uint64_t apps = app[b] & s;
            if (apps) {
                uint64_t any = 0;
                for (size_t i = 0; i < nt; ++i)
                    any |= bits_[i].word(b).any;
                apps &= any;
                while (apps) {
                    uint32_t n = static_cast<uint32_t>(64 * b + std::countr_zero(apps));
                    apps &= apps - 1;
                    if (n < names)
                        out.seeds.push_back(n);
                }
            }
        }
        return out;
    }

    void build_lists() {
        const size_t nt = in_.positive.size();
        words_.resize(nt);
        for (size_t i = 0; i < nt; ++i) {
            const std::string& text = in_.positive[i]->text;
            int32_t l = static_cast<int32_t>(text.size());
            words_[i].weight = weight_of(text);
            words_[i].part_ceiling = i < 4 ? std::max(0, words_[i].weight - std::min(l + 1, 80) / 3 + 116) * 3 / 4 : 6;
        }
        uint64_t blocks = idx_.name_blocks();
        std::vector<BlockOut> outs;
        if (blocks > 4096) {
            size_t t = pool_threads();
            size_t n = 2 * t;
            uint64_t k = (blocks + n - 1) / n;
            outs = par_each(
                n, std::min(n - 1, t - 1), [] { return 0; },
                [&](int&, size_t c) { return block_pass(std::min(blocks, c * k), std::min(blocks, (c + 1) * k)); });
        } else {
            outs.push_back(block_pass(0, blocks));
        }
        cand_.reserve(blocks);
        for (BlockOut& o : outs) {
            cand_.insert(cand_.end(), o.cand.begin(), o.cand.end());
            seeds_.insert(seeds_.end(), o.seeds.begin(), o.seeds.end());
            for (size_t i = 0; i < nt; ++i)
                words_[i].hits.insert(words_[i].hits.end(), o.hits[i].begin(), o.hits[i].end());
        }
        for (size_t i = 0; i < nt; ++i) {
            Word& w = words_[i];
            const std::string& text = in_.positive[i]->text;
            int32_t l = static_cast<int32_t>(text.size());
            int32_t base = w.weight - std::min(l, 80) / 3;
            w.hit_ceiling = base;
            auto better = [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first > b.first : a.second > b.second;
            };
            if (w.hits.size() > kWordHits) {
                std::nth_element(w.hits.begin(), w.hits.begin() + kWordHits, w.hits.end(), better);
                int32_t dropped = INT32_MIN;
                for (size_t x = kWordHits; x < w.hits.size(); ++x)
                    dropped = std::max(dropped, w.hits[x].first);
                w.hits.resize(kWordHits);
                w.hit_ceiling = std::max(base, dropped);
            }
            std::sort(w.hits.begin(), w.hits.end(), better);
            if (i >= 4) {
                w.dir_ceiling = 6;
                continue;
            }
            w.dir_ceiling = std::max(0, w.hit_ceiling) * 3 / 4;
            size_t considered = w.hits.size();
            if (l == 1) {
                considered = 0;
                while (considered < w.hits.size() && w.hits[considered].first > w.weight + 30)
                    ++considered;
            }
            std::vector<std::pair<int32_t, uint32_t>> collected;
            uint64_t c = 0;
            size_t x = 0;
            for (; x < considered; ++x) {
                auto [score, n] = w.hits[x];
                auto [p0, p1] = idx_.postings(n);
                c += p1 - p0;
                if (c > kDirEntries) {
                    w.dir_ceiling = std::max(w.dir_ceiling, std::max(0, score) * 3 / 4);
                    break;
                }
                for (uint32_t pos = p0; pos < p1; ++pos) {
                    uint32_t e = idx_.posting(pos);
                    if ((idx_.flags(e) & 3) == 1)
                        collected.emplace_back(std::max(0, score) * 3 / 4, e);
                }
            }
            if (x < w.hits.size())
                w.dir_ceiling = std::max(w.dir_ceiling, std::max(0, w.hits[x].first) * 3 / 4);
            std::vector<index::Spread> spread;
            idx_.spread(collected, static_cast<uint32_t>(in_.lo),
                        static_cast<uint32_t>(std::min<uint64_t>(in_.hi, 0xFFFFFFFFu)), spread);
            Ranges rs;
            for (const index::Spread& sp : spread) {
                uint32_t start = std::max<uint32_t>(idx_.first_child(sp.folder), static_cast<uint32_t>(in_.lo));
                w.dirs.push_back({sp.key, sp.folder, sp.count, start});
                rs.emplace_back(start, start + sp.count);
            }
            std::stable_sort(w.dirs.begin(), w.dirs.end(), [](const DirCand& a, const DirCand& b) {
                return a.score != b.score ? a.score > b.score : a.size > b.size;
            });
            w.ranges = merge(std::move(rs));
        }
    }

    const StrategyInput& in_;
    const index::Index& idx_;
    const std::pair<int32_t, std::vector<uint32_t>>& top_;
    Scan scan_;
    std::vector<TokenBits> bits_;
    std::string joined_;
    int64_t g_ = 0;
    std::vector<Word> words_;
    std::vector<uint32_t> seeds_;
    std::vector<uint64_t> cand_;
};

}  // namespace

std::optional<std::vector<Hit>> spread(const StrategyInput& in, const std::pair<int32_t, std::vector<uint32_t>>& top) {
    const Query& q = in.q;
    if (in.positive.size() < 2 || in.k == 0)
        return std::nullopt;
    for (const Token* t : in.positive) {
        if (t->kind != kFuzzy || t->text.empty())
            return std::nullopt;
    }
    if (q.kind || q.size.lo != 0 || q.size.hi != UINT64_MAX || q.mtime.from != 0 || q.mtime.to != UINT32_MAX ||
        q.path_re)
        return std::nullopt;
    return Spread(in, top).run();
}

}  // namespace kestrin::query
