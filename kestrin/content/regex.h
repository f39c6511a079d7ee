#pragma once
// A small regular-expression parser for the content search. RE2 (as Debian
// ships it) offers no syntax tree and no CRLF mode, so patterns are parsed
// here into a tree that the trigram planner and the smart-case decision walk,
// and printed back as RE2 syntax for matching.
//
// Syntax: the usual Perl-like syntax with Rust-style flags: (?flags),
// (?flags:...), flags i m s U u x R; \d \w \s \b \B \A \z, \p{..}/\P{..},
// bracket classes with nesting, [[:ascii:]] names and && -- ~~ set
// operations, \x.. \x{..} \u.... \U........ escapes, {m,n} repeats.
//
// The tree is already resolved: flags are gone, "." and case-folded
// characters are classes, non-capturing groups vanish, adjacent literal
// characters merge into one literal. Unicode property classes (\pL, Unicode
// \w) are not enumerated: such a class keeps its RE2 text and a range set that
// over-approximates it (every scalar value), which keeps planning sound.
//
// Refused with an error: raw bytes above 0x7F under (?-u) (RE2 runs in UTF-8
// mode), set operations on property classes, and unions that RE2's bracket
// syntax cannot express (such as [\W\d]).
//
// Pure functions, any thread. Cost: linear in the pattern, except that
// case-folding a class with many ranges touches each folded range; the case
// tables are built once per process on first use (about 1 ms).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/result.h"

namespace kestrin::content::regex {

// A closed range of Unicode scalar values, or of bytes in a byte class.
struct Range {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    bool operator==(const Range&) const = default;
};

enum class Look : std::uint8_t {
    Start,           // \A, or ^ without multi-line
    End,             // \z, or $ without multi-line
    StartLine,       // ^ in multi-line mode
    EndLine,         // $ in multi-line mode
    EndLineCrlf,     // $ in multi-line CRLF mode: also before "\r\n"
    WordAscii,       // \b under (?-u)
    NotWordAscii,    // \B under (?-u)
    WordUnicode,     // \b (matched as RE2's ASCII word boundary)
    NotWordUnicode,  // \B
};

enum class Kind : std::uint8_t { Empty, Literal, Class, Look, Repeat, Group, Concat, Alternation };

struct Node {
    Kind kind = Kind::Empty;

    // Literal: its bytes (the UTF-8 of its characters; raw bytes under (?-u)).
    std::string bytes;

    // Class: ascending, non-overlapping, non-adjacent ranges of scalar values,
    // or of bytes when `byte_class`. When `opaque` is non-empty the class is a
    // property set written as RE2 text, and `ranges` only over-approximates it.
    std::vector<Range> ranges;
    bool byte_class = false;
    std::string opaque;

    // Look: the assertion.
    Look look = Look::Start;

    // Repeat: bounds and greediness, inner node in subs[0].
    std::uint32_t min = 0;
    std::optional<std::uint32_t> max;
    bool greedy = true;

    // Group (capturing only; inner node in subs[0]): its name, if any.
    std::string name;

    // Repeat and Group: one inner node. Concat and Alternation: the parts.
    std::vector<Node> subs;

    bool operator==(const Node&) const = default;
};

// Flags in force at the start of the pattern.
struct Flags {
    bool case_insensitive = false;   // i
    bool multi_line = false;         // m
    bool dot_nl = false;             // s
    bool swap_greed = false;         // U
    bool unicode = true;             // u
    bool ignore_whitespace = false;  // x
    bool crlf = false;               // R: "\r\n" ends lines for $, "." matches no "\r"
};

// Default nesting limit of groups, repeats and classes.
inline constexpr std::uint32_t NEST_LIMIT = 250;

struct Parsed {
    Node root;
    // Every literal character the pattern text spells out, in order: plain or
    // escaped characters, characters inside bracket classes and both ends of
    // class ranges. Used by the smart-case decision.
    std::vector<std::uint32_t> literals;
};

// Parses a pattern. The error text quotes the pattern, marks the position
// and says what is wrong:
//     regex parse error:
//         a(b
//          ^
//     error: unclosed group
Result<Parsed> parse(std::string_view pattern, const Flags& flags = {}, std::uint32_t nest_limit = NEST_LIMIT);

// The tree as RE2 syntax (UTF-8 mode, case-sensitive, no other options
// needed): classes as explicit ranges, EndLineCrlf as "(?:\r?(?m:$))", and
// so on. Printing a tree parsed from a printed text gives that text again.
std::string to_re2(const Node& node);

// `text` with every character that has a meaning in the syntax preceded by a
// backslash: \ . + * ? ( ) | [ ] { } ^ $ # & - ~
std::string escape(std::string_view text);

// The UTF-8 encoding of one scalar value.
std::string encode(std::uint32_t c);

// The scalar values of UTF-8 text, in order; invalid bytes are passed over.
std::vector<std::uint32_t> scalars(std::string_view text);

// Simple case folding of one scalar value: every value that folds together
// with `c` (c itself included), ascending. Values without case give {c}.
std::vector<std::uint32_t> fold_orbit(std::uint32_t c);

// Whether some scalar value from `lo` to `hi` folds together with another one
// (has a fold orbit of two or more values).
bool folds_within(std::uint32_t lo, std::uint32_t hi);

// The UTF-8 forms of the characters beyond ASCII that fold together with an
// ASCII byte: the Kelvin sign for k and K, the long s for s and S, and
// whatever else the case tables fold to an ASCII letter. Empty for other bytes.
const std::vector<std::string>& wide_folds(std::uint8_t ascii);

// Whether `c` is upper-case (the Unicode Uppercase property, as the C.UTF-8
// locale of the C library knows it; ASCII A-Z when that locale is missing).
bool is_upper(std::uint32_t c);

// Whether `c` has a lower- or upper-case mapping other than itself.
bool has_case(std::uint32_t c);

}  // namespace kestrin::content::regex
