// Bracket classes and class escapes of the pattern parser.

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <utility>

#include "kestrin/content/internal/regex_parser.h"

namespace kestrin::content::regex::internal {

namespace {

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

// Whether RE2 knows a general category or script of this name.
bool known_property(const std::string& name) {
    RE2::Options opt;
    opt.set_log_errors(false);
    const RE2 probe("\\p{" + name + "}", opt);
    return probe.ok();
}

}  // namespace

std::optional<ClassValue> Parser::class_escape(std::size_t at) {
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

void Parser::property(std::size_t at, ClassValue& v, bool& negated) {
    if (done())
        fail(at, "incomplete escape sequence, reached end of pattern prematurely");
    std::string name;
    std::string written;
    if (eat('{')) {
        const std::size_t start = pos_;
        while (!done() && p_[pos_] != '}')
            ++pos_;
        if (done())
            fail(at, "unclosed Unicode class");
        name = std::string(p_.substr(start, pos_ - start));
        written = name;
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
        const std::size_t start = pos_;
        name = std::string(1, static_cast<char>(next_char()));
        written = std::string(p_.substr(start, pos_ - start));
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
        if (!known_property(name))
            fail(at, "unknown Unicode class name: " + written);
        v.items = "\\p{" + name + "}";
    }
}

void Parser::negate(ClassValue& v, std::size_t at) {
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

ClassValue Parser::bracket(std::size_t open, std::size_t depth) {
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

ClassValue Parser::class_union(std::size_t open, std::size_t depth, bool first) {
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
        ClassValue item = class_item(depth);
        any = true;
        add(acc, std::move(item), open);
    }
    return acc;
}

void Parser::add(ClassValue& acc, ClassValue item, std::size_t at) {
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

ClassValue Parser::class_item(std::size_t depth) {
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
    // A "-" is a range only when something other than "]" follows it.
    const std::size_t after_dash = after_space(pos_ + 1);
    if (!done() && p_[pos_] == '-' && p_.substr(pos_, 2) != "--" && after_dash < p_.size() && p_[after_dash] != ']') {
        pos_ = after_dash;
        const std::size_t hi_at = pos_;
        if (p_[pos_] == '[')
            fail(hi_at, "invalid range boundary, must be a literal");
        hi = class_char_at(hi_at);
        if (hi < lo)
            fail(at, "invalid character class range, the start must be <= the end");
    }
    v.ranges.push_back({lo, hi});
    return v;
}

std::uint32_t Parser::class_char_at(std::size_t at) {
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

std::optional<ClassValue> Parser::ascii_class() {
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

}  // namespace kestrin::content::regex::internal
