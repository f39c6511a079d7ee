#include "kestrin/content/regex.h"

#include <algorithm>
#include <utility>

#include "kestrin/content/internal/regex_parser.h"

namespace kestrin::content::regex {

namespace internal {

Node Parser::alternation(std::size_t depth) {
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

Node Parser::concat(std::size_t depth) {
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

Node Parser::join(std::vector<Node> items) {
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

Node Parser::repeat(Node inner) {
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

std::uint32_t Parser::decimal(std::size_t at) {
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

std::optional<Node> Parser::atom(std::size_t depth) {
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

Node Parser::dot() {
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

Node Parser::char_node(std::uint32_t c, bool raw) {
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

Node Parser::class_node(ClassValue v, bool fold) {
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

std::optional<Node> Parser::group(std::size_t depth) {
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

std::string Parser::group_name() {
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

bool Parser::parse_flags() {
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

bool Parser::is_escapable(std::uint32_t c) {
    return c < 0x80 && c > 0x20 && c != 0x7F && !is_word_ascii(c) && c != '<' && c != '>';
}

Node Parser::escape_atom() {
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

std::uint32_t Parser::escaped_char(std::size_t at, bool* raw) {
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

std::uint32_t Parser::hex(std::size_t at, std::size_t digits, bool* raw) {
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

}  // namespace internal

namespace {

std::string error_text(std::string_view pattern, std::size_t at, std::string_view message) {
    // Column in characters, counting each invalid byte as one.
    std::size_t column = 0;
    for (std::size_t i = 0; i < at && i < pattern.size();) {
        const auto [c, len] = internal::decode(pattern, i);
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
    internal::Parser parser(pattern, flags, nest_limit);
    try {
        Parsed out;
        out.root = parser.run();
        out.literals = std::move(parser.literals);
        return out;
    } catch (const internal::ParseError& e) {
        return Error(ErrorCode::InvalidInput, error_text(pattern, e.at, e.message));
    }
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

}  // namespace kestrin::content::regex
