// Case tables, range sets and printing of the pattern parser.

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "kestrin/content/internal/regex_parser.h"
#include "kestrin/content/regex.h"

namespace kestrin::content::regex {

namespace internal {

std::pair<std::uint32_t, std::size_t> decode(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c0 = b(0);
    if (c0 < 0x80)
        return {c0, 1};
    std::size_t len = 0;
    std::uint32_t c = 0;
    std::uint32_t min = 0;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2, c = c0 & 0x1F, min = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3, c = c0 & 0x0F, min = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4, c = c0 & 0x07, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (i + len > s.size())
        return {0, 0};
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (b(k) & 0x3F);
    }
    if (c < min || c > kMaxScalar || (c >= kSurrogateLo && c <= kSurrogateHi))
        return {0, 0};
    return {c, len};
}

namespace {

// Every cased scalar value lies below this (the last cased script is Adlam).
constexpr std::uint32_t kCasedEnd = 0x20000;

struct CaseTables {
    locale_t loc = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> members;  // (value, orbit index), by value
    std::vector<std::vector<std::uint32_t>> orbits;                // ascending members of each orbit
};

std::uint32_t lower_of(const CaseTables& t, std::uint32_t c) {
    if (t.loc)
        return static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(c), t.loc));
    return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
}

std::uint32_t upper_of(const CaseTables& t, std::uint32_t c) {
    if (t.loc)
        return static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(c), t.loc));
    return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
}

const CaseTables& tables() {
    static const CaseTables built = [] {
        CaseTables t;
        t.loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_key;
        for (std::uint32_t c = 0; c < kCasedEnd; ++c) {
            if (c >= kSurrogateLo && c <= kSurrogateHi)
                continue;
            // Dotted capital I and dotless small i only fold in Turkic rules.
            if (c == 0x130 || c == 0x131)
                continue;
            const std::uint32_t key = lower_of(t, upper_of(t, c));
            if (key != c || upper_of(t, c) != c || lower_of(t, c) != c)
                by_key[key].push_back(c);
        }
        if (!t.loc) {
            by_key['k'].push_back(0x212A);  // Kelvin sign
            by_key['s'].push_back(0x17F);   // long s
        }
        for (auto& [key, list] : by_key) {
            list.push_back(key);
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());
            if (list.size() < 2)
                continue;
            const auto index = static_cast<std::uint32_t>(t.orbits.size());
            for (std::uint32_t m : list)
                t.members.emplace_back(m, index);
            t.orbits.push_back(std::move(list));
        }
        std::sort(t.members.begin(), t.members.end());
        return t;
    }();
    return built;
}

}  // namespace

void canonical(std::vector<Range>& r) {
    std::sort(r.begin(), r.end(), [](const Range& a, const Range& b) { return a.lo < b.lo; });
    std::vector<Range> out;
    for (const Range& x : r) {
        if (!out.empty() && x.lo <= out.back().hi + 1)
            out.back().hi = std::max(out.back().hi, x.hi);
        else
            out.push_back(x);
    }
    r = std::move(out);
}

std::vector<Range> complement(const std::vector<Range>& r, bool bytes) {
    const std::uint32_t top = bytes ? kMaxByte : kMaxScalar;
    std::vector<Range> out;
    std::uint32_t next = 0;
    for (const Range& x : r) {
        if (x.lo > next)
            out.push_back({next, x.lo - 1});
        next = x.hi + 1;
    }
    if (next <= top)
        out.push_back({next, top});
    if (!bytes) {
        std::vector<Range> cut;
        for (const Range& x : out) {
            if (x.hi < kSurrogateLo || x.lo > kSurrogateHi) {
                cut.push_back(x);
                continue;
            }
            if (x.lo < kSurrogateLo)
                cut.push_back({x.lo, kSurrogateLo - 1});
            if (x.hi > kSurrogateHi)
                cut.push_back({kSurrogateHi + 1, x.hi});
        }
        out = std::move(cut);
    }
    return out;
}

std::vector<Range> intersect(const std::vector<Range>& a, const std::vector<Range>& b) {
    std::vector<Range> out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const std::uint32_t lo = std::max(a[i].lo, b[j].lo);
        const std::uint32_t hi = std::min(a[i].hi, b[j].hi);
        if (lo <= hi)
            out.push_back({lo, hi});
        (a[i].hi < b[j].hi) ? ++i : ++j;
    }
    return out;
}

std::vector<Range> unite(std::vector<Range> a, const std::vector<Range>& b) {
    a.insert(a.end(), b.begin(), b.end());
    canonical(a);
    return a;
}

std::vector<Range> subtract(const std::vector<Range>& a, const std::vector<Range>& b, bool bytes) {
    return intersect(a, complement(b, bytes));
}

void fold_ranges(std::vector<Range>& r, bool bytes) {
    std::vector<Range> add;
    if (bytes) {
        for (const Range& x : r) {
            for (std::uint32_t c = std::max<std::uint32_t>(x.lo, 'A'); c <= std::min<std::uint32_t>(x.hi, 'z'); ++c) {
                if (c >= 'A' && c <= 'Z')
                    add.push_back({c + 0x20, c + 0x20});
                else if (c >= 'a' && c <= 'z')
                    add.push_back({c - 0x20, c - 0x20});
            }
        }
    } else {
        const CaseTables& t = tables();
        for (const Range& x : r) {
            auto it = std::lower_bound(t.members.begin(), t.members.end(), std::make_pair(x.lo, std::uint32_t{0}));
            for (; it != t.members.end() && it->first <= x.hi; ++it)
                for (std::uint32_t m : t.orbits[it->second])
                    add.push_back({m, m});
        }
    }
    r.insert(r.end(), add.begin(), add.end());
    canonical(r);
}

bool is_word_ascii(std::uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string hex_escape(std::uint32_t c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[c & 0xF]);
        c >>= 4;
    } while (c != 0);
    return "\\x{" + digits + "}";
}

// A character inside a bracket class.
std::string class_char(std::uint32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return std::string(1, static_cast<char>(c));
    return hex_escape(c);
}

std::string ranges_text(const std::vector<Range>& ranges, bool bytes) {
    std::string out;
    bool high = false;
    for (const Range& r : ranges) {
        if (bytes && r.hi >= 0x80) {
            // RE2 runs in UTF-8 mode: a byte from 0x80 up stands for any non-ASCII character.
            high = true;
            if (r.lo >= 0x80)
                continue;
        }
        const std::uint32_t hi = bytes ? std::min<std::uint32_t>(r.hi, 0x7F) : r.hi;
        out += class_char(r.lo);
        if (hi != r.lo)
            out += "-" + class_char(hi);
    }
    if (high)
        out += "\\x{80}-\\x{10FFFF}";
    return out;
}

}  // namespace internal

namespace {

using internal::decode;
using internal::hex_escape;
using internal::is_word_ascii;
using internal::ranges_text;

void print_literal(std::string_view bytes, std::string& out) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto [c, len] = decode(bytes, i);
        if (len == 0) {
            // A raw byte from (?-u) never reaches here: the parser refuses it.
            out += hex_escape(static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        i += len;
        // "<" and ">" mean nothing to either parser, and the pattern parser refuses them escaped.
        if (is_word_ascii(c) || c == ' ' || c == '<' || c == '>' || c >= 0x80)
            out += encode(c);
        else if (c < 0x20 || c == 0x7F)
            out += hex_escape(c);
        else
            out += std::string("\\") + static_cast<char>(c);
    }
}

bool needs_group_for_repeat(const Node& n) {
    switch (n.kind) {
        case Kind::Literal: {
            const auto [c, len] = decode(n.bytes, 0);
            return n.bytes.size() != (len == 0 ? 1 : len);
        }
        case Kind::Class:
        case Kind::Group:
            return false;
        default:
            return true;
    }
}

void print(const Node& n, std::string& out);

void print_repeat(const Node& n, std::string& out) {
    const Node& inner = n.subs.front();
    if (needs_group_for_repeat(inner)) {
        out += "(?:";
        print(inner, out);
        out += ")";
    } else {
        print(inner, out);
    }
    if (n.min == 0 && !n.max)
        out += "*";
    else if (n.min == 1 && !n.max)
        out += "+";
    else if (n.min == 0 && n.max == 1u)
        out += "?";
    else if (n.max == n.min)
        out += "{" + std::to_string(n.min) + "}";
    else if (!n.max)
        out += "{" + std::to_string(n.min) + ",}";
    else
        out += "{" + std::to_string(n.min) + "," + std::to_string(*n.max) + "}";
    if (!n.greedy)
        out += "?";
}

void print(const Node& n, std::string& out) {
    switch (n.kind) {
        case Kind::Empty:
            out += "(?:)";
            break;
        case Kind::Literal:
            print_literal(n.bytes, out);
            break;
        case Kind::Class:
            if (!n.opaque.empty())
                out += n.opaque;
            else if (n.ranges.empty())
                out += "[^\\x{0}-\\x{10FFFF}]";
            else
                out += "[" + ranges_text(n.ranges, n.byte_class) + "]";
            break;
        case Kind::Look:
            switch (n.look) {
                case Look::Start:
                    out += "\\A";
                    break;
                case Look::End:
                    out += "\\z";
                    break;
                case Look::StartLine:
                    out += "(?m:^)";
                    break;
                case Look::EndLine:
                    out += "(?m:$)";
                    break;
                case Look::EndLineCrlf:
                    out += "(?:\\r?(?m:$))";
                    break;
                case Look::WordAscii:
                case Look::WordUnicode:
                    out += "\\b";
                    break;
                case Look::NotWordAscii:
                case Look::NotWordUnicode:
                    out += "\\B";
                    break;
            }
            break;
        case Kind::Repeat:
            print_repeat(n, out);
            break;
        case Kind::Group:
            out += n.name.empty() ? "(" : "(?P<" + n.name + ">";
            print(n.subs.front(), out);
            out += ")";
            break;
        case Kind::Concat:
            for (const Node& s : n.subs) {
                if (s.kind == Kind::Alternation) {
                    out += "(?:";
                    print(s, out);
                    out += ")";
                } else {
                    print(s, out);
                }
            }
            break;
        case Kind::Alternation:
            for (std::size_t i = 0; i < n.subs.size(); ++i) {
                if (i)
                    out += "|";
                if (n.subs[i].kind != Kind::Empty)
                    print(n.subs[i], out);
            }
            break;
    }
}

}  // namespace

std::string to_re2(const Node& node) {
    std::string out;
    print(node, out);
    return out;
}

std::string encode(std::uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::vector<std::uint32_t> scalars(std::string_view text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, len] = internal::decode(text, i);
        if (len == 0) {
            ++i;
            continue;
        }
        out.push_back(c);
        i += len;
    }
    return out;
}

std::vector<std::uint32_t> fold_orbit(std::uint32_t c) {
    const internal::CaseTables& t = internal::tables();
    auto it = std::lower_bound(t.members.begin(), t.members.end(), std::make_pair(c, std::uint32_t{0}));
    if (it == t.members.end() || it->first != c)
        return {c};
    return t.orbits[it->second];
}

bool folds_within(std::uint32_t lo, std::uint32_t hi) {
    const internal::CaseTables& t = internal::tables();
    auto it = std::lower_bound(t.members.begin(), t.members.end(), std::make_pair(lo, std::uint32_t{0}));
    return it != t.members.end() && it->first <= hi;
}

const std::vector<std::string>& wide_folds(std::uint8_t ascii) {
    static const auto table = [] {
        std::array<std::vector<std::string>, 128> out;
        for (std::uint32_t b = 0; b < 128; ++b) {
            for (std::uint32_t m : fold_orbit(b))
                if (m >= 0x80)
                    out[b].push_back(encode(m));
        }
        return out;
    }();
    static const std::vector<std::string> none;
    return ascii < 128 ? table[ascii] : none;
}

bool is_upper(std::uint32_t c) {
    const internal::CaseTables& t = internal::tables();
    if (t.loc)
        return iswupper_l(static_cast<wint_t>(c), t.loc) != 0;
    return c >= 'A' && c <= 'Z';
}

bool has_case(std::uint32_t c) {
    const internal::CaseTables& t = internal::tables();
    return internal::lower_of(t, c) != c || internal::upper_of(t, c) != c;
}

}  // namespace kestrin::content::regex
