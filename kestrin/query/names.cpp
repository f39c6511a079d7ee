// Top-k merge, token prefilter bits, name sets, cache keys and range lists.
#include "kestrin/query/internal/names.h"

#include <algorithm>
#include <bit>

#include "kestrin/index.h"
#include "kestrin/query/internal/util.h"

namespace kestrin::query {

std::vector<Hit> merge_top(std::vector<TopK>& chunks, uint64_t k) {
    uint64_t m = 0;
    for (const TopK& c : chunks) {
        if (c.k > 0 && c.keys.size() == c.k)
            m = std::max(m, c.floor);
    }
    std::vector<uint64_t> keys;
    for (TopK& c : chunks) {
        for (uint64_t key : c.keys) {
            if (key >= m)
                keys.push_back(key);
        }
        std::vector<uint64_t>().swap(c.keys);
    }
    if (keys.size() > k) {
        std::nth_element(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(k), keys.end(), std::greater<>());
        keys.resize(k);
    }
    std::vector<Hit> hits;
    hits.reserve(keys.size());
    for (uint64_t key : keys)
        hits.push_back(hit_of_key(key));
    return hits;
}

// ---- TokenBits -----------------------------------------------------------------------

TokenBits::TokenBits(const index::Index& idx, const Token& t) {
    const index::ClassCounts& counts = idx.class_counts();
    auto col = [&](unsigned f) { return idx.feature_column(f); };
    const std::string& text = t.text;
    uint64_t twice = 0, seen = 0;
    for (unsigned char ch : text) {
        uint64_t bit = uint64_t{1} << char_class(ch);
        if (seen & bit)
            twice |= bit;
        seen |= bit;
    }
    uint64_t tolerable = t.mask;
    if (!(t.deep && t.typos > 1))
        tolerable &= ~(uint64_t{1} << char_class(static_cast<uint8_t>(text[0])));
    struct Keyed {
        uint32_t key;
        Req req;
    };
    std::vector<Keyed> reqs;
    for (unsigned c = 0; c < 41; ++c) {
        if (!(t.mask & (uint64_t{1} << c)))
            continue;
        reqs.push_back(
            {counts.counts[c], {col(c), col(c + 41), (tolerable >> c & 1) != 0, (t.rest_mask >> c & 1) != 0}});
    }
    for (unsigned c = 0; c < 41; ++c) {
        if (!(twice & (uint64_t{1} << c)))
            continue;
        reqs.push_back({counts.counts[41 + c], {col(107 + c), col(107 + c), true, false}});
    }
    std::stable_sort(reqs.begin(), reqs.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (Keyed& k : reqs)
        classes.push_back(k.req);
    for (unsigned char ch : text)
        chars.emplace_back(col(char_class(ch)), col(char_class(ch) + 41));
    space_first = col(38);
    space_second = col(79);
    first_class = col(char_class(static_cast<uint8_t>(text[0])));
    second_class = col(char_class(static_cast<uint8_t>(text.size() > 1 ? text[1] : text[0])));
    if (t.typos > 0) {
        has_typo = true;
        size_t a = (t.deep && t.typos >= 2 && text.size() > 1) ? 1 : 0;
        auto ws = [&](size_t i) { return col(82 + internal::fold(static_cast<uint8_t>(text[i])) % 23); };
        typo_ws0 = ws(0);
        typo_c0 = col(char_class(static_cast<uint8_t>(text[0])));
        typo_wsa = ws(a);
        typo_ca = col(char_class(static_cast<uint8_t>(text[a])));
    }
    typo_limit = t.deep ? t.typos : 1;
    two_typos = t.deep && t.typos >= 2;
    deep = t.deep;
}

TokenBits::Word TokenBits::word(uint64_t i) const {
    const uint64_t ones = ~uint64_t{0};
    Word out;
    if (!deep) {
        uint64_t q = has_typo ? typo_ws0[i] : 0;
        uint64_t b = ones, d = 0;
        for (const Req& r : classes) {
            uint64_t p = r.first[i] | r.second[i];
            d = (p & d) | (r.may_miss ? (~p & q & b) : 0);
            b &= p;
            if (b == 0 && d == 0)
                break;
        }
        q &= (b | d);
        uint64_t t = b | q;
        if (t == 0)
            return out;
        uint64_t f = chars[0].first[i] & t, s = chars[0].second[i] & t, g = 0, h = 0;
        for (size_t k = 1; k < chars.size(); ++k) {
            if ((f | s | g | h) == 0)
                break;
            uint64_t fk = chars[k].first[i], sk = chars[k].second[i];
            uint64_t h2 = (sk & (h | g)) | (s & q);
            uint64_t g2 = (fk & g) | (f & q);
            s = sk & (f | s);
            f = fk & f;
            h = h2;
            g = g2;
        }
        out.strict = (f | s) & b;
        out.typo = (f | s | g | h) & q;
        out.any = out.strict | out.typo;
        return out;
    }
    uint64_t sp = space_first[i] | space_second[i];
    uint64_t q = has_typo ? ((typo_ws0[i] & (sp | typo_c0[i])) | (typo_wsa[i] & (sp | typo_ca[i]))) : 0;
    uint64_t a_mask = first_class[i] | second_class[i] | sp;
    uint64_t b = ones, d = 0, c = 0;
    for (const Req& r : classes) {
        uint64_t p = r.first[i] | r.second[i];
        c = typo_limit > 1 ? ((p & c) | (r.may_miss ? (d & ~p) : 0)) : 0;
        d = (p & d) | (r.may_miss ? (b & q & ~p) : 0);
        if (r.after_first)
            a_mask &= p;
        b &= p;
    }
    q &= (b | c | d);
    uint64_t t = b | q;
    if (t == 0 && a_mask == 0)
        return out;
    uint64_t f = chars[0].first[i] & t, s = chars[0].second[i] & t;
    uint64_t g = two_typos ? q : 0, h = 0, g2 = 0, h2 = 0;
    uint64_t a = a_mask, a2 = 0;
    for (size_t k = 1; k < chars.size(); ++k) {
        uint64_t fk = chars[k].first[i], sk = chars[k].second[i];
        uint64_t nh2 = 0, ng2 = 0;
        if (typo_limit > 1) {
            nh2 = (sk & (g2 | h2)) | (h & q);
            ng2 = (fk & g2) | (g & q);
        }
        uint64_t nh = (sk & (h | g)) | (s & q);
        uint64_t ng = (fk & g) | (f & q);
        s = sk & (f | s);
        f = fk & f;
        h = nh;
        g = ng;
        h2 = nh2;
        g2 = ng2;
        a2 = sk & (a | a2);
        a = fk & a;
    }
    a_mask &= (a | a2);
    out.strict = (f | s) & b;
    out.typo = a_mask | ((f | s | g | h | g2 | h2) & q);
    out.any = out.strict | out.typo;
    return out;
}

// ---- sets, keys, ranges ---------------------------------------------------------------

NameSet::NameSet(std::vector<uint64_t> w) : words(std::move(w)) {
    summary.assign((words.size() + 63) / 64, 0);
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i]) {
            summary[i / 64] |= uint64_t{1} << (i % 64);
            ++nonzero;
            count += static_cast<uint64_t>(std::popcount(words[i]));
        }
    }
}

NameKey NameKey::of(const Query& q, std::optional<std::pair<uint64_t, uint64_t>> range) {
    NameKey k;
    k.range = range;
    for (const Token& t : q.tokens)
        k.tokens.push_back({t.text, t.negated, t.kind, t.deep});
    k.exts = q.exts;
    k.not_exts = q.not_exts;
    for (const Glob& g : q.globs)
        k.globs.emplace_back(g.text, g.negated);
    if (q.name_re)
        k.name_pattern = Query::pattern_of(q.name_re);
    return k;
}

bool NameKey::narrows(const NameKey& c) const {
    if (exts != c.exts || not_exts != c.not_exts || globs != c.globs || name_pattern != c.name_pattern)
        return false;
    if (range != c.range)
        return false;
    if (tokens.size() != c.tokens.size())
        return false;
    bool positive = false;
    for (const Tok& t : tokens)
        positive = positive || !t.negated;
    if (!positive)
        return false;
    auto budget = [](size_t n) { return static_cast<int>(n > 4) + static_cast<int>(n > 7); };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Tok& n = tokens[i];
        const Tok& o = c.tokens[i];
        if (n.kind != o.kind || n.negated != o.negated || n.deep != o.deep)
            return false;
        if (n.negated) {
            if (n.text != o.text)
                return false;
        } else if (n.kind == kSuffix) {
            if (!n.text.ends_with(o.text))
                return false;
        } else {
            if (!n.text.starts_with(o.text))
                return false;
            if (n.kind == kFuzzy) {
                int cap = static_cast<int>(n.deep) + 1;
                if (std::min(cap, budget(n.text.size())) != std::min(cap, budget(o.text.size())))
                    return false;
            }
        }
    }
    return true;
}

Ranges merge(Ranges r) {
    std::sort(r.begin(), r.end());
    Ranges out;
    for (const auto& x : r) {
        if (!out.empty() && x.first <= out.back().second) {
            out.back().second = std::max(out.back().second, x.second);
        } else {
            out.push_back(x);
        }
    }
    return out;
}

Ranges intersect(const Ranges& a, const Ranges& b) {
    Ranges out;
    size_t j = 0;
    for (const auto& [s, e] : a) {
        while (j < b.size() && b[j].second <= s)
            ++j;
        for (size_t k = j; k < b.size() && b[k].first < e; ++k) {
            out.emplace_back(std::max(s, b[k].first), std::min(e, b[k].second));
        }
    }
    return out;
}

Ranges subtract(const Ranges& a, const Ranges& b) {
    Ranges out;
    for (auto [s, e] : a) {
        auto it = std::partition_point(b.begin(), b.end(), [s = s](const auto& r) { return r.second <= s; });
        for (; it != b.end() && it->first < e; ++it) {
            if (s < it->first)
                out.emplace_back(s, it->first);
            s = std::max(s, it->second);
        }
        if (s < e)
            out.emplace_back(s, e);
    }
    return out;
}

// ---- pools ----------------------------------------------------------------------------

namespace {

struct Pools {
    std::mutex pair_mu;
    std::optional<std::pair<std::vector<uint64_t>, std::vector<uint16_t>>> pair;
    std::mutex block_mu;
    std::optional<std::vector<std::vector<NameHit>>> blocks;
    std::mutex dense_mu;
    std::optional<std::vector<Short>> dense;
    std::mutex memo_mu;
    std::optional<std::vector<DirMemo>> memos;
    std::mutex set_mu;
    std::optional<std::vector<uint64_t>> set_words;  // all zero
};

// The pooled buffer (contents left over from its last use) or a fresh one,
// sized n: every element must be written by the caller.
template <typename T>
std::vector<T> take_spare(std::mutex& mu, std::optional<std::vector<T>>& slot, size_t n) {
    std::optional<std::vector<T>> got;
    {
        std::lock_guard lock(mu);
        got.swap(slot);
    }
    if (!got)
        return std::vector<T>(n);
    got->resize(n);
    return std::move(*got);
}

template <typename T>
void give_spare(std::mutex& mu, std::optional<std::vector<T>>& slot, std::vector<T>& v) {
    if (v.empty())
        return;
    std::lock_guard lock(mu);
    if (!slot)
        slot.emplace(std::move(v));
}

Pools& pools() {
    static Pools p;
    return p;
}

}  // namespace

const std::vector<Short>& NameTable::dense(const index::Index& idx, uint64_t fanout_min) const {
    std::call_once(dense_once_, [&] {
        uint64_t words = idx.name_blocks();
        uint64_t names = idx.names();
        Pools& pl = pools();
        std::vector<Short> out = take_spare(pl.dense_mu, pl.dense, words * 64);
        uint64_t blocks = (words + 63) / 64;
        auto fill = [&](int&, size_t b) {
            uint64_t w0 = b * 64, w1 = std::min<uint64_t>(words, w0 + 64);
            std::fill(out.begin() + static_cast<ptrdiff_t>(64 * w0), out.begin() + static_cast<ptrdiff_t>(64 * w1),
                      Short{});
            if (all_names) {
                auto dot = idx.feature_column(105), app = idx.feature_column(106);
                for (uint64_t w = w0; w < w1; ++w) {
                    for (unsigned bit = 0; bit < 64 && 64 * w + bit < names; ++bit) {
                        uint8_t f = kNamePassed;
                        if ((dot[w] >> bit) & 1)
                            f |= kNameDot;
                        if ((app[w] >> bit) & 1)
                            f |= kNameApp;
                        out[64 * w + bit].flags = f;
                    }
                }
                return 0;
            }
            if (b >= this->blocks.size())
                return 0;
            const std::vector<NameHit>& recs = this->blocks[b];
            size_t j = 0;
            for (uint64_t w = w0; w < w1 && j < recs.size(); ++w) {
                uint64_t bits = accepted[w];
                while (bits) {
                    unsigned bit = static_cast<unsigned>(std::countr_zero(bits));
                    bits &= bits - 1;
                    const NameHit& h = recs[j++];
                    out[64 * w + bit] = {h.total, h.matched, h.flags};
                }
            }
            return 0;
        };
        if (words <= fanout_min) {
            int unused = 0;
            for (size_t b = 0; b < blocks; ++b)
                fill(unused, b);
        } else {
            size_t t = pool_threads();
            par_each(
                blocks, blocks == 0 ? 0 : std::min<size_t>(blocks - 1, t - 1), [] { return 0; }, fill);
        }
        dense_ = std::move(out);
    });
    return dense_;
}

NameTable::~NameTable() {
    Pools& pl = pools();
    give_spare(pl.dense_mu, pl.dense, dense_);
    give_spare(pl.memo_mu, pl.memos, memos_);
    if (accepted.empty())
        return;
    uint64_t words = accepted.size();
    uint64_t n = std::min<uint64_t>(blocks.size(), (words + 63) / 64);
    for (uint64_t i = 0; i < n; ++i) {
        if (blocks[i].empty())
            continue;
        std::fill(accepted.begin() + static_cast<ptrdiff_t>(64 * i),
                  accepted.begin() + static_cast<ptrdiff_t>(std::min(words, 64 * i + 64)), 0);
    }
    for (auto& b : blocks)
        b.clear();
    {
        std::lock_guard lock(pl.pair_mu);
        if (!pl.pair)
            pl.pair.emplace(std::move(accepted), std::move(starts));
    }
    std::lock_guard lock(pl.block_mu);
    pl.blocks = std::move(blocks);
}

std::pair<std::vector<uint64_t>, std::vector<uint16_t>> take_pair(uint64_t words) {
    Pools& p = pools();
    std::optional<std::pair<std::vector<uint64_t>, std::vector<uint16_t>>> got;
    {
        std::lock_guard lock(p.pair_mu);
        got.swap(p.pair);
    }
    if (got && got->first.size() == words)
        return std::move(*got);
    return {std::vector<uint64_t>(words, 0), std::vector<uint16_t>(words, 0)};
}

std::vector<std::vector<NameHit>> take_blocks(uint64_t count) {
    Pools& p = pools();
    std::vector<std::vector<NameHit>> out;
    {
        std::lock_guard lock(p.block_mu);
        if (p.blocks)
            out = std::move(*p.blocks);
        p.blocks.reset();
    }
    out.resize(count);
    return out;
}

void trim_pools() {
    Pools& p = pools();
    {
        std::lock_guard lock(p.pair_mu);
        p.pair.reset();
    }
    {
        std::lock_guard lock(p.block_mu);
        p.blocks.reset();
    }
    {
        std::lock_guard lock(p.dense_mu);
        p.dense.reset();
    }
    {
        std::lock_guard lock(p.memo_mu);
        p.memos.reset();
    }
    std::lock_guard lock(p.set_mu);
    p.set_words.reset();
}

NameSet::NameSet(uint64_t n) : summary((n + 63) / 64, 0) {
    Pools& p = pools();
    {
        std::lock_guard lock(p.set_mu);
        if (p.set_words && p.set_words->size() == n)
            words = std::move(*p.set_words);
        p.set_words.reset();
    }
    if (words.size() != n)
        words.assign(n, 0);
}

NameSet::~NameSet() {
    if (words.empty())
        return;
    for (size_t i = 0; i < summary.size(); ++i) {
        for (uint64_t m = summary[i]; m; m &= m - 1)
            words[64 * i + static_cast<size_t>(std::countr_zero(m))] = 0;
    }
    Pools& p = pools();
    std::lock_guard lock(p.set_mu);
    if (!p.set_words)
        p.set_words.emplace(std::move(words));
}

std::vector<DirMemo> take_memos(size_t folders) {
    Pools& p = pools();
    return take_spare(p.memo_mu, p.memos, folders);
}

void give_memos(std::vector<DirMemo>& memos) {
    Pools& p = pools();
    give_spare(p.memo_mu, p.memos, memos);
}

std::pair<int32_t, std::vector<uint32_t>> top_dirs(const index::Index& idx) {
    std::array<uint64_t, 256> weight{};
    for (uint64_t f = 0; f < idx.folders(); ++f) {
        weight[static_cast<size_t>(idx.folder_bias(static_cast<uint32_t>(f)) + 128)] +=
            idx.child_count(static_cast<uint32_t>(f));
    }
    int32_t threshold = -128;
    uint64_t sum = 0;
    for (int32_t v = 127; v >= -127; --v) {
        sum += weight[static_cast<size_t>(v + 128)];
        if (sum > 4096) {
            threshold = v;
            break;
        }
    }
    std::vector<uint32_t> ids;
    for (uint64_t f = 0; f < idx.folders(); ++f) {
        if (idx.folder_bias(static_cast<uint32_t>(f)) > threshold)
            ids.push_back(static_cast<uint32_t>(f));
    }
    return {threshold, std::move(ids)};
}

// ---- cache and overlay ----------------------------------------------------------------

NameCache::NameCache() = default;
NameCache::~NameCache() = default;

void NameCache::trim_if_idle(std::chrono::nanoseconds idle) {
    {
        std::lock_guard lock(mu_);
        if (!cached_)
            return;
        auto now = std::chrono::steady_clock::now();
        auto age = now < cached_->used ? std::chrono::nanoseconds(0) : now - cached_->used;
        if (age <= idle)
            return;
        cached_.reset();
    }
    {
        std::lock_guard lock(scope_mu_);
        scope_.reset();
    }
    trim_pools();
}

const std::pair<int32_t, std::vector<uint32_t>>& NameCache::top_dirs(const index::Index& idx) {
    std::call_once(top_once_, [&] {
        top_dirs_ = query::top_dirs(idx);
        top_source_ = &idx;
    });
    return top_dirs_;
}

bool NameCache::holds_table() const {
    std::lock_guard lock(mu_);
    return cached_ != nullptr;
}

Overlay Overlay::of_folders(const std::vector<OverlayFolder>& folders) {
    Overlay o;
    for (const OverlayFolder& f : folders) {
        std::string base = f.path;
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        for (const auto& [name, rec] : f.children) {
            std::string path = base + "/" + name;
            o.masks.push_back(name_mask(name));
            o.slots.emplace_back(path, rec);
            o.by_path[path] = rec;
        }
    }
    return o;
}

std::optional<OEnt> Overlay::find(std::string_view path) const {
    auto it = by_path.find(path);
    if (it == by_path.end())
        return std::nullopt;
    return it->second;
}

}  // namespace kestrin::query
