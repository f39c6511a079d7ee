// Base search over the index: scope, name table (cached), then an entry scan.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kestrin/index.h"
#include "kestrin/query/internal/match.h"
#include "kestrin/query/internal/names.h"
#include "kestrin/query/internal/regex.h"
#include "kestrin/query/internal/scan.h"
#include "kestrin/query/internal/util.h"
#include "kestrin/query/search.h"

namespace kestrin::query {
namespace {

constexpr uint64_t kBlockWords = 64;
// How many listed names ahead a name's offset, then its bytes, are prefetched.
constexpr size_t kOffsetAhead = 16, kBytesAhead = 8;

int16_t lane(uint64_t v, unsigned i) {
    return static_cast<int16_t>(v >> (16 * i));
}

uint64_t lane_max(uint64_t a, uint64_t b) {
    uint64_t out = 0;
    for (unsigned i = 0; i < 4; ++i) {
        out |= static_cast<uint64_t>(static_cast<uint16_t>(std::max(lane(a, i), lane(b, i)))) << (16 * i);
    }
    return out;
}

// Everything one scoring pass shares between blocks.
struct Prepared {
    const index::Index& idx;
    const Query& q;
    std::vector<const Token*> positive, negated;
    std::vector<TokenBits> plans;
    // Per positive glob with a name part in every alternative: one plan per
    // alternative's literal; a name must pass some plan of every group.
    std::vector<std::vector<TokenBits>> glob_groups;
    std::array<uint64_t, 4> wanted{};  // extension slots
    bool name_checks = false;
    bool single_ext = false;
    std::string joined;
    uint8_t all_mask = 0;
    const NameTable* cached = nullptr;
    const NameSet* scope = nullptr;
    uint64_t names = 0;
    std::vector<uint8_t> wanted_list;    // the wanted extension slots, listed
    std::span<const uint8_t> ext_slots;  // slot byte per unique name
    // Whether a name's record needs its bytes; without, its flags come from
    // the feature columns of a leading '.' and an ".app" ending.
    bool needs_name = true;
    std::span<const uint64_t> dot_column, app_column;
};

bool slot_wanted(const Prepared& p, uint8_t slot) {
    return (p.wanted[slot / 64] >> (slot % 64)) & 1;
}

// Bit b set when name 64 * x + b has a wanted extension slot. Full words
// compare the 64 slot bytes at once against each wanted slot (few in
// practice), instead of a lookup per name.
uint64_t wanted_in_word(const Prepared& p, uint64_t x) {
    uint64_t first = 64 * x;
    if (first + 64 > p.names || p.ext_slots.size() < first + 64 || p.wanted_list.size() > 8) {
        uint64_t m = 0;
        for (unsigned b = 0; b < 64 && first + b < p.names; ++b) {
            if (slot_wanted(p, p.idx.ext_slot(static_cast<uint32_t>(first + b))))
                m |= uint64_t{1} << b;
        }
        return m;
    }
    const uint8_t* col = p.ext_slots.data() + first;
#if defined(__SSE2__)
    __m128i v[4];
    for (unsigned i = 0; i < 4; ++i)
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 16 * i));
    uint64_t m = 0;
    for (uint8_t slot : p.wanted_list) {
        __m128i want = _mm_set1_epi8(static_cast<char>(slot));
        for (unsigned i = 0; i < 4; ++i) {
            auto hit = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], want)));
            m |= uint64_t{hit} << (16 * i);
        }
    }
    return m;
#else
    uint64_t m = 0;
    for (unsigned b = 0; b < 64; ++b)
        m |= uint64_t{slot_wanted(p, col[b])} << b;
    return m;
#endif
}

bool name_filters(const Prepared& p, std::string_view name, uint8_t slot) {
    const Query& q = p.q;
    if (!q.exts.empty()) {
        if (!slot_wanted(p, slot))
            return false;
        if (slot == index::kExtOther) {
            auto e = extension_of(name);
            if (!e || !ext_listed(*e, q.exts))
                return false;
        }
    }
    if (p.name_checks && !q.name_ok(name))
        return false;
    if (q.name_re && !internal::search(q.name_re, name))
        return false;
    return true;
}

// The literal every name matching a glob's name part contains.
std::string alt_literal(const Part& part) {
    switch (part.type) {
        case Part::Type::Lit:
            return part.lit;
        case Part::Type::Re:
            return part.lit;
        case Part::Type::Stars: {
            std::string best;
            for (const std::string& piece : part.pieces) {
                if (piece.size() >= best.size())
                    best = piece;
            }
            return best;
        }
        default:
            return {};
    }
}

Token literal_token(std::string text) {
    Token t;
    t.mask = class_mask(text);
    t.rest_mask = t.mask;
    t.kind = kExact;
    t.text = std::move(text);
    return t;
}

struct BlockOut {
    std::vector<NameHit> records;
    uint64_t entries = 0;
};

// A worker's buffers for score_block: every plan's word for each word of a
// block, and the block's candidate names.
struct BlockBuffers {
    // `listed` is not zeroed: a search may score names many times.
    explicit BlockBuffers(size_t plans)
        : slots(plans * kBlockWords), listed(std::make_unique_for_overwrite<uint32_t[]>(kBlockWords * 64)) {}
    std::vector<TokenBits::Word> slots;
    std::unique_ptr<uint32_t[]> listed;
    std::string name;  // a name stored in token form, expanded
};

BlockOut score_block(const Prepared& p, uint64_t block, std::span<uint64_t> accepted, std::span<uint16_t> starts,
                     std::vector<NameHit> records, BlockBuffers& buffers) {
    BlockOut out;
    out.records = std::move(records);
    out.records.clear();
    const index::Index& idx = p.idx;
    size_t len = accepted.size();
    size_t np = p.positive.size();
    size_t nplans = p.plans.size();
    if (p.cached && (block >= p.cached->blocks.size() || p.cached->blocks[block].empty()))
        return out;
    if (p.scope && (block >= p.scope->summary.size() || p.scope->summary[block] == 0))
        return out;
    // First every word's candidates, then their names: with the candidates
    // listed, each name's offset and bytes are prefetched some names before
    // they are read. Only for words of the query: for a glob or an extension
    // alone the prefetches did not pay (bench/README.md).
    const bool prefetch = np > 0;
    std::array<uint8_t, kBlockWords> live;  // words not ruled out by the cache or the scope
    std::array<uint64_t, kBlockWords> cands;
    size_t nlive = 0;
    std::vector<TokenBits::Word>& slots = buffers.slots;
    uint32_t* listed = buffers.listed.get();
    size_t nlisted = 0;
    for (size_t w = 0; w < len; ++w) {
        uint64_t x = block * kBlockWords + w;
        if (p.cached && p.cached->accepted[x] == 0)
            continue;
        if (p.scope && p.scope->words[x] == 0)
            continue;
        live[nlive++] = static_cast<uint8_t>(w);
        TokenBits::Word* word_slots = slots.data() + w * nplans;
        for (size_t j = 0; j < nplans; ++j)
            word_slots[j] = p.plans[j].word(x);
        uint64_t ext_mask = ~uint64_t{0};
        uint64_t valid = (p.names - 64 * x) >= 64 ? ~uint64_t{0} : ((uint64_t{1} << (p.names - 64 * x)) - 1);
        auto ext_of_word = [&] { return wanted_in_word(p, x); };
        uint64_t c = 0;
        for (size_t j = 0; j < nplans; ++j)
            c |= word_slots[j].any;
        if (np > 0) {
            if (c != 0 && p.single_ext)
                c &= ext_of_word();
        } else {
            if (!p.q.exts.empty())
                ext_mask = ext_of_word();
            uint64_t g = ~uint64_t{0};
            for (const auto& group : p.glob_groups) {
                uint64_t any = 0;
                for (const TokenBits& plan : group)
                    any |= plan.word(x).any;
                g &= any;
            }
            c |= valid & ext_mask & g;
        }
        c &= valid;
        if (p.cached)
            c &= p.cached->accepted[x];
        if (p.scope)
            c &= p.scope->words[x];
        cands[w] = c;
        for (; prefetch && c; c &= c - 1)
            listed[nlisted++] = static_cast<uint32_t>(64 * x + static_cast<unsigned>(std::countr_zero(c)));
    }
    size_t next = 0;
    for (size_t i = 0; i < nlive; ++i) {
        size_t w = live[i];
        starts[w] = static_cast<uint16_t>(out.records.size());
        uint64_t x = block * kBlockWords + w;
        const TokenBits::Word* word_slots = slots.data() + w * nplans;
        uint64_t c = cands[w];
        while (c) {
            unsigned b = static_cast<unsigned>(std::countr_zero(c));
            c &= c - 1;
            uint32_t n = static_cast<uint32_t>(64 * x + b);
            if (next + kOffsetAhead < nlisted)
                idx.prefetch_name_offset(listed[next + kOffsetAhead]);
            if (next + kBytesAhead < nlisted)
                idx.prefetch_name_bytes(listed[next + kBytesAhead]);
            ++next;
            uint64_t bit = uint64_t{1} << b;
            NameHit h;
            index::NameBytes nb;
            std::string_view name;
            const uint8_t* padded = nullptr;
            if (p.needs_name) {
                nb = idx.uname(n, buffers.name);
                name = nb.view();
                if (name.size() <= 64 && nb.readable() >= 64)
                    padded = reinterpret_cast<const uint8_t*>(nb.data());
                if (!name.empty() && name[0] == '.')
                    h.flags |= kNameDot;
                if (internal::ends_with_app(name))
                    h.flags |= kNameApp;
            } else {
                if (p.dot_column[x] & bit)
                    h.flags |= kNameDot;
                if (p.app_column[x] & bit)
                    h.flags |= kNameApp;
            }
            bool space = np > 0 && ((idx.feature_column(38)[x] | idx.feature_column(79)[x]) & bit) != 0;
            int32_t total = 0;
            for (size_t j = 0; j < np; ++j) {
                if (!(word_slots[j].any & bit))
                    continue;
                uint32_t flags = ((word_slots[j].strict & bit) ? kPlainAllowed : 0) |
                                 ((word_slots[j].typo & bit) ? kTypoAllowed : 0) | (space ? kAfterSpaces : 0);
                Match r = token_score(name, padded, flags, *p.positive[j]);
                if (!r.matched)
                    continue;
                int32_t s = std::clamp(r.score, -32768, 32767);
                total = std::clamp(total + s, -32768, 32767);
                h.matched |= static_cast<uint8_t>(1u << (j % 8));
                if (j < 4)
                    h.scores |= static_cast<uint64_t>(static_cast<uint16_t>(std::max(s, 0))) << (16 * j);
            }
            if (!p.joined.empty() && h.matched == p.all_mask)
                total = std::min(total + spelled(name, p.joined), 32767);
            h.total = static_cast<int16_t>(total);
            for (size_t k = 0; k < p.negated.size(); ++k) {
                if (!(word_slots[np + k].any & bit))
                    continue;
                const Token& t = *p.negated[k];
                bool hit = t.kind != kFuzzy ? token_score(name, nullptr, kAllFlags, t).matched : in_order(name, t.text);
                if (hit) {
                    h.flags |= kNameNegated;
                    break;
                }
            }
            bool keep;
            if (np > 0 && h.matched == 0) {
                keep = (h.flags & kNameNegated) != 0;
            } else if (h.flags & kNameNegated) {
                keep = true;
            } else if (name_filters(p, name, idx.ext_slot(n))) {
                h.flags |= kNamePassed;
                auto [first, end] = idx.postings(n);
                out.entries += end > first ? end - first : 0;
                keep = true;
            } else {
                keep = h.matched != 0;
            }
            if (!keep)
                continue;
            out.records.push_back(h);
            accepted[w] |= bit;
        }
    }
    return out;
}

// Estimated names of the index that pass `keep`, from a sample of one bitmap
// word in 64: the names whose bit is set in the word's `mask` of the token.
template <class Keep>
double sampled_names(const index::Index& idx, const Token& t, uint64_t TokenBits::Word::*mask, Keep keep) {
    TokenBits bits(idx, t);
    const uint64_t u = idx.names();
    double sum = 0;
    for (uint64_t w = 0; w < idx.name_blocks(); w += 64) {
        for (uint64_t m = bits.word(w).*mask; m; m &= m - 1) {
            uint64_t n = 64 * w + static_cast<uint64_t>(std::countr_zero(m));
            if (n >= u)
                break;
            sum += static_cast<double>(keep(static_cast<uint32_t>(n)));
        }
    }
    return sum * 64.0;
}

// Estimated names that bear the word well enough without a typo that the
// scorer never tries one.
double strong_names(const index::Index& idx, const Token& t) {
    const int32_t need = 24 * static_cast<int32_t>(t.text.size()) + 2;
    return sampled_names(idx, t, &TokenBits::Word::strict, [&](uint32_t n) {
        index::NameBytes nb = idx.uname(n);
        std::string_view name = nb.view();
        Match r = token_score(name, nullptr, kPlainAllowed, t);
        return r.matched && r.score >= length_penalty(static_cast<int64_t>(name.size())) + need;
    });
}

}  // namespace

std::shared_ptr<NameTable> score_names(const index::Index& idx, const Query& q,
                                       const std::vector<const Token*>& positive,
                                       const std::vector<const Token*>& negated, const NameTable* cached,
                                       const NameSet* scope, uint64_t fanout_min) {
    auto table = std::make_shared<NameTable>();
    bool name_checks = !q.not_exts.empty();
    for (const Glob& g : q.globs) {
        bool all_plain = true, all_named = true;
        for (const Alt& a : g.alts) {
            if (a.anchor != 0 || !a.dirs.empty() || !a.name)
                all_plain = false;
            if (!a.name)
                all_named = false;
        }
        if ((g.negated && all_plain) || (!g.negated && all_named))
            name_checks = true;
    }
    if (name_checks && q.name_ok_always())
        name_checks = false;
    if (positive.empty() && negated.empty() && q.exts.empty() && !q.name_re && !name_checks) {
        table->all_names = true;
        table->entries = idx.entries();
        return table;
    }
    Prepared p{idx, q,      positive, negated,     {}, {}, {},   name_checks, false, q.joined(),
               0,   cached, scope,    idx.names(), {}, {}, true, {},          {}};
    p.single_ext = positive.size() == 1 && negated.empty() && !q.exts.empty();
    for (const Token* t : positive)
        p.plans.emplace_back(idx, *t);
    for (const Token* t : negated)
        p.plans.emplace_back(idx, *t);
    for (const Glob& g : q.globs) {
        if (g.negated)
            continue;
        std::vector<TokenBits> group;
        bool usable = !g.alts.empty();
        for (const Alt& a : g.alts) {
            if (!a.name || a.name->type == Part::Type::Deep) {
                usable = false;
                break;
            }
            std::string lit = alt_literal(*a.name);
            if (lit.empty()) {
                usable = false;
                break;
            }
            group.emplace_back(idx, literal_token(std::move(lit)));
        }
        if (usable)
            p.glob_groups.push_back(std::move(group));
    }
    for (const std::string& e : q.exts) {
        unsigned slot = index::kExtOther;
        if (auto key = index::ext_key(e)) {
            for (unsigned s = 1; s < 255; ++s) {
                if (idx.ext_table(s) == *key) {
                    slot = s;
                    break;
                }
            }
        }
        p.wanted[slot / 64] |= uint64_t{1} << (slot % 64);
    }
    for (unsigned slot = 0; slot < 256; ++slot) {
        if (slot_wanted(p, static_cast<uint8_t>(slot)))
            p.wanted_list.push_back(static_cast<uint8_t>(slot));
    }
    p.ext_slots = idx.section(21);
    // A glob or an extension alone: every test of a name but an extension
    // outside the table reads no byte of it.
    p.needs_name = !positive.empty() || !negated.empty() || name_checks || q.name_re || !p.joined.empty() ||
                   slot_wanted(p, index::kExtOther);
    p.dot_column = idx.feature_column(105);
    p.app_column = idx.feature_column(106);
    size_t np = std::min<size_t>(positive.size(), 8);
    p.all_mask = np >= 8 ? 0xFF : static_cast<uint8_t>((1u << np) - 1);

    uint64_t words = idx.name_blocks();
    uint64_t blocks = (words + kBlockWords - 1) / kBlockWords;
    std::tie(table->accepted, table->starts) = take_pair(words);
    table->blocks = take_blocks(blocks);
    uint64_t estimate = cached ? cached->records : scope ? (scope->by_names ? scope->count : scope->nonzero) : words;
    auto run_block = [&](BlockBuffers& buffers, size_t i) {
        uint64_t w0 = i * kBlockWords;
        size_t n = static_cast<size_t>(std::min<uint64_t>(kBlockWords, words - w0));
        return score_block(p, i, std::span(table->accepted).subspan(w0, n), std::span(table->starts).subspan(w0, n),
                           std::move(table->blocks[i]), buffers);
    };
    std::vector<BlockOut> outs;
    if (estimate <= fanout_min) {
        BlockBuffers buffers(p.plans.size());
        for (size_t i = 0; i < blocks; ++i)
            outs.push_back(run_block(buffers, i));
    } else {
        size_t t = pool_threads();
        outs = par_each_homed(
            blocks, blocks == 0 ? 0 : std::min<size_t>(blocks - 1, t - 1), [&] { return BlockBuffers(p.plans.size()); },
            run_block);
    }
    for (size_t i = 0; i < outs.size(); ++i) {
        table->records += outs[i].records.size();
        table->entries += outs[i].entries;
        table->blocks[i] = std::move(outs[i].records);
    }
    return table;
}

namespace {

// A folder's memo from its own name's record alone.
DirMemo own_memo(const NameTable& t, const index::Index& idx, uint32_t f) {
    const NameHit* rec = t.find(idx.name_id(idx.folder_entry(f)));
    if (!rec)
        return DirMemo{};
    return (rec->flags & kNameNegated) ? DirMemo{0, kExcluded} : DirMemo{rec->scores, uint32_t{rec->matched} * 257u};
}

// Merges the memo of a folder's parent into the folder's own.
void inherit_memo(DirMemo& m, const DirMemo& up) {
    if (up.bits == kExcluded || m.bits == kExcluded) {
        m.bits = kExcluded;
    } else {
        m.scores = lane_max(m.scores, up.scores);
        m.bits |= up.bits & 0xFF;
    }
}

}  // namespace

const std::vector<DirMemo>& NameTable::folder_memos(const index::Index& idx, uint64_t fanout_min) const {
    std::call_once(memos_once_, [&] {
        uint64_t folders = idx.folders();
        std::vector<DirMemo> out = take_memos(folders);
        if (folders > 0)
            out[0] = DirMemo{};
        auto own = [&](int&, size_t c) {
            for (uint64_t f = std::max<uint64_t>(1, 4096 * c); f < std::min<uint64_t>(folders, 4096 * (c + 1)); ++f)
                out[f] = own_memo(*this, idx, static_cast<uint32_t>(f));
            return 0;
        };
        size_t chunks = static_cast<size_t>((folders + 4095) / 4096);
        size_t t = pool_threads();
        auto inherit = [&](uint32_t f) { inherit_memo(out[f], out[idx.folder_parent(f)]); };
        const index::MemoPlan& plan = idx.memo_plan();
        if (folders <= fanout_min) {
            int unused = 0;
            for (size_t c = 0; c < chunks; ++c)
                own(unused, c);
            for (uint64_t f = 1; f < folders; ++f)
                inherit(static_cast<uint32_t>(f));
        } else {
            par_each(
                chunks, chunks == 0 ? 0 : std::min(chunks - 1, t - 1), [] { return 0; }, own);
            for (uint32_t f : plan.order) {
                if (f != 0)
                    inherit(f);
            }
            size_t n = plan.spans.size();
            par_each(
                n, n == 0 ? 0 : std::min(n - 1, t - 1), [] { return 0; },
                [&](int&, size_t i) {
                    for (uint32_t f = plan.spans[i][1]; f < plan.spans[i][2]; ++f)
                        inherit(f);
                    return 0;
                });
        }
        memos_ = std::move(out);
    });
    return memos_;
}

std::vector<DirMemo> NameTable::marked_memos(const index::Index& idx, std::span<const uint64_t> marked,
                                             uint64_t fanout_min) const {
    uint64_t folders = idx.folders();
    std::vector<DirMemo> out = take_memos(folders);
    if (folders > 0)
        out[0] = DirMemo{};
    auto is_marked = [&](uint32_t f) { return f / 64 < marked.size() && ((marked[f / 64] >> (f % 64)) & 1); };
    // Parents first, so that a parent's memo is complete when a child reads it.
    auto step = [&](uint32_t f) {
        if (f == 0 || !is_marked(f))
            return;
        DirMemo m = own_memo(*this, idx, f);
        inherit_memo(m, out[idx.folder_parent(f)]);
        out[f] = m;
    };
    if (folders <= fanout_min) {
        for (uint64_t f = 1; f < folders; ++f)
            step(static_cast<uint32_t>(f));
        return out;
    }
    const index::MemoPlan& plan = idx.memo_plan();
    for (uint32_t f : plan.order)
        step(f);
    size_t n = plan.spans.size();
    par_each(
        n, n == 0 ? 0 : std::min(n - 1, pool_threads() - 1), [] { return 0; },
        [&](int&, size_t i) {
            uint32_t first = plan.spans[i][1], end = plan.spans[i][2];
            for (uint32_t w = first / 64; w <= (end - 1) / 64 && first < end; ++w) {
                uint64_t m = w < marked.size() ? marked[w] : 0;
                for (; m; m &= m - 1) {
                    auto f = static_cast<uint32_t>(64 * w + static_cast<unsigned>(std::countr_zero(m)));
                    if (f >= first && f < end)
                        step(f);
                }
            }
            return 0;
        });
    return out;
}

std::optional<NameHit> record_of(const Scan& s, uint32_t n, Worker& w) {
    if (s.table) {
        const NameHit* h = s.table->find(n);
        return h ? std::optional<NameHit>(*h) : std::nullopt;
    }
    if (auto it = w.names.find(n); it != w.names.end())
        return it->second;
    auto r = name_hit(s.idx.uname(n).view(), s.q, s.positive, s.negated, s.joined);
    w.names.emplace(n, r);
    return r;
}

bool in_ranges(const Ranges& r, uint32_t e) {
    if (r.empty() || e < r.front().first)
        return false;
    // The last range starting at or before e, halving without branches: a
    // glob's ranges are asked once per candidate entry, in no order, and a
    // branch per step mispredicted about every other time.
    const std::pair<uint32_t, uint32_t>* base = r.data();
    for (size_t n = r.size(); n > 1;) {
        size_t half = n / 2;
        base = base[half].first <= e ? base + half : base;
        n -= half;
    }
    return e < base->second;
}

DirMemo memo_of(const Scan& s, uint32_t f, Worker& w) {
    if (f == 0)
        return {};
    if (s.memos && f < s.memos->size())
        return (*s.memos)[f];
    if (auto it = w.memos.find(f); it != w.memos.end())
        return it->second;
    // Walk up to the first folder with a memo, then fill the chain top-down.
    std::vector<uint32_t> chain;
    uint32_t cur = f;
    DirMemo above{};
    while (cur != 0) {
        if (auto it = w.memos.find(cur); it != w.memos.end()) {
            above = it->second;
            break;
        }
        chain.push_back(cur);
        cur = s.idx.folder_parent(cur);
    }
    for (size_t i = chain.size(); i-- > 0;) {
        uint32_t folder = chain[i];
        uint32_t n = s.idx.name_id(s.idx.folder_entry(folder));
        std::optional<NameHit> rec = record_of(s, n, w);
        DirMemo m;
        if (rec && (rec->flags & kNameNegated)) {
            m = {0, kExcluded};
        } else {
            uint64_t own_scores = rec ? rec->scores : 0;
            uint32_t own_bits = rec ? uint32_t{rec->matched} * 257u : 0;
            if (above.bits == kExcluded) {
                m = {own_scores, kExcluded};
            } else {
                m = {lane_max(own_scores, above.scores), own_bits | (above.bits & 0xFF)};
            }
        }
        w.memos.emplace(folder, m);
        above = m;
    }
    return above;
}

void entry_step(const Scan& s, uint32_t e, const NameHit& r, TopK& top, Worker& w) {
    const index::Index& idx = s.idx;
    if (s.ranges && !in_ranges(*s.ranges, e))
        return;
    uint32_t f = idx.parent_folder(e);
    DirMemo m{};
    // The memo test comes first: most candidates of a word that drives the
    // search miss another word, and their flags and dates are not read.
    if (s.use_memo) {
        const uint32_t all = s.parts >= 32 ? ~0u : ((1u << s.parts) - 1);
        m = memo_of(s, f, w);
        if (m.bits == kExcluded || ((m.bits | r.matched) & all) != all)
            return;
    }
    uint8_t flags = idx.flags(e);
    uint8_t kind = flags & 3;
    if (s.q.kind && kind != *s.q.kind && !(kind == 2 && *s.q.kind == 1 && s.q.apps))
        return;
    if (s.q.size.lo != 0 || s.q.size.hi != UINT64_MAX) {
        uint64_t size = idx.size(e);
        if (size < s.q.size.lo || size > s.q.size.hi)
            return;
    }
    uint32_t mtime = idx.mtime(e);
    if (mtime < s.q.mtime.from || mtime > s.q.mtime.to)
        return;
    int32_t score = r.total;
    if (s.use_memo) {
        for (uint64_t i = 0; i < s.parts; ++i) {
            if (r.matched & (1u << i))
                continue;
            score += i < 4 ? (3 * lane(m.scores, static_cast<unsigned>(i))) / 4 : 6;
        }
        if (s.slash_bits != 0) {
            if ((r.matched & s.last_bit) == 0)
                score -= 40;
            if (((m.bits >> 7) & r.matched & 0xFE & s.slash_bits) != 0)
                score += 30;
        }
    }
    if (s.hidden && e / 64 < s.hidden->size() && ((*s.hidden)[e / 64] >> (e % 64) & 1))
        return;
    if (r.flags & kNameDot)
        score -= 8;
    if (flags & walk::kHidden)
        score -= 8;
    if ((r.flags & kNameApp) && (kind == 1 || kind == 2))
        score += 25;
    score += internal::recency(s.now, mtime);
    score += idx.folder_bias(f);
    uint64_t key = entry_key(score, e, kind == 0);
    if (key <= top.floor)
        return;
    if (s.q.path_re || !s.path_globs.empty()) {
        idx.path(e, w.path);
        if (s.q.path_re && !internal::search(s.q.path_re, w.path))
            return;
        std::optional<std::string_view> base;
        if (s.q.root)
            base = std::string_view(*s.q.root);
        for (const Glob* g : s.path_globs) {
            if (!g->matches_path(w.path, base))
                return;
        }
    }
    top.push(key);
}

namespace {

// One bit per 64 entries, set where a block meets one of the ranges.
std::vector<uint64_t> range_blocks(const Ranges& r, uint64_t entries) {
    std::vector<uint64_t> bits((entries + 4095) / 4096, 0);
    for (auto [first, end] : r) {
        uint64_t last = std::min<uint64_t>(end, entries);
        for (uint64_t b = first / 64; first < last && b <= (last - 1) / 64; ++b)
            bits[b / 64] |= uint64_t{1} << (b % 64);
    }
    return bits;
}

std::vector<Hit> selective(const Scan& s, uint64_t k, uint64_t fanout_min) {
    std::vector<std::pair<uint32_t, const NameHit*>> items;
    const NameTable& t = *s.table;
    items.reserve(t.records);  // grown one by one, a typo's many names were moved several times
    for (size_t b = 0; b < t.blocks.size(); ++b) {
        if (t.blocks[b].empty())
            continue;
        size_t j = 0;
        uint64_t w_end = std::min<uint64_t>((b + 1) * kBlockWords, t.accepted.size());
        for (uint64_t w = b * kBlockWords; w < w_end; ++w) {
            uint64_t bits = t.accepted[w];
            while (bits) {
                unsigned bit = static_cast<unsigned>(std::countr_zero(bits));
                bits &= bits - 1;
                const NameHit& h = t.blocks[b][j++];
                if (h.flags & kNamePassed)
                    items.emplace_back(static_cast<uint32_t>(w * 64 + bit), &h);
            }
        }
    }
    // Without folder memos an entry scores at most its name's total, the
    // most recency (10), the bonus of an app and the best bias of the
    // folders holding the name: a name whose bound can't pass the kept
    // floor is passed over without reading its entries' records. Without a
    // word every name totals 0, the bound then seldom passes a name over
    // and its read costs more than it saves.
    const bool bounded = !s.use_memo && s.parts > 0;
    // Most postings of the names a glob's name part passes lie outside its
    // folders' ranges: a bit per block of 64 entries passes over most of them
    // before the search of the ranges.
    const std::vector<uint64_t> blocks = s.ranges ? range_blocks(*s.ranges, s.idx.entries()) : std::vector<uint64_t>{};
    auto bound = [&](uint32_t n, const NameHit& r) {
        return int64_t{r.total} + 10 + ((r.flags & kNameApp) ? 25 : 0) - ((r.flags & kNameDot) ? 8 : 0) +
               s.idx.best_bias(n);
    };
    return top_k(items.size(), t.entries, k, fanout_min, [&](size_t from, size_t to, TopK& top) {
        Worker w;
        for (size_t i = from; i < to; ++i) {
            if (bounded && bound_key(bound(items[i].first, *items[i].second)) <= top.floor)
                continue;
            auto [first, end] = s.idx.postings(items[i].first);
            for (uint32_t pos = first; pos < end; ++pos) {
                uint32_t e = s.idx.posting(pos);
                if (e < s.lo || e >= s.hi)
                    continue;
                if (!blocks.empty() && !((blocks[e / 4096] >> (e / 64 % 64)) & 1))
                    continue;
                entry_step(s, e, *items[i].second, top, w);
            }
        }
    });
}

// Whole-range scan: every entry of the search ranges, in blocks of 1024
// entries, candidates found through the table's dense view, or with
// `looked_up` through the table itself (glob ranges holding fewer entries
// than the names passed: the dense view would cost a pass over every name).
std::vector<Hit> full(const Scan& s, uint64_t k, uint64_t fanout_min, bool looked_up = false) {
    const index::Index& idx = s.idx;
    const std::vector<Short>* dense = looked_up ? nullptr : &s.table->dense(idx, fanout_min);
    Scan scan = s;
    if (s.use_memo)
        scan.memos = &s.table->folder_memos(idx, fanout_min);
    scan.ranges = nullptr;  // the entries below are those of the ranges
    Ranges whole;
    if (s.hi > s.lo)
        whole.emplace_back(static_cast<uint32_t>(s.lo), static_cast<uint32_t>(s.hi));
    const Ranges& rs = s.ranges ? *s.ranges : whole;
    std::vector<uint64_t> sums(rs.size() + 1, 0);
    for (size_t i = 0; i < rs.size(); ++i)
        sums[i + 1] = sums[i] + (rs[i].second - rs[i].first);
    uint64_t total = sums.back();
    const Query& q = s.q;
    bool prune = q.kind || q.size.lo != 0 || q.size.hi != UINT64_MAX || q.mtime.from != 0 || q.mtime.to != UINT32_MAX;
    auto skip_block = [&](uint64_t b) {
        index::Index::Summary sm = idx.summary(b);
        if (index::decode_size(sm.max_size) < q.size.lo)
            return true;
        if (sm.max_mtime < q.mtime.from || sm.min_mtime > q.mtime.to)
            return true;
        if (q.kind && !((sm.kinds >> *q.kind) & 1) && !(((sm.kinds >> 2) & 1) && q.apps))
            return true;
        return false;
    };
    return top_k(total, total, k, fanout_min, [&](size_t from, size_t to, TopK& top) {
        Worker w;
        size_t r = static_cast<size_t>(std::upper_bound(sums.begin(), sums.end(), from) - sums.begin()) - 1;
        uint64_t pos = from;
        while (pos < to) {
            while (sums[r + 1] <= pos)
                ++r;
            uint64_t n = std::min<uint64_t>(to, sums[r + 1]) - pos;
            uint32_t e = static_cast<uint32_t>(rs[r].first + (pos - sums[r]));
            uint32_t end = static_cast<uint32_t>(e + n);
            while (e < end) {
                uint32_t block_end = static_cast<uint32_t>(std::min<uint64_t>(end, (uint64_t{e} / 1024 + 1) * 1024));
                if (prune && skip_block(e / 1024)) {
                    e = block_end;
                    continue;
                }
                for (; e < block_end; ++e) {
                    NameHit h;
                    if (dense) {
                        const Short& v = (*dense)[idx.name_id(e)];
                        if (!(v.flags & kNamePassed))
                            continue;
                        h.total = v.total;
                        h.matched = v.matched;
                        h.flags = v.flags;
                    } else {
                        const NameHit* r = s.table->find(idx.name_id(e));
                        if (!r || !(r->flags & kNamePassed))
                            continue;
                        h = *r;
                    }
                    entry_step(scan, e, h, top, w);
                }
            }
            pos += n;
        }
    });
}

// A glob whose folder part is not settled by the name tests alone.
bool needs_path_test(const Glob& g) {
    return !g.names_only();
}

}  // namespace

void prepare_scan(Scan& s, const std::vector<const Token*>& positive, const std::vector<const Token*>& negated,
                  uint32_t now) {
    s.parts = positive.size();
    s.slash_bits = 0;
    for (size_t i = 0; i < positive.size() && i < 32; ++i) {
        if (positive[i]->linked)
            s.slash_bits |= 1u << i;
    }
    s.last_bit = s.slash_bits ? 1u << (31 - std::countl_zero(s.slash_bits)) : 0;
    s.now = now;
    s.use_memo = !negated.empty() || positive.size() > 1;
    s.path_globs.clear();
    for (const Glob& g : s.q.globs) {
        if (needs_path_test(g))
            s.path_globs.push_back(&g);
    }
}

std::optional<std::pair<uint64_t, uint64_t>> Searcher::scope_range(const Query& query) const {
    const index::Index& idx = *live_.index;
    if (!query.root)
        return std::pair<uint64_t, uint64_t>{1, idx.entries()};
    auto e = idx.lookup(*query.root);
    if (!e)
        return std::nullopt;
    uint64_t f = idx.dirs_before(*e);
    if (f >= idx.folders() || idx.folder_entry(static_cast<uint32_t>(f)) != *e)
        return std::nullopt;
    auto [first, end] = idx.subtree(static_cast<uint32_t>(f));
    return std::pair<uint64_t, uint64_t>{first, end};
}

std::vector<Hit> Searcher::search_base(const Query& query) const {
    const index::Index& idx = *live_.index;
    auto scope = scope_range(query);
    if (!scope)
        return {};
    auto [lo, hi] = *scope;
    uint64_t k = std::min<uint64_t>(query.limit, idx.entries());
    if (k == 0)
        return {};
    std::vector<const Token*> positive, negated;
    for (const Token& t : query.tokens)
        (t.negated ? negated : positive).push_back(&t);

    std::optional<Ranges> ranges;
    if (!(opt_.force_off & kGlobRanges)) {
        ranges = glob_ranges(idx, query, lo, hi);
        if (ranges && ranges->empty())
            return {};
    }

    uint64_t u = idx.names();
    std::optional<std::pair<uint64_t, uint64_t>> key_range;
    if (query.root && hi - lo <= u / 4)
        key_range = std::pair{lo, hi};

    // What the strategies read; the scope set only for a small in: folder.
    std::shared_ptr<const NameSet> scope_set;
    auto input = [&, lo = lo, hi = hi](uint8_t strategy) {
        if (key_range && !scope_set)
            scope_set = scope_names(lo, hi);
        StrategyInput in{idx, query, positive, negated, lo, hi};
        in.ranges = ranges ? &*ranges : nullptr;
        in.scope = scope_set.get();
        in.hidden = live_.hidden;
        in.now = now();
        in.k = k;
        in.fanout_min = opt_.fanout_min;
        in.forced = (opt_.force_on & strategy) != 0;
        in.driven_max = opt_.driven_max;
        in.named_forced = (opt_.force_on & kNamed) != 0;
        in.named_off = (opt_.force_off & kNamed) != 0;
        in.stats = opt_.stats;
        return in;
    };

    bool single = positive.size() == 1 && positive[0]->kind == kFuzzy;
    if (single && !ranges && !(opt_.force_off & kRanked) && !query.kind && query.size.lo == 0 &&
        query.size.hi == UINT64_MAX && query.mtime.from == 0 && query.mtime.to == UINT32_MAX && !query.path_re) {
        bool forced = (opt_.force_on & kRanked) != 0;
        bool served = false;
        if (!forced && live_.cache) {
            std::shared_ptr<const Scored> cached;
            {
                std::lock_guard lock(live_.cache->mu_);
                cached = live_.cache->cached_;
            }
            served = cached && cached->source == &idx && NameKey::of(query, key_range).narrows(cached->key);
        }
        if (!served) {
            const Token& t = *positive[0];
            double est = class_estimate(idx, t);
            bool go = forced || est >= 20000.0;
            bool letters = std::all_of(t.text.begin(), t.text.end(),
                                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
            if (!go && !query.root && est >= 1000.0 && letters) {
                // With an extension the sample below counts a subset of these
                // names against the same bound, so it decides alone.
                if (query.exts.empty()) {
                    TokenBits bits(idx, t);
                    double sum = 0;
                    for (uint64_t w = 0; w < idx.name_blocks(); w += 64)
                        sum += std::popcount(bits.word(w).any);
                    go = sum * 64.0 >= 20000.0;
                } else {
                    go = true;
                }
            }
            // The extension's sample comes before the typo test: it reads a
            // byte per sampled name where the typo test reads and scores the
            // name, and few names carry both the word and the extension.
            if (go && !forced && !query.exts.empty()) {
                // The ranked search's bound ignores the extension: it pays only
                // when many names carry both the word and a wanted extension.
                std::array<uint64_t, 4> wanted{};
                for (const std::string& e : query.exts) {
                    uint8_t slot = index::kExtOther;
                    if (auto key = index::ext_key(e))
                        slot = idx.find_ext(*key);
                    wanted[slot / 64] |= uint64_t{1} << (slot % 64);
                }
                go = sampled_names(idx, t, &TokenBits::Word::any, [&](uint32_t n) {
                         uint8_t slot = idx.ext_slot(n);
                         return ((wanted[slot / 64] >> (slot % 64)) & 1) != 0;
                     }) >= 20000.0;
            }
            if (go && !forced && t.typos > 0 && strong_names(idx, t) < 1024.0) {
                // A word that few names bear whole is answered mostly through
                // typos, whose scores keep the ranked search's floor low: it
                // then verifies nearly every candidate name, in several passes.
                go = false;
            }
            if (go) {
                if (auto hits = ranked(input(kRanked), est < 20000.0)) {
                    if (opt_.stats)
                        ++opt_.stats->ranked;
                    return std::move(*hits);
                }
                if (opt_.stats)
                    ++opt_.stats->ranked_declined;
            }
        }
    }

    std::optional<size_t> wide_driver;
    if ((positive.size() >= 2 || !negated.empty()) && !(opt_.force_off & kDriven)) {
        if (auto hits = driven(input(kDriven), &wide_driver)) {
            if (opt_.stats)
                ++opt_.stats->driven;
            return std::move(*hits);
        }
    }

    if (!ranges && !(opt_.force_off & kSpread) && positive.size() >= 2) {
        // The cache's list serves only the index it was built from.
        std::pair<int32_t, std::vector<uint32_t>> own;
        const std::pair<int32_t, std::vector<uint32_t>>* top = live_.cache ? &live_.cache->top_dirs(idx) : nullptr;
        if (!top || live_.cache->top_source_ != &idx) {
            own = top_dirs(idx);
            top = &own;
        }
        if (auto hits = spread(input(kSpread), *top)) {
            if (opt_.stats)
                ++opt_.stats->spread;
            return std::move(*hits);
        }
    }

    if (wide_driver) {
        if (auto hits = driven_wide(input(kDriven), *wide_driver)) {
            if (opt_.stats) {
                ++opt_.stats->driven;
                ++opt_.stats->driven_wide;
            }
            return std::move(*hits);
        }
    }

    NameKey key = NameKey::of(query, key_range);
    std::shared_ptr<const Scored> entry;
    if (live_.cache) {
        std::lock_guard lock(live_.cache->mu_);
        entry = live_.cache->cached_;
    }
    if (entry && entry->source != &idx)
        entry.reset();  // a table of another index is never reused
    std::shared_ptr<const NameTable> table;
    if (entry && entry->key == key) {
        table = entry->table;
    } else {
        const NameTable* prior = nullptr;
        const NameSet* scope = nullptr;
        if (entry && key.narrows(entry->key)) {
            prior = entry->table.get();
        } else if (key_range) {
            if (!scope_set)
                scope_set = scope_names(lo, hi);
            scope = scope_set.get();
        }
        table = score_names(idx, query, positive, negated, prior, scope, opt_.fanout_min);
        if (live_.cache) {
            auto fresh = std::make_shared<Scored>();
            fresh->source = &idx;
            fresh->key = std::move(key);
            fresh->table = table;
            fresh->used = std::chrono::steady_clock::now();
            std::lock_guard lock(live_.cache->mu_);
            live_.cache->cached_ = std::move(fresh);
        }
    }
    Scan s{idx, query, table.get(), live_.hidden};
    s.ranges = ranges ? &*ranges : nullptr;
    prepare_scan(s, positive, negated, now());
    s.lo = lo;
    s.hi = hi;
    // The postings walk costs more per entry than the scan does, so it pays
    // below a share of the index: a fixed count would send larger indexes to
    // the whole-range scan for the same share of hits.
    const uint64_t selective_max =
        opt_.selective_max == 0
            ? 0
            : std::max(opt_.selective_max, idx.entries() / std::max<uint64_t>(1, opt_.selective_share));
    if (!table->all_names && ranges) {
        // A glob whose folders hold fewer entries than the postings of the
        // names it passes, and few enough that a look-up per entry costs less
        // than the dense view: those entries are read in order instead.
        uint64_t inside = 0;
        for (auto [first, end] : *ranges)
            inside += end - first;
        if (inside <= table->entries && inside <= selective_max)
            return full(s, k, opt_.fanout_min, true);
    }
    if (!table->all_names && table->entries <= selective_max)
        return selective(s, k, opt_.fanout_min);
    return full(s, k, opt_.fanout_min);
}

std::shared_ptr<const NameSet> Searcher::scope_names(uint64_t lo, uint64_t hi) const {
    const index::Index& idx = *live_.index;
    std::unique_lock<std::mutex> lock;
    if (live_.cache) {
        lock = std::unique_lock(live_.cache->scope_mu_);
        auto& sc = live_.cache->scope_;
        if (sc && sc->first == std::pair{lo, hi} && sc->second->source == &idx)
            return sc->second;
    }
    auto built = std::make_shared<NameSet>(idx.name_blocks());
    if (lo < hi) {
        for (uint64_t e = lo; e < hi; ++e)
            built->add(idx.name_id(static_cast<uint32_t>(e)));
        uint32_t f = idx.parent_folder(static_cast<uint32_t>(lo));
        while (f != 0) {
            built->add(idx.name_id(idx.folder_entry(f)));
            f = idx.folder_parent(f);
        }
    }
    built->source = &idx;
    std::shared_ptr<const NameSet> out = std::move(built);
    if (live_.cache)
        live_.cache->scope_ = std::pair{std::pair{lo, hi}, out};
    return out;
}

}  // namespace kestrin::query
