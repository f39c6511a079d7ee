#include "kestrin/content/plan.h"

#include <algorithm>
#include <cstdio>

#include "kestrin/content/grep.h"

namespace kestrin::content {

namespace {

// Trigram keys holding a byte from 0x80 up, and pairs whose two bytes hold one.
constexpr std::uint32_t kHighKeyBits = 0x808080;
constexpr std::uint32_t kHighPairBits = 0x808000;

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(fold(static_cast<std::uint8_t>(c)));
    return out;
}

void normalize(StringSet& s) {
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
}

MaybeSet single(std::string s) {
    return StringSet{std::move(s)};
}

Info empty_info() {
    return Info{single(""), single(""), single(""), TQ{}};
}

TQ key_node(std::uint32_t key) {
    return TQ{TQ::Key{key}};
}

TQ and_of_keys(const std::vector<std::uint32_t>& keys) {
    TQ::And a;
    a.children.reserve(keys.size());
    for (std::uint32_t k : keys)
        a.children.push_back(key_node(k));
    return TQ{std::move(a)};
}

std::uint32_t first_utf8_byte(std::uint32_t c) {
    return static_cast<unsigned char>(regex::encode(c).front());
}

bool is_surrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

Info class_info(const regex::Node& n) {
    // Enumerate members in range order, stopping once the limit is reached.
    StringSet members;
    for (const regex::Range& r : n.ranges) {
        for (std::uint64_t c = r.lo; c <= r.hi && members.size() < CLASS_ENUM_LIMIT; ++c) {
            const auto v = static_cast<std::uint32_t>(c);
            if (n.byte_class) {
                members.emplace_back(1, static_cast<char>(v));
            } else {
                if (is_surrogate(v))
                    continue;
                members.push_back(regex::encode(v));
            }
        }
        if (members.size() >= CLASS_ENUM_LIMIT)
            break;
    }
    Info out;
    if (members.size() < CLASS_ENUM_LIMIT) {
        for (std::string& m : members)
            m = lowered(m);
        normalize(members);
        out.exact = members;
        out.prefix = members;
        out.suffix = std::move(members);
        return out;
    }
    StringSet firsts;
    for (const regex::Range& r : n.ranges) {
        const std::uint32_t lo = n.byte_class ? r.lo : first_utf8_byte(r.lo);
        const std::uint32_t hi = n.byte_class ? r.hi : first_utf8_byte(r.hi);
        for (std::uint32_t b = lo; b <= hi; ++b)
            firsts.emplace_back(1, static_cast<char>(fold(static_cast<std::uint8_t>(b))));
    }
    normalize(firsts);
    if (firsts.size() <= SET_CAP)
        out.prefix = std::move(firsts);
    return out;
}

Info repeat_info(const regex::Node& n) {
    if (n.min == 0)
        return Info{std::nullopt, std::nullopt, std::nullopt, TQ{}};
    Info x = info(n.subs.front());
    if (n.min == 1 && n.max == 1u)
        return x;
    Info out;
    out.prefix = std::move(x.prefix);
    out.suffix = std::move(x.suffix);
    out.required = tq_and(std::move(x.required), exact_query(std::move(x.exact)));
    return out;
}

Info concat_info(const regex::Node& n) {
    Info acc = empty_info();
    for (const regex::Node& part : n.subs) {
        Info y = info(part);
        MaybeSet e = cross(acc.exact, y.exact);
        MaybeSet p = cross(acc.exact, y.prefix);
        MaybeSet s = cross(acc.suffix, y.exact);
        TQ r = tq_and(std::move(acc.required), std::move(y.required));
        if (!e && !p && !s) {
            MaybeSet boundary = cross(acc.suffix, y.prefix);
            if (boundary) {
                r = tq_and(std::move(r), exact_query(std::move(boundary)));
            } else {
                TQ t1 = acc.exact ? TQ{} : exact_query(acc.suffix);
                TQ t2 = y.exact ? TQ{} : exact_query(y.prefix);
                r = tq_and(tq_and(std::move(r), std::move(t1)), std::move(t2));
            }
        }
        Info next;
        next.prefix = p ? std::move(p) : acc.exact ? std::move(acc.exact) : std::move(acc.prefix);
        next.suffix = s ? std::move(s) : y.exact ? y.exact : std::move(y.suffix);
        next.exact = std::move(e);
        next.required = std::move(r);
        acc = std::move(next);
    }
    return acc;
}

MaybeSet set_union(const std::vector<Info>& alts, MaybeSet Info::*field) {
    StringSet all;
    for (const Info& a : alts) {
        const MaybeSet& s = a.*field;
        if (!s)
            return std::nullopt;
        all.insert(all.end(), s->begin(), s->end());
    }
    normalize(all);
    if (all.size() > SET_CAP)
        return std::nullopt;
    return all;
}

Info alternation_info(const regex::Node& n) {
    std::vector<Info> alts;
    alts.reserve(n.subs.size());
    for (const regex::Node& sub : n.subs)
        alts.push_back(info(sub));
    Info out;
    out.exact = set_union(alts, &Info::exact);
    out.prefix = set_union(alts, &Info::prefix);
    out.suffix = set_union(alts, &Info::suffix);
    if (out.exact)
        return out;
    TQ::Or any;
    for (Info& a : alts) {
        TQ q = std::move(a).query();
        if (q.is_all())
            return out;  // required stays All
        any.children.push_back(std::move(q));
    }
    out.required = TQ{std::move(any)};
    return out;
}

bool is_identifier(std::string_view s) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (s.empty() || !letter(s.front()))
        return false;
    return std::all_of(s.begin() + 1, s.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

void sexpr(const TQ& q, std::string& out) {
    char buf[32];
    if (std::holds_alternative<TQ::All>(q.node)) {
        out += "all";
    } else if (const auto* k = std::get_if<TQ::Key>(&q.node)) {
        std::snprintf(buf, sizeof buf, k->key >= kTrigramEnd ? "(key 0x%08x)" : "(key 0x%06x)", k->key);
        out += buf;
    } else if (const auto* p = std::get_if<TQ::Pair>(&q.node)) {
        std::snprintf(buf, sizeof buf, "(pair 0x%06x)", p->value);
        out += buf;
    } else {
        const auto* a = std::get_if<TQ::And>(&q.node);
        const auto& children = a ? a->children : std::get<TQ::Or>(q.node).children;
        out += a ? "(and" : "(or";
        for (const TQ& c : children) {
            out += ' ';
            sexpr(c, out);
        }
        out += ')';
    }
}

}  // namespace

std::string to_sexpr(const TQ& plan) {
    std::string out;
    sexpr(plan, out);
    return out;
}

TQ tq_and(TQ a, TQ b) {
    if (a.is_all())
        return b;
    if (b.is_all())
        return a;
    auto* aa = std::get_if<TQ::And>(&a.node);
    auto* ba = std::get_if<TQ::And>(&b.node);
    if (aa && ba) {
        for (TQ& c : ba->children)
            aa->children.push_back(std::move(c));
        return a;
    }
    if (aa) {
        aa->children.push_back(std::move(b));
        return a;
    }
    if (ba) {
        ba->children.push_back(std::move(a));
        return b;
    }
    TQ::And both;
    both.children.push_back(std::move(a));
    both.children.push_back(std::move(b));
    return TQ{std::move(both)};
}

TQ exact_query(MaybeSet set) {
    if (!set || set->empty())
        return TQ{};
    if (std::any_of(set->begin(), set->end(), [](const std::string& s) { return s.size() < 3; }))
        return TQ{};
    std::vector<std::vector<std::uint32_t>> lists;
    lists.reserve(set->size());
    for (const std::string& s : *set)
        lists.push_back(trigrams_small(s));
    std::vector<std::uint32_t> common;
    for (std::uint32_t k : lists.front()) {
        const bool everywhere = std::all_of(lists.begin() + 1, lists.end(), [&](const std::vector<std::uint32_t>& l) {
            return std::binary_search(l.begin(), l.end(), k);
        });
        if (everywhere)
            common.push_back(k);
    }
    TQ::Or rest;
    bool some_empty = false;
    for (const auto& l : lists) {
        std::vector<std::uint32_t> own;
        std::set_difference(l.begin(), l.end(), common.begin(), common.end(), std::back_inserter(own));
        some_empty = some_empty || own.empty();
        rest.children.push_back(and_of_keys(own));
    }
    TQ head = and_of_keys(common);
    if (some_empty)
        return head;
    return tq_and(std::move(head), TQ{std::move(rest)});
}

MaybeSet cross(const MaybeSet& a, const MaybeSet& b) {
    if (!a || !b)
        return std::nullopt;
    if (a->size() * b->size() > SET_CAP)
        return std::nullopt;
    StringSet out;
    out.reserve(a->size() * b->size());
    for (const std::string& x : *a)
        for (const std::string& y : *b)
            out.push_back(x + y);
    normalize(out);
    return out;
}

Info info(const regex::Node& node) {
    switch (node.kind) {
        case regex::Kind::Group:
            return info(node.subs.front());
        case regex::Kind::Empty:
        case regex::Kind::Look:
            return empty_info();
        case regex::Kind::Literal: {
            std::string s = lowered(node.bytes);
            return Info{single(s), single(s), single(s), TQ{}};
        }
        case regex::Kind::Class:
            return class_info(node);
        case regex::Kind::Repeat:
            return repeat_info(node);
        case regex::Kind::Concat:
            return concat_info(node);
        case regex::Kind::Alternation:
            return alternation_info(node);
    }
    return empty_info();
}

TQ Info::query() && {
    if (exact)
        return tq_and(std::move(required), exact_query(std::move(exact)));
    return tq_and(tq_and(std::move(required), exact_query(std::move(prefix))), exact_query(std::move(suffix)));
}

bool cased(std::string_view text) {
    const auto chars = regex::scalars(text);
    return std::any_of(chars.begin(), chars.end(), [](std::uint32_t c) { return c >= 0x80 && regex::has_case(c); });
}

bool cased(const regex::Node& node) {
    switch (node.kind) {
        case regex::Kind::Literal: {
            const auto chars = regex::scalars(node.bytes);
            return std::any_of(chars.begin(), chars.end(), [](std::uint32_t c) {
                return c >= 0x80 && (regex::has_case(c) || regex::folds_within(c, c));
            });
        }
        case regex::Kind::Class:
            if (node.byte_class)
                return false;
            return std::any_of(node.ranges.begin(), node.ranges.end(), [](const regex::Range& r) {
                return r.hi >= 0x80 && regex::folds_within(std::max<std::uint32_t>(r.lo, 0x80), r.hi);
            });
        default:
            return std::any_of(node.subs.begin(), node.subs.end(), [](const regex::Node& n) { return cased(n); });
    }
}

TQ narrow_case(TQ plan) {
    if (const auto* k = std::get_if<TQ::Key>(&plan.node)) {
        if (k->key < kTrigramEnd && (k->key & kHighKeyBits) != 0)
            return TQ{};
    } else if (const auto* p = std::get_if<TQ::Pair>(&plan.node)) {
        if ((p->value & kHighPairBits) != 0)
            return TQ{};
    } else if (auto* a = std::get_if<TQ::And>(&plan.node)) {
        for (TQ& c : a->children)
            c = narrow_case(std::move(c));
    } else if (auto* o = std::get_if<TQ::Or>(&plan.node)) {
        for (TQ& c : o->children)
            c = narrow_case(std::move(c));
    }
    return plan;
}

std::vector<std::string> fold_spellings(std::string_view bytes, std::size_t width) {
    std::vector<std::string> out{std::string()};
    for (char c : bytes) {
        const std::vector<std::string>& wide = regex::wide_folds(static_cast<std::uint8_t>(c));
        std::vector<std::string> next;
        next.reserve(out.size() * (1 + wide.size()));
        for (const std::string& s : out) {
            if (s.size() >= width) {
                next.push_back(s);
                continue;
            }
            next.push_back(s + c);
            for (const std::string& w : wide)
                next.push_back(s + w);
        }
        out = std::move(next);
    }
    std::vector<std::string> unique;
    for (std::string& s : out) {
        if (s.size() > width)
            s.resize(width);
        if (std::find(unique.begin(), unique.end(), s) == unique.end())
            unique.push_back(std::move(s));
    }
    return unique;
}

TQ widen_folds(TQ plan) {
    if (const auto* k = std::get_if<TQ::Key>(&plan.node)) {
        if (k->key >= kTrigramEnd)
            return plan;
        const char bytes[3] = {static_cast<char>(k->key >> 16), static_cast<char>(k->key >> 8),
                               static_cast<char>(k->key)};
        std::vector<std::string> spellings = fold_spellings(std::string_view(bytes, 3), 3);
        if (spellings.size() == 1)
            return plan;
        TQ::Or any;
        for (const std::string& s : spellings)
            any.children.push_back(key_node(trigram_key(static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]),
                                                        static_cast<std::uint8_t>(s[2]))));
        return TQ{std::move(any)};
    }
    if (const auto* p = std::get_if<TQ::Pair>(&plan.node)) {
        const char bytes[2] = {static_cast<char>(p->value >> 16), static_cast<char>(p->value >> 8)};
        std::vector<std::string> spellings = fold_spellings(std::string_view(bytes, 2), 2);
        if (spellings.size() == 1)
            return plan;
        TQ::Or any;
        for (const std::string& s : spellings)
            any.children.push_back(
                TQ{TQ::Pair{tail_key(static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]))}});
        return TQ{std::move(any)};
    }
    if (auto* a = std::get_if<TQ::And>(&plan.node)) {
        for (TQ& c : a->children)
            c = widen_folds(std::move(c));
    } else if (auto* o = std::get_if<TQ::Or>(&plan.node)) {
        for (TQ& c : o->children)
            c = widen_folds(std::move(c));
    }
    return plan;
}

TQ plan_of(const Grep& grep) {
    const std::string_view p = grep.pattern;
    // A symbol key holds the name as written: only a case-sensitive search may use it.
    if (grep.kind == KIND_SYMBOL && !grep.insensitive && is_identifier(p))
        return key_node(symbol_key(p));
    TQ plan;
    bool narrow = grep.insensitive && cased(p);
    if (grep.kind == KIND_REGEX) {
        auto parsed = regex::parse(p);
        if (parsed) {
            plan = info(parsed->root).query();
            narrow = grep.insensitive && cased(parsed->root);
        }
    } else if (p.size() == 2) {
        plan = TQ{TQ::Pair{tail_key(static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]))}};
    } else if (p.size() >= 3) {
        plan = and_of_keys(trigrams_small(p));
    }
    if (narrow)
        plan = narrow_case(std::move(plan));
    if (grep.insensitive)
        plan = widen_folds(std::move(plan));
    return plan;
}

}  // namespace kestrin::content
