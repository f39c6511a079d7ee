// Glob range resolution: the folder parts of a glob walked over the index's
// folder tree, giving the entry ranges of the matched folders.
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <bit>

#include "kestrin/index.h"
#include "kestrin/index/names.h"
#include "kestrin/query/internal/names.h"
#include "kestrin/query/internal/scan.h"
#include "kestrin/query/internal/util.h"

namespace kestrin::query {
namespace {

std::string_view folder_name(const index::Index& idx, uint32_t f, index::NameBytes& keep) {
    keep = idx.uname(idx.name_id(idx.folder_entry(f)));
    return keep.view();
}

// Every folder reached from `start` by matching `parts` one level each ("**"
// takes zero or more levels). Each (folder, part) state is visited once.
void walk(const index::Index& idx, uint32_t start, const std::vector<Part>& parts, std::vector<uint32_t>& out) {
    absl::flat_hash_set<uint64_t> seen;
    std::vector<std::pair<uint32_t, size_t>> stack{{start, 0}};
    index::NameBytes keep;
    while (!stack.empty()) {
        auto [f, pi] = stack.back();
        stack.pop_back();
        if (!seen.insert((uint64_t{f} << 16) | pi).second)
            continue;
        if (pi == parts.size()) {
            out.push_back(f);
            continue;
        }
        uint32_t first = idx.first_child(f);
        uint32_t c0 = static_cast<uint32_t>(idx.dirs_before(first));
        uint32_t c1 = static_cast<uint32_t>(idx.dirs_before(first + idx.child_count(f)));
        const Part& part = parts[pi];
        if (part.type == Part::Type::Deep) {
            stack.emplace_back(f, pi + 1);
            for (uint32_t c = c0; c < c1; ++c)
                stack.emplace_back(c, pi);
        } else {
            for (uint32_t c = c0; c < c1; ++c) {
                if (part.matches(folder_name(idx, c, keep)))
                    stack.emplace_back(c, pi + 1);
            }
        }
    }
}

uint32_t root_folder(const index::Index& idx, const Query& q) {
    if (!q.root)
        return 0;
    auto e = idx.lookup(*q.root);
    if (!e)
        return 0;
    uint64_t d = idx.dirs_before(*e);
    if (d < idx.folders() && idx.folder_entry(static_cast<uint32_t>(d)) == *e)
        return static_cast<uint32_t>(d);
    return 0;
}

}  // namespace

std::optional<Ranges> alt_ranges(const index::Index& idx, const Query& q, const Alt& alt) {
    uint32_t start = 0;
    bool floating = true;
    if (alt.anchor == 2) {
        floating = false;
    } else if (alt.anchor == 1 && q.root) {
        floating = false;
        start = root_folder(idx, q);
    } else {
        start = root_folder(idx, q);
    }
    std::vector<uint32_t> matched;
    bool subtree = false;
    if (alt.dirs.empty() && alt.name && !floating) {
        matched.push_back(start);
    } else {
        if (alt.dirs.empty())
            return std::nullopt;
        std::vector<Part> parts = alt.dirs;
        if (parts.back().type == Part::Type::Deep) {
            while (!parts.empty() && parts.back().type == Part::Type::Deep)
                parts.pop_back();
            subtree = true;
        }
        if (parts.empty())
            return std::nullopt;
        if (!alt.name)
            subtree = true;
        if (!floating) {
            walk(idx, start, parts, matched);
        } else {
            size_t lit = parts.size();
            for (size_t i = parts.size(); i-- > 0;) {
                if (parts[i].type == Part::Type::Lit) {
                    lit = i;
                    break;
                }
            }
            if (lit == parts.size()) {
                std::vector<Part> deep{Part{}};
                deep[0].type = Part::Type::Deep;
                deep.insert(deep.end(), parts.begin(), parts.end());
                walk(idx, start, deep, matched);
            } else {
                const std::string& text = parts[lit].lit;
                std::vector<Part> head(parts.begin(), parts.begin() + static_cast<ptrdiff_t>(lit) + 1);
                std::vector<Part> tail(parts.begin() + static_cast<ptrdiff_t>(lit) + 1, parts.end());
                Token t;
                t.text = text;
                t.mask = class_mask(text);
                t.rest_mask = t.mask;
                t.kind = kExact;
                TokenBits bits(idx, t);
                uint32_t lo = idx.first_child(start), hi = idx.subtree_end(start);
                std::vector<std::string> chain;
                index::NameBytes keep;
                // The names equal to the literal, found block by block on the
                // pool, in name order. A name's key holds its length and first
                // letter (after a leading dot) lowered: names that differ there
                // are passed over without being decoded.
                constexpr uint32_t kLengthAndFirst = 0xFF00FF00;
                uint32_t want_key = index::name_key(text, 0) & kLengthAndFirst;
                uint64_t words = idx.name_blocks();
                size_t chunks = static_cast<size_t>((words + 63) / 64);
                size_t extra = idx.names() <= 4096 || chunks == 0 ? 0 : std::min(chunks - 1, pool_threads() - 1);
                std::vector<std::vector<uint32_t>> equal = par_each(
                    chunks, extra, [] { return 0; },
                    [&](int&, size_t c) {
                        std::vector<uint32_t> found;
                        for (uint64_t w = 64 * c; w < std::min<uint64_t>(words, 64 * c + 64); ++w) {
                            uint64_t m = bits.word(w).any;
                            while (m) {
                                uint32_t n = static_cast<uint32_t>(64 * w + std::countr_zero(m));
                                m &= m - 1;
                                if (n < idx.names() && (idx.name_key(n) & kLengthAndFirst) == want_key &&
                                    internal::eq_fold(idx.uname(n).view(), text))
                                    found.push_back(n);
                            }
                        }
                        return found;
                    });
                // With nothing but "**" before the literal, every folder found
                // (below `start`, named as the literal) matches the head: the
                // names of the folders above it are not read.
                bool literal_head = std::all_of(head.begin(), head.end() - 1,
                                                [](const Part& part) { return part.type == Part::Type::Deep; });
                std::vector<std::string_view> comps;
                for (const std::vector<uint32_t>& found : equal) {
                    for (uint32_t n : found) {
                        auto [p0, p1] = idx.postings(n);
                        for (uint32_t pos = p0; pos < p1; ++pos) {
                            uint32_t e = idx.posting(pos);
                            if (e < lo || e >= hi || (idx.flags(e) & 3) != 1)
                                continue;
                            auto f = idx.folder_of(e);
                            if (!f)
                                continue;
                            bool ok;
                            if (literal_head) {
                                ok = *f != start && *f != 0;
                            } else {
                                chain.clear();
                                for (uint32_t c = *f; c != start && c != 0; c = idx.folder_parent(c))
                                    chain.emplace_back(folder_name(idx, c, keep));
                                comps.assign(chain.rbegin(), chain.rend());
                                ok = parts_match_tail(head, comps);
                            }
                            if (ok)
                                walk(idx, *f, tail, matched);
                        }
                    }
                }
            }
        }
    }
    std::sort(matched.begin(), matched.end());
    matched.erase(std::unique(matched.begin(), matched.end()), matched.end());
    Ranges out;
    for (uint32_t f : matched) {
        uint32_t s = idx.first_child(f);
        uint32_t e = subtree ? idx.subtree_end(f) : s + idx.child_count(f);
        out.emplace_back(s, e);
    }
    return out;
}

std::optional<Ranges> glob_ranges(const index::Index& idx, const Query& q, uint64_t lo, uint64_t hi) {
    std::optional<Ranges> required;
    Ranges excluded;
    bool any_excluded = false;
    for (const Glob& g : q.globs) {
        Ranges all;
        bool usable = true;
        for (const Alt& a : g.alts) {
            auto r = alt_ranges(idx, q, a);
            if (!r) {
                usable = false;
                break;
            }
            all.insert(all.end(), r->begin(), r->end());
        }
        if (!usable)
            continue;
        if (g.negated) {
            if (g.split()) {
                excluded.insert(excluded.end(), all.begin(), all.end());
                any_excluded = true;
            }
            continue;
        }
        Ranges merged = merge(std::move(all));
        required = required ? intersect(*required, merged) : std::move(merged);
    }
    if (!required && !any_excluded)
        return std::nullopt;
    Ranges base = required ? std::move(*required) : Ranges{{0, 0xFFFFFFFFu}};
    Ranges scope{{static_cast<uint32_t>(lo), static_cast<uint32_t>(std::min<uint64_t>(hi, 0xFFFFFFFFu))}};
    Ranges out = lo < hi ? intersect(base, scope) : Ranges{};
    return subtract(out, merge(std::move(excluded)));
}

}  // namespace kestrin::query
