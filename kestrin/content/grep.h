#pragma once
// Grep patterns of the content search: the compiled form of what the user
// typed (a literal text, a regular expression or a symbol name whose
// definitions are sought) together with the per-search limits that the
// candidate, verification and matching code obey.
//
// `Grep::with_case` decides the case mode, picks a literal fast path when one
// applies (plain substring searches need no regular expression) and otherwise
// compiles the expression at once, so pattern errors surface before any
// search starts. A fast-path pattern compiles its expression only when a
// matcher first needs it (`Grep::regex`), once, under a once-only guard.
//
// Threads: a built `Grep` is shared read-only by every lane of one search;
// `regex()` may be called from any thread. Costs: the substring searchers are
// built once per search (literals are capped at 4096 bytes); compiling is
// bounded by a 64 MiB program size.
//
//     auto grep = Grep::with_case("WORD", KIND_LITERAL, CASE_SMART);
//     if (!grep) show(grep.error().text);
//     grep->max_lines = 1;           // adjustable fields, before the search
//     engine.grep(*grep, query);

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrin/result.h"

namespace re2 {
class RE2;
}

namespace kestrin::content {

// Pattern kinds (`Grep::kind`).
inline constexpr std::uint8_t KIND_LITERAL = 0;
inline constexpr std::uint8_t KIND_REGEX = 1;
inline constexpr std::uint8_t KIND_SYMBOL = 2;

// Case modes (the `case_mode` argument of `Grep::with_case`).
inline constexpr std::uint8_t CASE_SMART = 0;
inline constexpr std::uint8_t CASE_SENSITIVE = 1;
inline constexpr std::uint8_t CASE_INSENSITIVE = 2;

// Longest literal (bytes) that gets a substring fast path.
inline constexpr std::size_t LITERAL_MAX = 4096;

// Compiled-program size limit of every pattern (bytes).
inline constexpr std::int64_t REGEX_SIZE_LIMIT = 64 << 20;

// Default time budget of one search.
inline constexpr std::chrono::nanoseconds DEFAULT_BUDGET{250'000'000};

// Default number of matching lines kept per file.
inline constexpr std::uint64_t DEFAULT_MAX_LINES = 5;

// Keywords that may introduce a symbol definition; shared by the symbol
// expression and the definition test of the matcher.
inline constexpr std::string_view DEF_KEYWORDS =
    "fn|func|function|def|class|struct|enum|trait|interface|type|typealias|impl|let|const|var|val|static|module|"
    "mod|protocol|extension|macro_rules!|define|typedef|union|object|record|namespace|actor";
static_assert(DEF_KEYWORDS.size() == 193, "the keyword alternation is 193 bytes");

// A substring searcher built once for a needle. Finding is const and needs no
// scratch state, so any number of threads may use one searcher at once.
class Finder {
public:
    Finder() = default;
    explicit Finder(std::string needle) : needle_(std::move(needle)) {}

    // Offset of the first occurrence at or after `from`, or npos. An empty
    // needle is found at `from` (when from <= hay.size()).
    std::size_t find(std::string_view hay, std::size_t from = 0) const;

    const std::string& needle() const noexcept { return needle_; }
    std::size_t size() const noexcept { return needle_.size(); }

private:
    std::string needle_;
};

// The literal fast path that replaces the regular expression while matching.
struct Literal {
    // Any occurrence of the exact pattern bytes is a match of their length.
    struct Exact {
        Finder finder;
    };
    // Occurrences of a symbol name; each counts only after the matcher's
    // definition test.
    struct Name {
        Finder finder;
    };
    // ASCII case-insensitive needle. `needle` is the pattern with A-Z lowered;
    // `rare` holds two positions of `needle` (smaller first) whose bytes are the
    // rarest, used to pre-filter candidate positions; `alts` holds searchers for
    // the non-ASCII characters that fold to an ASCII letter of the needle
    // ("ſ" when it holds "s", then "K" (Kelvin sign) when it holds "k"). A file
    // holding one of them needs the regular expression.
    struct Folded {
        std::pair<std::size_t, std::size_t> rare{0, 0};
        std::string needle;
        std::vector<Finder> alts;
    };

    std::variant<Exact, Name, Folded> value;

    const Exact* exact() const noexcept { return std::get_if<Exact>(&value); }
    const Name* name() const noexcept { return std::get_if<Name>(&value); }
    const Folded* folded_value() const noexcept { return std::get_if<Folded>(&value); }

    // Builds the folded form of an ASCII pattern; `rare` follows the byte
    // commonness classes of search.h (rarest class first, ties by position).
    static Folded folded(std::string_view pattern);
};

// A compiled expression, shared by everyone who holds the `Grep`.
using CompiledRegex = std::shared_ptr<const re2::RE2>;

struct Grep {
    // Fixed by `with_case`.
    std::uint8_t kind = KIND_LITERAL;
    bool insensitive = false;        // the case decision
    std::string pattern;             // exactly as the caller passed it
    std::string source;              // the regular-expression text `build` compiles
    std::optional<Literal> literal;  // fast path; absent for regular expressions and the other cases

    // Adjustable by the caller after `with_case` and before the search.
    std::optional<std::chrono::nanoseconds> budget = DEFAULT_BUDGET;  // whole search; absent = no limit
    std::uint64_t max_lines = DEFAULT_MAX_LINES;                      // matching lines kept per file
    std::uint64_t context_before = 0;                                 // context lines kept before each matching line
    std::uint64_t context_after = 0;                                  // context lines kept after each matching line
    std::uint64_t skip = 0;  // leading candidate files the search drivers pass over (index of the first to examine)
    bool defs = false;       // mark kept lines whose match is a symbol definition

    Grep() = default;
    // A copy has its own compile slot (holding the expression already compiled, if any).
    Grep(const Grep& other);
    Grep& operator=(const Grep& other);
    Grep(Grep&&) noexcept = default;
    Grep& operator=(Grep&&) noexcept = default;

    // Makes a Grep from a pattern (UTF-8), a kind (KIND_*) and a case mode
    // (CASE_*). Without a literal fast path the expression is compiled at
    // once; its error text comes back as the error (code InvalidInput). An
    // unknown kind or case mode is an InvalidInput error as well.
    static Result<Grep> with_case(std::string_view pattern, std::uint8_t kind, std::uint8_t case_mode);

    // Compiles `grep.source` over bytes: case-insensitive when `insensitive`,
    // multi-line, CRLF line ends ("\r\n" ends a line for ^ and $, "." matches
    // neither "\r" nor "\n"), Unicode on, program size at most
    // REGEX_SIZE_LIMIT. The error text is the parser's description (quoting
    // the pattern and marking the position) or "Compiled regex exceeds size
    // limit of 67108864 bytes.".
    // RE2 has no CRLF mode, so the pattern is rewritten: "$" matches as
    // "\r?$", taking a "\r" before the line feed into the match; a lone "\r"
    // ends no line; "\b" is RE2's ASCII word boundary.
    static Result<CompiledRegex> build(const Grep& grep);

    // The compiled expression: set by `with_case` when there is no literal,
    // otherwise compiled on first call (once; concurrent callers wait for that
    // compile). Null only when compiling failed, which cannot happen for the
    // escaped text of a fast-path literal (or in a moved-from Grep). Any thread.
    const re2::RE2* regex() const;

    // Whether the expression has been compiled (or its compile has failed).
    bool compiled() const noexcept { return regex_ && regex_->ready.load(std::memory_order_acquire); }

private:
    struct Slot {
        std::mutex mutex;
        std::atomic<bool> ready{false};  // `re` is final
        CompiledRegex re;
    };
    std::unique_ptr<Slot> regex_ = std::make_unique<Slot>();  // null only in a moved-from Grep
};

}  // namespace kestrin::content
