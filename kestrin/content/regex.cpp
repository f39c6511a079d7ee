#include "kestrin/content/regex.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace kestrin::content::regex {

namespace {

constexpr std::uint32_t kMaxScalar = 0x10FFFF;
constexpr std::uint32_t kSurrogateLo = 0xD800;
constexpr std::uint32_t kSurrogateHi = 0xDFFF;
constexpr std::uint32_t kMaxByte = 0xFF;
// Every cased scalar value lies below this (the last cased script is Adlam).
constexpr std::uint32_t kCasedEnd = 0x20000;

// ---------------------------------------------------------------------------
// UTF-8

// Decodes one well-formed sequence at s[i]; length 0 when it is not one.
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

// ---------------------------------------------------------------------------
// Case tables from the C library's C.UTF-8 locale.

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

// ---------------------------------------------------------------------------
// Range sets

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

// Complement within [0, top]; for scalar values the surrogates stay out.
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

// ---------------------------------------------------------------------------
// Printing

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
        if (is_word_ascii(c) || c == ' ' || c >= 0x80)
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

// ---------------------------------------------------------------------------
// Class values while parsing

// A class under construction: explicit ranges plus, for Unicode property
// sets, RE2 bracket items. Its meaning: ranges united with the items (or with
// the complement of the items when `items_negated`).
struct ClassValue {
    std::vector<Range> ranges;
    std::string items;
    bool items_negated = false;
    bool bytes = false;

    bool opaque() const { return !items.empty(); }
};

// Unicode White_Space.
const std::vector<Range>& unicode_space() {
    static const std::vector<Range> r = {{0x9, 0xD},       {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},
                                         {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
                                         {0x205F, 0x205F}, {0x3000, 0x3000}};
    return r;
}

struct AsciiClass {
    std::string_view name;
    std::vector<Range> ranges;
};

const std::vector<AsciiClass>& ascii_classes() {
    static const std::vector<AsciiClass> c = {
        {"alnum", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}},
        {"alpha", {{'A', 'Z'}, {'a', 'z'}}},
        {"ascii", {{0, 0x7F}}},
        {"blank", {{'\t', '\t'}, {' ', ' '}}},
        {"cntrl", {{0, 0x1F}, {0x7F, 0x7F}}},
        {"digit", {{'0', '9'}}},
        {"graph", {{'!', '~'}}},
        {"lower", {{'a', 'z'}}},
        {"print", {{' ', '~'}}},
        {"punct", {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}}},
        {"space", {{'\t', '\r'}, {' ', ' '}}},
        {"upper", {{'A', 'Z'}}},
        {"word", {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}},
        {"xdigit", {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
    };
    return c;
}

// Long general-category names and their RE2 short forms.
std::string_view short_category(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kNames = {{
        {"Letter", "L"},
        {"Cased_Letter", "L"},
        {"Uppercase_Letter", "Lu"},
        {"Lowercase_Letter", "Ll"},
        {"Titlecase_Letter", "Lt"},
        {"Modifier_Letter", "Lm"},
        {"Other_Letter", "Lo"},
        {"Mark", "M"},
        {"Combining_Mark", "M"},
        {"Nonspacing_Mark", "Mn"},
        {"Spacing_Mark", "Mc"},
        {"Enclosing_Mark", "Me"},
        {"Number", "N"},
        {"Decimal_Number", "Nd"},
        {"Digit", "Nd"},
        {"Letter_Number", "Nl"},
        {"Other_Number", "No"},
        {"Punctuation", "P"},
        {"Connector_Punctuation", "Pc"},
        {"Dash_Punctuation", "Pd"},
        {"Open_Punctuation", "Ps"},
        {"Close_Punctuation", "Pe"},
        {"Initial_Punctuation", "Pi"},
        {"Final_Punctuation", "Pf"},
        {"Other_Punctuation", "Po"},
        {"Symbol", "S"},
        {"Math_Symbol", "Sm"},
        {"Currency_Symbol", "Sc"},
        {"Modifier_Symbol", "Sk"},
        {"Other_Symbol", "So"},
        {"Separator", "Z"},
        {"Space_Separator", "Zs"},
        {"Line_Separator", "Zl"},
        {"Paragraph_Separator", "Zp"},
        {"Other", "C"},
        {"Control", "Cc"},
        {"Format", "Cf"},
        {"Private_Use", "Co"},
    }};
    for (const auto& [long_name, short_name] : kNames)
        if (long_name == name)
            return short_name;
    return name;
}

// ---------------------------------------------------------------------------
// The parser

struct ParseError {
    std::size_t at = 0;  // byte offset in the pattern
    std::string message;
};

class Parser {
public:
    Parser(std::string_view pattern, const Flags& flags, std::uint32_t nest_limit)
        : p_(pattern), flags_(flags), nest_limit_(nest_limit) {}

    Node run() {
        Node root = alternation(0);
        if (pos_ < p_.size())
            fail(pos_, "unopened group");
        return root;
    }

    std::vector<std::uint32_t> literals;

private:
    std::string_view p_;
    std::size_t pos_ = 0;
    Flags flags_;
    std::uint32_t nest_limit_;

    [[noreturn]] void fail(std::size_t at, std::string message) { throw ParseError{at, std::move(message)}; }

    bool done() const { return pos_ >= p_.size(); }

    std::uint32_t peek_char(std::size_t* len = nullptr) const {
        auto [c, n] = decode(p_, pos_);
        if (n == 0)
            throw ParseError{pos_, "the pattern is not valid UTF-8"};
        if (len)
            *len = n;
        return c;
    }

    std::uint32_t next_char() {
        std::size_t n = 0;
        const std::uint32_t c = peek_char(&n);
        pos_ += n;
        return c;
    }

    bool eat(char c) {
        if (!done() && p_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void skip_space() {
        if (!flags_.ignore_whitespace)
            return;
        while (!done()) {
            const char c = p_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '#') {
                while (!done() && p_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    void check_depth(std::size_t depth, std::size_t at) {
        if (depth > nest_limit_)
            fail(at, "exceed the nesting limit");
    }

    // -- Structure ------------------------------------------------------------

    Node alternation(std::size_t depth) {
        std::vector<Node> branches;
        branches.push_back(concat(depth));
        while (!done() && p_[pos_] == '|') {
            ++pos_;
            branches.push_back(concat(depth));
        }
        if (branches.size() == 1)
            return std::move(branches.front());
        Node n;
        n.kind = Kind::Alternation;
        n.subs = std::move(branches);
        return n;
    }

    Node concat(std::size_t depth) {
        std::vector<Node> items;
        std::vector<std::size_t> item_depth;
        bool after_flags = false;
        for (;;) {
            skip_space();
            if (done() || p_[pos_] == '|' || p_[pos_] == ')')
                break;
            const std::size_t at = pos_;
            const char c = p_[pos_];
            if (c == '*' || c == '+' || c == '?' || c == '{') {
                if (items.empty() || after_flags)
                    fail(at, "repetition operator missing expression");
                ++item_depth.back();
                check_depth(depth + item_depth.back(), at);
                items.back() = repeat(std::move(items.back()));
                continue;
            }
            std::optional<Node> atom_node = atom(depth);
            after_flags = !atom_node;
            if (atom_node) {
                items.push_back(std::move(*atom_node));
                item_depth.push_back(1);
            }
        }
        return join(std::move(items));
    }

    // Joins concatenated items: literals merge, empties vanish.
    static Node join(std::vector<Node> items) {
        std::vector<Node> parts;
        for (Node& n : items) {
            if (n.kind == Kind::Empty)
                continue;
            if (n.kind == Kind::Literal && !parts.empty() && parts.back().kind == Kind::Literal) {
                parts.back().bytes += n.bytes;
                continue;
            }
            if (n.kind == Kind::Concat) {
                for (Node& s : n.subs)
                    parts.push_back(std::move(s));
                continue;
            }
            parts.push_back(std::move(n));
        }
        if (parts.empty())
            return Node{};
        if (parts.size() == 1)
            return std::move(parts.front());
        Node n;
        n.kind = Kind::Concat;
        n.subs = std::move(parts);
        return n;
    }

    Node repeat(Node inner) {
        const std::size_t at = pos_;
        std::uint32_t min = 0;
        std::optional<std::uint32_t> max;
        const char c = p_[pos_++];
        if (c == '*') {
            min = 0;
        } else if (c == '+') {
            min = 1;
        } else if (c == '?') {
            min = 0, max = 1;
        } else {
            skip_space();
            min = decimal(at);
            skip_space();
            if (eat(',')) {
                skip_space();
                if (!done() && p_[pos_] != '}')
                    max = decimal(at);
            } else {
                max = min;
            }
            skip_space();
            if (!eat('}'))
                fail(at, "unclosed counted repetition");
            if (max && *max < min)
                fail(at, "invalid repetition range, the start must be <= the end");
        }
        bool greedy = !eat('?');
        if (flags_.swap_greed)
            greedy = !greedy;
        Node n;
        n.kind = Kind::Repeat;
        n.min = min;
        n.max = max;
        n.greedy = greedy;
        n.subs.push_back(std::move(inner));
        return n;
    }

    std::uint32_t decimal(std::size_t at) {
        const std::size_t start = pos_;
        std::uint64_t v = 0;
        while (!done() && p_[pos_] >= '0' && p_[pos_] <= '9') {
            v = v * 10 + static_cast<std::uint64_t>(p_[pos_] - '0');
            if (v > 0xFFFFFFFFu)
                fail(start, "repetition count is too large");
            ++pos_;
        }
        if (pos_ == start)
            fail(done() ? at : pos_, "repetition quantifier expects a valid decimal");
        return static_cast<std::uint32_t>(v);
    }

    // One item of a concatenation; none for a flag setting "(?i)".
    std::optional<Node> atom(std::size_t depth) {
        const std::size_t at = pos_;
        const char c = p_[pos_];
        switch (c) {
            case '(':
                return group(depth);
            case '[': {
                ++pos_;
                ClassValue v = bracket(at, depth + 1);
                return class_node(std::move(v));
            }
            case '.':
                ++pos_;
                return dot();
            case '^':
                ++pos_;
                return look(flags_.multi_line ? Look::StartLine : Look::Start);
            case '$':
                ++pos_;
                if (!flags_.multi_line)
                    return look(Look::End);
                return look(flags_.crlf ? Look::EndLineCrlf : Look::EndLine);
            case '\\':
                return escape_atom();
            default:
                break;
        }
        const std::uint32_t ch = next_char();
        literals.push_back(ch);
        return char_node(ch, false);
    }

    static Node look(Look l) {
        Node n;
        n.kind = Kind::Look;
        n.look = l;
        return n;
    }

    Node dot() {
        ClassValue v;
        v.bytes = !flags_.unicode;
        if (!flags_.dot_nl) {
            v.ranges.push_back({'\n', '\n'});
            if (flags_.crlf)
                v.ranges.push_back({'\r', '\r'});
            canonical(v.ranges);
            v.ranges = complement(v.ranges, v.bytes);
        } else {
            v.ranges = complement({}, v.bytes);
        }
        return class_node(std::move(v), false);
    }

    // A literal character (or raw byte when `raw`), case-folded when the flag is on.
    Node char_node(std::uint32_t c, bool raw) {
        if (flags_.case_insensitive) {
            ClassValue v;
            v.bytes = !flags_.unicode;
            v.ranges.push_back({c, c});
            fold_ranges(v.ranges, v.bytes);
            if (v.ranges.size() > 1 || v.ranges.front().lo != v.ranges.front().hi)
                return class_node(std::move(v), false);
        }
        Node n;
        n.kind = Kind::Literal;
        n.bytes = raw ? std::string(1, static_cast<char>(c)) : encode(c);
        return n;
    }

    // A finished class; `fold` applies the case flag.
    Node class_node(ClassValue v, bool fold = true) {
        if (fold && flags_.case_insensitive && !v.opaque())
            fold_ranges(v.ranges, v.bytes);
        Node n;
        n.kind = Kind::Class;
        n.byte_class = v.bytes;
        if (v.opaque()) {
            std::string text;
            if (!v.items_negated)
                text = "[" + v.items + ranges_text(v.ranges, v.bytes) + "]";
            else if (v.ranges.empty())
                text = "[^" + v.items + "]";
            else
                text = "(?:[^" + v.items + "]|[" + ranges_text(v.ranges, v.bytes) + "])";
            if (fold && flags_.case_insensitive)
                text = "(?i:" + text + ")";
            n.opaque = std::move(text);
            n.ranges = complement({}, false);
            return n;
        }
        // A class of one member is that member, as the tree keeps literals.
        if (v.ranges.size() == 1 && v.ranges.front().lo == v.ranges.front().hi) {
            const std::uint32_t c = v.ranges.front().lo;
            if (v.bytes && c >= 0x80)
                fail(pos_ == 0 ? 0 : pos_ - 1, "bytes above \\x7F are not supported");
            Node lit;
            lit.kind = Kind::Literal;
            lit.bytes = v.bytes ? std::string(1, static_cast<char>(c)) : encode(c);
            return lit;
        }
        n.ranges = std::move(v.ranges);
        return n;
    }

    // -- Groups and flags -----------------------------------------------------

    std::optional<Node> group(std::size_t depth) {
        const std::size_t open = pos_++;
        check_depth(depth + 1, open);
        const Flags saved = flags_;
        bool capture = true;
        std::string name;
        if (eat('?')) {
            if (done())
                fail(open, "unclosed group");
            const char c = p_[pos_];
            if (c == 'P' || c == '<') {
                if (c == 'P') {
                    ++pos_;
                    if (!done() && p_[pos_] == '=')
                        fail(open, "backreferences are not supported");
                }
                if (!eat('<'))
                    fail(pos_, "unrecognized flag");
                name = group_name();
            } else if (c == '=' || c == '!') {
                fail(open, "look-around, including look-ahead and look-behind, is not supported");
            } else {
                capture = false;
                if (parse_flags()) {
                    // "(?flags)": the flags hold to the end of the enclosing group.
                    return std::nullopt;
                }
            }
        }
        Node inner = alternation(depth + 1);
        if (!eat(')'))
            fail(open, "unclosed group");
        flags_ = saved;
        if (!capture)
            return inner;
        Node g;
        g.kind = Kind::Group;
        g.name = std::move(name);
        g.subs.push_back(std::move(inner));
        return g;
    }

    std::string group_name() {
        const std::size_t start = pos_;
        while (!done() && p_[pos_] != '>') {
            const char c = p_[pos_];
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                            (pos_ > start && ((c >= '0' && c <= '9') || c == '.' || c == '[' || c == ']'));
            if (!ok)
                fail(pos_, "invalid capture group character");
            ++pos_;
        }
        if (done())
            fail(start, "unclosed capture group name");
        if (pos_ == start)
            fail(start, "empty capture group name");
        std::string name(p_.substr(start, pos_ - start));
        ++pos_;
        return name;
    }

    // Reads flags after "(?"; true for "(?flags)", false for "(?flags:".
    bool parse_flags() {
        const std::size_t start = pos_;
        bool negate = false;
        bool any_after_negate = false;
        std::string seen;
        for (;;) {
            if (done())
                fail(start, "unclosed group");
            const char c = p_[pos_];
            if (c == ')' || c == ':') {
                if (seen.empty() && !negate && c == ')')
                    fail(pos_, "empty flag group");
                if (negate && !any_after_negate)
                    fail(pos_ - 1, "flag negation without any flags");
                ++pos_;
                return c == ')';
            }
            if (c == '-') {
                if (negate)
                    fail(pos_, "repeated negation");
                negate = true;
                ++pos_;
                continue;
            }
            if (seen.find(c) != std::string::npos)
                fail(pos_, "duplicate flag");
            seen += c;
            const bool on = !negate;
            switch (c) {
                case 'i':
                    flags_.case_insensitive = on;
                    break;
                case 'm':
                    flags_.multi_line = on;
                    break;
                case 's':
                    flags_.dot_nl = on;
                    break;
                case 'U':
                    flags_.swap_greed = on;
                    break;
                case 'u':
                    flags_.unicode = on;
                    break;
                case 'x':
                    flags_.ignore_whitespace = on;
                    break;
                case 'R':
                    flags_.crlf = on;
                    break;
                default:
                    fail(pos_, "unrecognized flag");
            }
            any_after_negate = any_after_negate || negate;
            ++pos_;
        }
    }

    // -- Escapes --------------------------------------------------------------

    static bool is_escapable(std::uint32_t c) {
        return c < 0x80 && c > 0x20 && c != 0x7F && !is_word_ascii(c) && c != '<' && c != '>';
    }

    Node escape_atom() {
        const std::size_t at = pos_++;
        if (done())
            fail(at, "incomplete escape sequence, reached end of pattern prematurely");
        const char c = p_[pos_];
        switch (c) {
            case 'A':
                ++pos_;
                return look(Look::Start);
            case 'z':
                ++pos_;
                return look(Look::End);
            case 'b':
                ++pos_;
                return look(flags_.unicode ? Look::WordUnicode : Look::WordAscii);
            case 'B':
                ++pos_;
                return look(flags_.unicode ? Look::NotWordUnicode : Look::NotWordAscii);
            default:
                break;
        }
        if (std::optional<ClassValue> v = class_escape(at))
            return class_node(std::move(*v));
        bool raw = false;
        const std::uint32_t ch = escaped_char(at, &raw);
        literals.push_back(ch);
        return char_node(ch, raw);
    }

    // \d \w \s and their negations, \p and \P; none for other escapes. pos_
    // points after the backslash.
    std::optional<ClassValue> class_escape(std::size_t at) {
        const char c = p_[pos_];
        ClassValue v;
        v.bytes = !flags_.unicode;
        bool negated = false;
        switch (c) {
            case 'D':
                negated = true;
                [[fallthrough]];
            case 'd':
                ++pos_;
                if (v.bytes)
                    v.ranges = {{'0', '9'}};
                else
                    v.items = "\\p{Nd}";
                break;
            case 'W':
                negated = true;
                [[fallthrough]];
            case 'w':
                ++pos_;
                if (v.bytes) {
                    v.ranges = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
                } else {
                    v.items = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}\\p{Nl}";
                    v.ranges = {{0x200C, 0x200D}};  // the zero-width joiners
                }
                break;
            case 'S':
                negated = true;
                [[fallthrough]];
            case 's':
                ++pos_;
                v.ranges = v.bytes ? std::vector<Range>{{'\t', '\r'}, {' ', ' '}} : unicode_space();
                break;
            case 'P':
                negated = true;
                [[fallthrough]];
            case 'p':
                ++pos_;
                if (v.bytes)
                    fail(at, "Unicode not allowed here");
                property(at, v, negated);
                break;
            default:
                return std::nullopt;
        }
        if (negated)
            negate(v, at);
        return v;
    }

    void property(std::size_t at, ClassValue& v, bool& negated) {
        if (done())
            fail(at, "incomplete escape sequence, reached end of pattern prematurely");
        std::string name;
        if (eat('{')) {
            const std::size_t start = pos_;
            while (!done() && p_[pos_] != '}')
                ++pos_;
            if (done())
                fail(at, "unclosed Unicode class");
            name = std::string(p_.substr(start, pos_ - start));
            ++pos_;
            if (!name.empty() && name.front() == '^') {
                negated = !negated;
                name.erase(0, 1);
            }
            for (std::string_view key : {"General_Category=", "gc=", "Script=", "sc=", "Script_Extensions=", "scx="}) {
                if (name.compare(0, key.size(), key) == 0) {
                    name.erase(0, key.size());
                    break;
                }
            }
            name = std::string(short_category(name));
        } else {
            name = std::string(1, static_cast<char>(next_char()));
        }
        const bool ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
        });
        if (!ok)
            fail(at, "invalid Unicode property name");
        if (name == "Any") {
            v.ranges = complement({}, false);
        } else if (name == "ASCII") {
            v.ranges = {{0, 0x7F}};
        } else {
            v.items = "\\p{" + name + "}";
        }
    }

    void negate(ClassValue& v, std::size_t at) {
        if (!v.opaque()) {
            v.ranges = complement(v.ranges, v.bytes);
            return;
        }
        if (!v.items_negated) {
            v.items += ranges_text(v.ranges, v.bytes);
            v.ranges.clear();
            v.items_negated = true;
            return;
        }
        if (!v.ranges.empty())
            fail(at, "this combination of Unicode classes is not supported");
        v.items_negated = false;
    }

    // A single escaped character; pos_ points after the backslash. Sets *raw
    // for a byte escape under (?-u).
    std::uint32_t escaped_char(std::size_t at, bool* raw) {
        const std::uint32_t c = next_char();
        switch (c) {
            case 'n':
                return '\n';
            case 't':
                return '\t';
            case 'r':
                return '\r';
            case 'f':
                return '\f';
            case 'v':
                return '\v';
            case 'a':
                return 0x07;
            case 'x':
                return hex(at, 2, raw);
            case 'u':
                return hex(at, 4, raw);
            case 'U':
                return hex(at, 8, raw);
            default:
                break;
        }
        if (c >= '0' && c <= '9')
            fail(at, "backreferences are not supported");
        if (is_escapable(c) || c == ' ')
            return c;
        fail(at, "unrecognized escape sequence");
    }

    std::uint32_t hex(std::size_t at, std::size_t digits, bool* raw) {
        const bool braced = eat('{');
        const std::size_t start = pos_;
        std::uint64_t v = 0;
        while (!done() && (braced ? p_[pos_] != '}' : pos_ - start < digits)) {
            const char d = p_[pos_];
            int x = -1;
            if (d >= '0' && d <= '9')
                x = d - '0';
            else if (d >= 'a' && d <= 'f')
                x = d - 'a' + 10;
            else if (d >= 'A' && d <= 'F')
                x = d - 'A' + 10;
            if (x < 0 || pos_ - start >= 8)
                fail(pos_, "invalid hexadecimal digit");
            v = v * 16 + static_cast<std::uint64_t>(x);
            ++pos_;
        }
        if (braced && !eat('}'))
            fail(at, "unclosed hexadecimal literal");
        if (pos_ == start + (braced ? 1 : 0) || (!braced && pos_ - start < digits))
            fail(at, "incomplete hexadecimal literal");
        if (!flags_.unicode && v <= kMaxByte) {
            if (v >= 0x80)
                fail(at, "bytes above \\x7F are not supported");
            *raw = true;
            return static_cast<std::uint32_t>(v);
        }
        if (v > kMaxScalar || (v >= kSurrogateLo && v <= kSurrogateHi))
            fail(at, "invalid Unicode scalar value");
        return static_cast<std::uint32_t>(v);
    }

    // -- Bracket classes ------------------------------------------------------

    // Parses after "[" up to and including its "]".
    ClassValue bracket(std::size_t open, std::size_t depth) {
        check_depth(depth, open);
        const bool negated = eat('^');
        ClassValue acc = class_union(open, depth, true);
        for (;;) {
            skip_space();
            if (done())
                fail(open, "unclosed character class");
            if (eat(']'))
                break;
            const std::string_view rest = p_.substr(pos_);
            const std::string_view op = rest.substr(0, 2);
            if (op != "&&" && op != "--" && op != "~~")
                fail(pos_, "unclosed character class");
            const std::size_t at = pos_;
            pos_ += 2;
            ClassValue rhs = class_union(open, depth, false);
            if (acc.opaque() || rhs.opaque())
                fail(at, "set operations on Unicode properties are not supported");
            if (op == "&&")
                acc.ranges = intersect(acc.ranges, rhs.ranges);
            else if (op == "--")
                acc.ranges = subtract(acc.ranges, rhs.ranges, acc.bytes);
            else
                acc.ranges = subtract(unite(acc.ranges, rhs.ranges), intersect(acc.ranges, rhs.ranges), acc.bytes);
        }
        if (negated) {
            if (flags_.case_insensitive && !acc.opaque())
                fold_ranges(acc.ranges, acc.bytes);
            negate(acc, open);
        }
        return acc;
    }

    // Items up to a set operator or "]". `first`: a leading "]" is literal.
    ClassValue class_union(std::size_t open, std::size_t depth, bool first) {
        ClassValue acc;
        acc.bytes = !flags_.unicode;
        bool any = false;
        for (;;) {
            skip_space();
            if (done())
                fail(open, "unclosed character class");
            const char c = p_[pos_];
            if (c == ']' && !(first && !any))
                break;
            const std::string_view two = p_.substr(pos_, 2);
            if (any && (two == "&&" || two == "--" || two == "~~"))
                break;
            ClassValue item = class_item(open, depth);
            any = true;
            add(acc, std::move(item), open);
        }
        return acc;
    }

    void add(ClassValue& acc, ClassValue item, std::size_t at) {
        if (item.opaque()) {
            if (acc.opaque() && (acc.items_negated || item.items_negated))
                fail(at, "this combination of Unicode classes is not supported");
            if (!acc.opaque()) {
                acc.items_negated = item.items_negated;
                acc.items = item.items;
            } else {
                acc.items += item.items;
            }
        }
        acc.ranges = unite(std::move(acc.ranges), item.ranges);
    }

    ClassValue class_item(std::size_t open, std::size_t depth) {
        const std::size_t at = pos_;
        if (p_[pos_] == '[') {
            if (p_.substr(pos_, 2) == "[:") {
                if (std::optional<ClassValue> v = ascii_class())
                    return *v;
            }
            ++pos_;
            return bracket(at, depth + 1);
        }
        if (p_[pos_] == '\\') {
            ++pos_;
            if (done())
                fail(at, "incomplete escape sequence, reached end of pattern prematurely");
            if (std::optional<ClassValue> v = class_escape(at))
                return *v;
            --pos_;
        }
        const std::uint32_t lo = class_char_at(at);
        ClassValue v;
        v.bytes = !flags_.unicode;
        std::uint32_t hi = lo;
        skip_space();
        if (!done() && p_[pos_] == '-' && p_.substr(pos_, 2) != "--" && pos_ + 1 < p_.size() && p_[pos_ + 1] != ']') {
            ++pos_;
            skip_space();
            const std::size_t hi_at = pos_;
            if (p_[pos_] == '[')
                fail(hi_at, "invalid range boundary, must be a literal");
            hi = class_char_at(hi_at);
            if (hi < lo)
                fail(at, "invalid character class range, the start must be <= the end");
        }
        (void)open;
        v.ranges.push_back({lo, hi});
        return v;
    }

    // One literal character inside a class (escapes included).
    std::uint32_t class_char_at(std::size_t at) {
        std::uint32_t c = 0;
        if (p_[pos_] == '\\') {
            ++pos_;
            if (done())
                fail(at, "incomplete escape sequence, reached end of pattern prematurely");
            const char e = p_[pos_];
            if (e == 'd' || e == 'D' || e == 'w' || e == 'W' || e == 's' || e == 'S' || e == 'p' || e == 'P')
                fail(at, "invalid range boundary, must be a literal");
            bool raw = false;
            c = escaped_char(at, &raw);
        } else {
            c = next_char();
            if (!flags_.unicode && c >= 0x80)
                fail(at, "Unicode not allowed here");
        }
        literals.push_back(c);
        return c;
    }

    std::optional<ClassValue> ascii_class() {
        const std::size_t start = pos_;
        const std::size_t end = p_.find(":]", start + 2);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view name = p_.substr(start + 2, end - start - 2);
        bool negated = false;
        if (!name.empty() && name.front() == '^') {
            negated = true;
            name.remove_prefix(1);
        }
        for (const AsciiClass& a : ascii_classes()) {
            if (a.name != name)
                continue;
            pos_ = end + 2;
            ClassValue v;
            v.bytes = !flags_.unicode;
            v.ranges = a.ranges;
            if (negated)
                v.ranges = complement(v.ranges, v.bytes);
            return v;
        }
        fail(start, "invalid ASCII class name");
    }
};

std::string error_text(std::string_view pattern, std::size_t at, std::string_view message) {
    // Column in characters, counting each invalid byte as one.
    std::size_t column = 0;
    for (std::size_t i = 0; i < at && i < pattern.size();) {
        const auto [c, len] = decode(pattern, i);
        i += len == 0 ? 1 : len;
        ++column;
    }
    std::string out = "regex parse error:\n    ";
    out += pattern;
    out += "\n    ";
    out += std::string(column, ' ');
    out += "^\nerror: ";
    out += message;
    return out;
}

}  // namespace

Result<Parsed> parse(std::string_view pattern, const Flags& flags, std::uint32_t nest_limit) {
    Parser parser(pattern, flags, nest_limit);
    try {
        Parsed out;
        out.root = parser.run();
        out.literals = std::move(parser.literals);
        return out;
    } catch (const ParseError& e) {
        return Error(ErrorCode::InvalidInput, error_text(pattern, e.at, e.message));
    }
}

std::string to_re2(const Node& node) {
    std::string out;
    print(node, out);
    return out;
}

std::string escape(std::string_view text) {
    static constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (kMeta.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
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
        const auto [c, len] = decode(text, i);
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
    const CaseTables& t = tables();
    auto it = std::lower_bound(t.members.begin(), t.members.end(), std::make_pair(c, std::uint32_t{0}));
    if (it == t.members.end() || it->first != c)
        return {c};
    return t.orbits[it->second];
}

bool is_upper(std::uint32_t c) {
    const CaseTables& t = tables();
    if (t.loc)
        return iswupper_l(static_cast<wint_t>(c), t.loc) != 0;
    return c >= 'A' && c <= 'Z';
}

bool has_case(std::uint32_t c) {
    const CaseTables& t = tables();
    return lower_of(t, c) != c || upper_of(t, c) != c;
}

}  // namespace kestrin::content::regex
