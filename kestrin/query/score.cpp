// Scoring kernels: one token against one name, and a whole query against one name.
#include <algorithm>
#include <bit>

#include "kestrin/query/internal/regex.h"
#include "kestrin/query/internal/util.h"
#include "kestrin/query/query.h"

namespace kestrin::query {
namespace {

using internal::fold;

enum ByteClass : uint8_t { Lower, Upper, Digit, Sep, Other };

ByteClass byte_class(uint8_t b) {
    if (b >= 'a' && b <= 'z')
        return Lower;
    if (b >= 'A' && b <= 'Z')
        return Upper;
    if (b >= '0' && b <= '9')
        return Digit;
    return internal::is_separator(b) ? Sep : Other;
}

uint8_t at(std::string_view s, size_t i) {
    return static_cast<uint8_t>(s[i]);
}

// Boundary bonus of the byte at p.
int32_t boundary(std::string_view name, size_t p) {
    ByteClass cur = byte_class(at(name, p));
    ByteClass prev = p == 0 ? Sep : byte_class(at(name, p - 1));
    switch (prev) {
        case Lower:
            return (cur == Upper || cur == Digit) ? 7 : 0;
        case Sep:
            return cur == Sep ? 0 : 8;
        case Upper:
            return cur == Digit ? 7 : 0;
        default:
            return 0;
    }
}

size_t name_start(std::string_view name) {
    return (name.size() >= 2 && name[0] == '.') ? 1 : 0;
}

// Position of the last '.' when it lies after `after`, else npos.
size_t stem_dot(std::string_view name, size_t after) {
    size_t dot = name.rfind('.');
    return (dot != std::string_view::npos && dot > after) ? dot : std::string_view::npos;
}

bool occurs_at(std::string_view name, size_t pos, std::string_view text) {
    if (pos + text.size() > name.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (fold(at(name, pos + i)) != static_cast<uint8_t>(text[i]))
            return false;
    }
    return true;
}

}  // namespace

bool in_order(std::string_view name, std::string_view text) {
    size_t j = 0;
    for (size_t i = 0; i < name.size() && j < text.size(); ++i) {
        if (fold(at(name, i)) == static_cast<uint8_t>(text[j]))
            ++j;
    }
    return j == text.size();
}

int32_t single_score(std::string_view name, uint64_t p, int32_t cap) {
    uint8_t cur = at(name, p);
    int32_t e;
    if (p == 0) {
        e = byte_class(cur) == Sep ? 16 : 32;
    } else {
        ByteClass pc = byte_class(at(name, p - 1));
        ByteClass cc = byte_class(cur);
        if ((pc == Lower && (cc == Upper || cc == Digit)) || (pc == Upper && cc == Digit))
            e = 30;
        else if (pc == Sep && cc != Sep)
            e = 32;
        else
            e = 16;
    }
    int64_t len = static_cast<int64_t>(name.size());
    int32_t bonus = 0;
    if (p == name_start(name)) {
        size_t dot = stem_dot(name, p);
        if (p + 1 == name.size()) {
            bonus = std::min<int32_t>(cap, 100 + 16 * static_cast<int32_t>(p));
            len = static_cast<int64_t>(p) + 1;
        } else if (dot != std::string_view::npos && p + 1 == dot) {
            bonus = std::min<int32_t>(cap, 100);
            len = static_cast<int64_t>(p) + 1;
        } else {
            bonus = std::min<int32_t>(cap, 30);
        }
    }
    return e + bonus + length_penalty(len);
}

Match fuzzy_score_capped(std::string_view name, const uint8_t*, std::string_view pat, int32_t cap) {
    size_t m = pat.size();
    if (m == 0 || m > name.size())
        return {};
    // Forward pass: earliest end.
    size_t pos = 0;
    size_t last = 0;
    for (size_t j = 0; j < m; ++j) {
        uint8_t c = static_cast<uint8_t>(pat[j]);
        while (pos < name.size() && fold(at(name, pos)) != c)
            ++pos;
        if (pos == name.size())
            return {};
        last = pos;
        ++pos;
    }
    if (m == 1)
        return {true, single_score(name, last, cap)};
    size_t e = last;
    // Backward pass: latest start of a match ending at e.
    size_t s = e;
    for (size_t j = m - 1; j-- > 0;) {
        uint8_t c = static_cast<uint8_t>(pat[j]);
        do {
            --s;
        } while (fold(at(name, s)) != c);
    }
    // Scoring pass.
    int32_t b0 = boundary(name, s);
    int32_t points = 16 + 2 * b0;
    int32_t run = b0;
    size_t prev = s;
    for (size_t j = 1; j < m; ++j) {
        uint8_t c = static_cast<uint8_t>(pat[j]);
        size_t p = prev + 1;
        while (fold(at(name, p)) != c)
            ++p;
        int32_t b = boundary(name, p);
        if (p == prev + 1) {
            points += 16 + std::max({4, b, run});
            if (b == 8 && byte_class(at(name, p - 1)) == Sep)
                run = 8;
        } else {
            points += 16 + b - static_cast<int32_t>(p - prev - 1);
            run = b;
        }
        prev = p;
    }
    int32_t whole = 0;
    int64_t len = static_cast<int64_t>(name.size());
    if (e - s + 1 == m && s == name_start(name)) {
        size_t dot = stem_dot(name, s);
        if (e + 1 == name.size()) {
            whole = 100 + 16 * static_cast<int32_t>(s);
        } else if (dot != std::string_view::npos && e + 1 == dot) {
            whole = 100;
            len = static_cast<int64_t>(e) + 1;
        } else {
            whole = 30;
        }
    }
    return {true, points + std::min(cap, whole) + length_penalty(len)};
}

Match token_score(std::string_view name, const uint8_t* padded, uint32_t flags, const Token& t) {
    int32_t c = length_penalty(static_cast<int64_t>(name.size()));
    const std::string& text = t.text;
    switch (t.kind) {
        case kPrefix:
            if (occurs_at(name, 0, text))
                return {true, 60 + c};
            return {};
        case kSuffix:
            if (name.size() >= text.size() && occurs_at(name, name.size() - text.size(), text))
                return {true, 50 + c};
            return {};
        case kExact:
            if (name.size() < text.size())
                return {};
            for (size_t p = 0; p + text.size() <= name.size(); ++p) {
                if (occurs_at(name, p, text))
                    return {true, (p == 0 ? 70 : 40) + c};
            }
            return {};
        default:
            break;
    }
    if (t.typos == 0)
        return fuzzy_score_capped(name, padded, text, 116);
    Match f;
    if (flags & kPlainAllowed)
        f = fuzzy_score_capped(name, padded, text, 116);
    if (!(flags & kTypoAllowed))
        return f;
    if (f.matched && f.score >= c + 24 * static_cast<int32_t>(text.size()) + 2)
        return f;
    Match typo =
        t.deep ? deep_typo_score(name, padded, text, t.typos) : typo_score(name, padded, (flags & 0xFF0000) != 0, text);
    if (!typo.matched)
        return f;
    if (f.matched && typo.score < f.score)
        return f;
    return typo;
}

Match typo_at(std::string_view name, const uint8_t* padded, uint64_t start, std::string_view text) {
    size_t len = name.size();
    if (start >= len)
        return {};
    size_t n = text.size();
    size_t r = len - start;
    auto nb = [&](size_t off) { return fold(at(name, start + off)); };
    auto tb = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    auto is_digit = [](uint8_t b) { return b >= '0' && b <= '9'; };
    if (nb(0) != tb(0))
        return {};
    size_t i = 1;
    while (i < n && i < r && nb(i) == tb(i))
        ++i;
    if (i == n)
        return {};
    if (is_digit(tb(i)) || (i < r && is_digit(nb(i))))
        return {};
    // Name bytes from `noff` equal token bytes from `toff` for `count` bytes.
    auto same = [&](size_t noff, size_t toff, size_t count) {
        if (noff + count > r)
            return false;
        for (size_t k = 0; k < count; ++k) {
            if (nb(noff + k) != tb(toff + k))
                return false;
        }
        return true;
    };
    size_t a = 0;
    if (i + 1 < n && i + 1 < r && nb(i) == tb(i + 1) && nb(i + 1) == tb(i) && r >= n && same(i + 2, i + 2, n - i - 2)) {
        a = n;
    } else if (r > i && r >= n && same(i + 1, i + 1, n - i - 1)) {
        a = n;
    } else if (r > i && r - i >= n - i - 1 && same(i, i + 1, n - i - 1)) {
        a = n - 1;
    } else if (r > i && r - i - 1 >= n - i && same(i + 1, i, n - i)) {
        a = n + 1;
    } else if (r == i && i == n - 1) {
        a = n - 1;
    } else {
        return {};
    }
    if (a > 128 || a == 0)
        return {};
    uint8_t buf[128];
    for (size_t k = 0; k < a; ++k)
        buf[k] = nb(k);
    Match m = fuzzy_score_capped(name, padded, std::string_view(reinterpret_cast<const char*>(buf), a), 30);
    return {m.matched, m.score - 60};
}

Match typo_score(std::string_view name, const uint8_t* padded, bool after_spaces, std::string_view text) {
    Match best = typo_at(name, padded, name_start(name), text);
    if (after_spaces) {
        for (size_t k = 0; k < name.size(); ++k) {
            if (name[k] != ' ')
                continue;
            Match r = typo_at(name, padded, k + 1, text);
            if (!best.matched || (r.matched && r.score >= best.score))
                best = r;
        }
    }
    return best;
}

Match deep_typo_score(std::string_view name, const uint8_t* padded, std::string_view text, uint32_t allowance) {
    size_t n = text.size();
    if (n > 64 || n == 0 || allowance == 0)
        return {};
    uint32_t d = std::min<uint32_t>(allowance, 2);
    size_t m = std::min<size_t>(name.size(), 63);
    uint8_t folded[64];
    for (size_t i = 0; i < m; ++i)
        folded[i] = fold(at(name, i));
    uint64_t limit = (m >= 63) ? ~uint64_t{0} >> (63 - m) : ((uint64_t{1} << (m + 1)) - 1);
    uint64_t editable = 0;
    for (size_t i = 0; i < m; ++i) {
        if (!(folded[i] >= '0' && folded[i] <= '9'))
            editable |= uint64_t{1} << i;
    }
    auto occ = [&](uint8_t c) {
        uint64_t o = 0;
        for (size_t i = 0; i < m; ++i) {
            if (folded[i] == c)
                o |= uint64_t{1} << i;
        }
        return o;
    };
    auto is_digit = [](uint8_t b) { return b >= '0' && b <= '9'; };
    size_t first_start = name_start(name);
    uint32_t best_edits = 0;
    size_t best_start = 0, best_end = 0;
    bool found = false;
    // Starts in increasing order: the name's start and every byte after a space.
    for (size_t s = 0; s <= m; ++s) {
        if (s != first_start && !(s >= 1 && name[s - 1] == ' '))
            continue;
        uint64_t r[3] = {}, before[3] = {};
        r[0] = uint64_t{1} << s;
        for (uint32_t k = 1; k <= d; ++k)
            r[k] = (r[k - 1] | ((r[k - 1] & editable) << 1)) & limit;
        bool failed = false;
        for (size_t j = 0; j < n; ++j) {
            uint8_t c = static_cast<uint8_t>(text[j]);
            uint64_t o = occ(c);
            uint64_t nr[3] = {};
            nr[0] = ((o & r[0]) << 1) & limit;
            for (uint32_t k = 1; k <= d; ++k) {
                uint64_t v = (o & r[k]) << 1;
                if (!is_digit(c)) {
                    v |= (r[k - 1] & editable) << 1;
                    v |= r[k - 1];
                    if (j > 0) {
                        uint8_t pc = static_cast<uint8_t>(text[j - 1]);
                        if (pc != c && !is_digit(pc))
                            v |= ((o & before[k - 1]) << 2) & (occ(pc) << 1);
                    }
                }
                v |= (nr[k - 1] & editable) << 1;
                nr[k] = v & limit;
            }
            for (uint32_t k = 0; k <= d; ++k) {
                before[k] = r[k];
                r[k] = nr[k];
            }
            if (r[d] == 0) {
                failed = true;
                break;
            }
        }
        if (failed || r[0] != 0)
            continue;
        uint32_t edits;
        size_t end;
        if (d >= 2 && r[1] != 0) {
            edits = 1;
            end = static_cast<size_t>(std::countr_zero(r[1]));
        } else {
            if (r[d] == 0)
                continue;
            edits = d;
            end = static_cast<size_t>(std::countr_zero(r[d]));
        }
        if (!found || edits < best_edits) {
            found = true;
            best_edits = edits;
            best_start = s;
            best_end = end;
        }
    }
    if (!found || best_end <= best_start)
        return {};
    std::string_view pattern(reinterpret_cast<const char*>(folded) + best_start, best_end - best_start);
    Match mm = fuzzy_score_capped(name, padded, pattern, 30);
    return {mm.matched, mm.score - 60 * static_cast<int32_t>(best_edits)};
}

int32_t spelled(std::string_view name, std::string_view joined) {
    if (joined.empty())
        return 0;
    auto spells = [&](std::string_view part) {
        size_t j = 0;
        for (unsigned char ch : part) {
            if (ch == ' ' || ch == '-' || ch == '.' || ch == '_')
                continue;
            if (j >= joined.size() || fold(ch) != static_cast<uint8_t>(joined[j]))
                return false;
            ++j;
        }
        return j == joined.size();
    };
    size_t start = name_start(name);
    if (spells(name.substr(start)))
        return 100;
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && (start == 0 || dot > 0) && dot >= start) {
        if (spells(name.substr(start, dot - start)))
            return 100;
    }
    return 0;
}

uint32_t gate_flags(const Token& t, uint64_t m) {
    uint64_t missing = t.mask & ~m;
    uint32_t limit = t.deep ? t.typos : 1;
    uint64_t tolerable = t.mask;
    if (!(t.deep && t.typos > 1))
        tolerable &= ~(uint64_t{1} << char_class(static_cast<uint8_t>(t.text[0])));
    bool a =
        (missing & ~tolerable) == 0 && static_cast<uint32_t>(std::popcount(missing)) <= limit && (t.heads & m) != 0;
    bool b = t.deep && (t.rest_mask & ~m) == 0;
    bool typo_ok = t.typos > 0 && (a || b);
    if (missing != 0 && !typo_ok)
        return 0;
    uint32_t flags = 0;
    if (missing == 0)
        flags |= kPlainAllowed;
    if (typo_ok)
        flags |= kTypoAllowed;
    if (m & (uint64_t{1} << 38))
        flags |= kAfterSpaces;
    return flags;
}

std::optional<NameHit> name_hit(std::string_view name, const Query& query, const std::vector<const Token*>& positive,
                                const std::vector<const Token*>& negated, std::string_view joined) {
    NameHit h;
    uint64_t m = name_mask(name);
    if (!name.empty() && name[0] == '.')
        h.flags |= kNameDot;
    if (internal::ends_with_app(name))
        h.flags |= kNameApp;
    int32_t total = 0;
    size_t count = std::min<size_t>(positive.size(), 8);
    for (size_t i = 0; i < count; ++i) {
        const Token& t = *positive[i];
        uint32_t flags = gate_flags(t, m);
        if (flags == 0)
            continue;
        Match r = token_score(name, nullptr, flags, t);
        if (!r.matched)
            continue;
        int32_t s = std::clamp(r.score, -32768, 32767);
        h.matched |= static_cast<uint8_t>(1u << (i % 8));
        total = std::clamp(total + s, -32768, 32767);
        if (i <= 3)
            h.scores |= static_cast<uint64_t>(static_cast<uint16_t>(std::max(s, 0))) << (16 * i);
    }
    if (count >= 2 && std::popcount(h.matched) == static_cast<int>(count)) {
        bool linked = false;
        for (size_t i = 0; i < count; ++i)
            linked = linked || positive[i]->linked;
        if (!linked)
            total = std::min(total + spelled(name, joined), 32767);
    }
    h.total = static_cast<int16_t>(total);
    for (const Token* t : negated) {
        bool hit = t->kind != kFuzzy ? token_score(name, nullptr, kAllFlags, *t).matched
                                     : (!name.empty() && in_order(name, t->text));
        if (hit) {
            h.flags |= kNameNegated;
            break;
        }
    }
    if (h.flags & kNameNegated)
        return h;
    if (count > 0 && h.matched == 0)
        return std::nullopt;
    bool pass = true;
    if (!query.exts.empty()) {
        auto e = extension_of(name);
        pass = e && ext_listed(*e, query.exts);
    }
    pass = pass && query.name_ok(name);
    pass = pass && (!query.name_re || internal::search(query.name_re, name));
    if (pass) {
        h.flags |= kNamePassed;
        return h;
    }
    if (h.matched != 0)
        return h;
    return std::nullopt;
}

}  // namespace kestrin::query
