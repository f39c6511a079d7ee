#pragma once
// Inside of the pattern parser (regex.h): UTF-8 decoding, sets of scalar
// value ranges with case folding, and the recursive-descent parser, whose
// members are defined in regex.cpp (structure, groups, escapes) and
// regex_class.cpp (bracket classes and class escapes). Only the regex files
// include this.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/content/regex.h"

namespace kestrin::content::regex::internal {

inline constexpr std::uint32_t kMaxScalar = 0x10FFFF;
inline constexpr std::uint32_t kSurrogateLo = 0xD800;
inline constexpr std::uint32_t kSurrogateHi = 0xDFFF;
inline constexpr std::uint32_t kMaxByte = 0xFF;

// Decodes one well-formed UTF-8 sequence at s[i]; length 0 when it is not one.
std::pair<std::uint32_t, std::size_t> decode(std::string_view s, std::size_t i);

// Range sets: ascending, non-overlapping, non-adjacent after `canonical`.
void canonical(std::vector<Range>& r);
// Complement within [0, 0xFF] for bytes, else within the scalar values (no surrogates).
std::vector<Range> complement(const std::vector<Range>& r, bool bytes);
std::vector<Range> intersect(const std::vector<Range>& a, const std::vector<Range>& b);
std::vector<Range> unite(std::vector<Range> a, const std::vector<Range>& b);
std::vector<Range> subtract(const std::vector<Range>& a, const std::vector<Range>& b, bool bytes);
// Adds every value that folds together with a member (ASCII letters only for bytes).
void fold_ranges(std::vector<Range>& r, bool bytes);

bool is_word_ascii(std::uint32_t c);
// Ranges as RE2 bracket items; byte ranges from 0x80 up stand for every non-ASCII character.
std::string ranges_text(const std::vector<Range>& ranges, bool bytes);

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
        if (done())
            throw ParseError{pos_, "incomplete escape sequence, reached end of pattern prematurely"};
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

    // Where the pattern goes on after `i` when whitespace and comments are
    // skipped (the x flag); `i` itself without the flag.
    std::size_t after_space(std::size_t i) const {
        if (!flags_.ignore_whitespace)
            return i;
        while (i < p_.size()) {
            const char c = p_[i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
            } else if (c == '#') {
                while (i < p_.size() && p_[i] != '\n')
                    ++i;
            } else {
                break;
            }
        }
        return i;
    }

    void skip_space() { pos_ = after_space(pos_); }

    void check_depth(std::size_t depth, std::size_t at) {
        if (depth > nest_limit_)
            fail(at, "exceed the nesting limit");
    }

    // -- Structure ------------------------------------------------------------

    Node alternation(std::size_t depth);
    Node concat(std::size_t depth);

    // Joins concatenated items: literals merge, empties vanish.
    static Node join(std::vector<Node> items);
    Node repeat(Node inner);
    std::uint32_t decimal(std::size_t at);

    // One item of a concatenation; none for a flag setting "(?i)".
    std::optional<Node> atom(std::size_t depth);

    static Node look(Look l) {
        Node n;
        n.kind = Kind::Look;
        n.look = l;
        return n;
    }

    Node dot();

    // A literal character (or raw byte when `raw`), case-folded when the flag is on.
    Node char_node(std::uint32_t c, bool raw);

    // A finished class; `fold` applies the case flag.
    Node class_node(ClassValue v, bool fold = true);

    // -- Groups and flags -----------------------------------------------------

    std::optional<Node> group(std::size_t depth);
    std::string group_name();

    // Reads flags after "(?"; true for "(?flags)", false for "(?flags:".
    bool parse_flags();

    // -- Escapes --------------------------------------------------------------

    static bool is_escapable(std::uint32_t c);
    Node escape_atom();

    // \d \w \s and their negations, \p and \P; none for other escapes. pos_
    // points after the backslash.
    std::optional<ClassValue> class_escape(std::size_t at);
    void property(std::size_t at, ClassValue& v, bool& negated);
    void negate(ClassValue& v, std::size_t at);

    // A single escaped character; pos_ points after the backslash. Sets *raw
    // for a byte escape under (?-u).
    std::uint32_t escaped_char(std::size_t at, bool* raw);
    std::uint32_t hex(std::size_t at, std::size_t digits, bool* raw);

    // -- Bracket classes ------------------------------------------------------

    // Parses after "[" up to and including its "]".
    ClassValue bracket(std::size_t open, std::size_t depth);

    // Items up to a set operator or "]". `first`: a leading "]" is literal.
    ClassValue class_union(std::size_t open, std::size_t depth, bool first);
    void add(ClassValue& acc, ClassValue item, std::size_t at);
    ClassValue class_item(std::size_t depth);

    // One literal character inside a class (escapes included).
    std::uint32_t class_char_at(std::size_t at);

    std::optional<ClassValue> ascii_class();
};

}  // namespace kestrin::content::regex::internal
