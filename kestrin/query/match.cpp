// One path against a whole query (content search and the overlay).
#include "kestrin/query/internal/match.h"

#include <algorithm>

#include "kestrin/query/internal/regex.h"
#include "kestrin/query/internal/util.h"
#include "kestrin/query/query.h"

namespace kestrin::query {
namespace {

// A token against a folder name, screened like the index screens the same
// name, so an item scores the same whether the index or the overlay holds it.
Match gated_score(std::string_view name, const Token& t) {
    uint32_t flags = gate_flags(t, name_mask(name));
    return flags ? token_score(name, nullptr, flags, t) : Match{};
}

}  // namespace

DirMatch Query::dir_match(std::string_view folder_part) const {
    DirMatch out;
    std::vector<std::string_view> comps = internal::components(folder_part);
    for (const Token& t : tokens) {
        if (!t.negated)
            continue;
        for (std::string_view c : comps) {
            bool hit = t.kind != kFuzzy ? token_score(c, nullptr, kAllFlags, t).matched : in_order(c, t.text);
            if (hit) {
                out.excluded = true;
                break;
            }
        }
        if (out.excluded)
            break;
    }
    size_t i = 0;
    for (const Token& t : tokens) {
        if (t.negated)
            continue;
        if (i >= 8)
            break;
        for (std::string_view c : comps) {
            Match r = gated_score(c, t);
            if (!r.matched)
                continue;
            if (!out.matched[i] || r.score > out.score[i])
                out.score[i] = r.score;
            out.matched[i] = true;
        }
        ++i;
    }
    return out;
}

PathBits Query::path_bits() const {
    PathBits pb;
    uint32_t i = 0;
    for (const Token& t : tokens) {
        if (t.negated)
            continue;
        if (t.linked && i < 32)
            pb.bits |= 1u << i;
        ++i;
    }
    if (pb.bits)
        pb.top = 1u << (31 - std::countl_zero(pb.bits));
    return pb;
}

namespace internal {

bool path_record_ok(const Query& q, std::string_view path, std::string_view name, uint8_t kind, uint64_t size,
                    uint32_t mtime) {
    if (q.root) {
        const std::string& r = *q.root;
        if (path.size() <= r.size() || !path.starts_with(r) || path[r.size()] != '/')
            return false;
    }
    if (name.empty())
        return false;
    if (q.kind) {
        uint8_t k = kind & 3;
        if (k != *q.kind && !(k == 2 && *q.kind == 1 && q.apps))
            return false;
    }
    if (!q.exts.empty()) {
        auto e = extension_of(name);
        if (!e || !ext_listed(*e, q.exts))
            return false;
    }
    if (size < q.size.lo || size > q.size.hi)
        return false;
    if (mtime < q.mtime.from || mtime > q.mtime.to)
        return false;
    return true;
}

bool path_filters_ok(const Query& q, std::string_view path, std::string_view name) {
    if (q.name_re && !search(q.name_re, name))
        return false;
    if (q.path_re && !search(q.path_re, path))
        return false;
    if (!q.name_ok(name))
        return false;
    std::optional<std::string_view> base;
    if (q.root)
        base = std::string_view(*q.root);
    for (const Glob& g : q.globs) {
        if (!g.matches_path(path, base))
            return false;
    }
    return true;
}

std::optional<int32_t> score_tokens(const Query& q, const PathQuery& pq, std::string_view path, std::string_view name,
                                    const DirMatch* memo, DirMatch* scratch) {
    uint64_t m = name_mask(name);
    if (!pq.positive.empty()) {
        bool any = false;
        for (const Token* t : pq.positive) {
            uint32_t f = gate_flags(*t, m);
            if (f != 0 && token_score(name, nullptr, f, *t).matched) {
                any = true;
                break;
            }
        }
        if (!any)
            return std::nullopt;
    }
    for (const Token* t : pq.negated) {
        bool hit = t->kind != kFuzzy ? token_score(name, nullptr, kAllFlags, *t).matched : in_order(name, t->text);
        if (hit)
            return std::nullopt;
    }
    size_t slash = path.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    const DirMatch* dm = memo;
    if (!dm) {
        *scratch = q.dir_match(folder);
        dm = scratch;
    }
    if (dm->excluded)
        return std::nullopt;
    int32_t total = 0;
    uint32_t in_name = 0;
    uint32_t by_folder = 0;
    size_t count = pq.positive.size();
    for (size_t i = 0; i < count; ++i) {
        const Token& t = *pq.positive[i];
        uint32_t f = gate_flags(t, m);
        Match r = f != 0 ? token_score(name, nullptr, f, t) : Match{};
        if (r.matched) {
            in_name |= 1u << i;
            total += r.score;
        } else if (i < 8 && dm->matched[i]) {
            by_folder |= 1u << i;
            // As in the index scans: a folder's score counts from 0 up, and
            // words past the fourth count a flat amount.
            total += i < 4 ? std::max(dm->score[i], 0) * 3 / 4 : 6;
        }
    }
    uint32_t all = count >= 32 ? ~0u : ((1u << count) - 1);
    if (count > 0 && (in_name == 0 || (in_name | by_folder) != all))
        return std::nullopt;
    if (count >= 2 && in_name == all && !pq.any_linked)
        total += spelled(name, pq.joined);
    if (pq.bits.bits != 0) {
        if (!(in_name & pq.bits.top))
            total -= 40;
        std::string_view parent = internal::base_name(folder);
        for (size_t i = 1; i < count; ++i) {
            if ((pq.bits.bits & (1u << i)) && (in_name & (1u << i)) &&
                gated_score(parent, *pq.positive[i - 1]).matched) {
                total += 30;
                break;
            }
        }
    }
    if (!path_filters_ok(q, path, name))
        return std::nullopt;
    return total;
}

PathQuery::PathQuery(const Query& q) : joined(q.joined()), bits(q.path_bits()) {
    for (const Token& t : q.tokens) {
        if (t.negated) {
            negated.push_back(&t);
        } else {
            positive.push_back(&t);
            any_linked = any_linked || t.linked;
        }
    }
}

}  // namespace internal

std::pair<bool, int32_t> Query::match_path(std::string_view path, uint8_t kind, uint64_t size, uint32_t mtime) const {
    std::string_view name = internal::base_name(path);
    if (!internal::path_record_ok(*this, path, name, kind, size, mtime))
        return {false, 0};
    if (tokens.empty()) {
        if (!internal::path_filters_ok(*this, path, name))
            return {false, 0};
        return {true, 0};
    }
    internal::PathQuery pq(*this);
    DirMatch scratch;
    auto s = internal::score_tokens(*this, pq, path, name, nullptr, &scratch);
    if (!s)
        return {false, 0};
    return {true, *s};
}

}  // namespace kestrin::query
