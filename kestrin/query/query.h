#pragma once
// Name search: the query language, the scoring kernels and the ranked search.
//
// `Query::parse` turns one line of search text into name tokens, globs and
// key:value filters. The kernels (`token_score`, the typo matchers,
// `name_hit`) score one token or a whole query against one name;
// `Query::match_path` tests a single path. `Searcher` (search.h) runs a query
// over an index plus the overlay of changed folders.
//
// Guarantees: every user-typed pattern goes through RE2 (linear time, bounded
// memory); globs match in time polynomial in the path depth; brace expansion
// yields at most 64 alternatives without recursion. Parsing allocates per
// token; the kernels allocate nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/index.h"
#include "kestrin/result.h"

namespace re2 {
class RE2;
}

namespace kestrin::query {

using Regex = std::shared_ptr<const re2::RE2>;

// Token kinds.
inline constexpr uint8_t kFuzzy = 0;
inline constexpr uint8_t kExact = 1;
inline constexpr uint8_t kPrefix = 2;
inline constexpr uint8_t kSuffix = 3;

// Character classes and name masks are the index's (bits 0-40 classes,
// 41-63 word-start buckets).
using index::char_class;
using index::name_mask;
uint64_t class_mask(std::string_view text);

// One name token.
struct Token {
    std::string text;  // without markers; ASCII letters lowered; never empty
    uint64_t mask = 0;
    uint64_t heads = 0;
    uint64_t rest_mask = 0;
    uint32_t typos = 0;
    bool negated = false;
    bool deep = false;
    bool linked = false;
    uint8_t kind = kFuzzy;

    // Recomputes typos, deep, heads and rest_mask.
    void set_typos(bool deep_allowed);
};

// One path component pattern.
struct Part {
    enum class Type : uint8_t { Deep, Lit, Stars, Re };
    Type type = Type::Lit;
    std::string lit;                  // Lit text, or the literal run of a Re part
    std::vector<std::string> pieces;  // Stars: texts between the stars
    std::string re_text;              // Re: the translated pattern text
    Regex re;                         // Re: compiled, shared between copies

    static Result<Part> of(std::string_view component);
    bool matches(std::string_view name) const;
    bool eq(const Part& other) const;
};

// Components matched by a list of parts ("**" takes zero or more).
bool parts_match(const std::vector<Part>& parts, const std::vector<std::string_view>& comps);
// Whether the parts match the components from some start to the end.
bool parts_match_tail(const std::vector<Part>& parts, const std::vector<std::string_view>& comps);

struct Alt {
    std::vector<Part> dirs;
    std::optional<Part> name;
    uint8_t anchor = 0;  // 0 floating, 1 at the base folder, 2 at the path's start
};

struct Glob {
    std::string text;
    std::vector<Alt> alts;
    bool negated = false;

    bool matches_path(std::string_view path, std::optional<std::string_view> base) const;
    // True when the folder part and the name part can be decided apart.
    bool split() const;
    // True when every alternative is a name part alone (no folders, no anchor).
    bool names_only() const;
};

// At most 64 alternatives, in expansion order; braces do not nest.
std::vector<std::string> expand_braces(std::string_view text);

// NFC (form 2) or NFD (form 0) of UTF-8 text; nothing for invalid input.
std::optional<std::string> normalized(std::string_view text, int form);

struct SizeRange {
    uint64_t lo = 0;
    uint64_t hi = UINT64_MAX;
};
struct TimeRange {
    uint32_t from = 0;
    uint32_t to = UINT32_MAX;
};

// Result of the key:value reader.
enum class FilterResult : uint8_t { Consumed, NotFilter };

// Tokens against the folders of a path.
struct DirMatch {
    bool matched[8] = {};
    int32_t score[8] = {};
    bool excluded = false;
};

struct PathBits {
    uint32_t bits = 0;
    uint32_t top = 0;
};

struct Query {
    std::vector<Token> tokens;
    std::vector<std::string> exts;
    std::vector<std::string> not_exts;
    std::vector<Glob> globs;
    std::optional<std::string> root;
    std::optional<std::string> content;
    uint8_t content_kind = 0;
    std::optional<std::vector<Token>> alt_tokens;
    SizeRange size;
    TimeRange mtime;
    Regex name_re;
    Regex path_re;
    uint64_t limit = 50;
    std::optional<uint8_t> kind;
    bool apps = false;

    // `now` is the wall clock in Unix seconds, for mtime: ages.
    static Result<Query> parse(std::string_view text, std::string_view home);
    static Result<Query> parse(std::string_view text, std::string_view home, uint32_t now);
    static Result<Query> parse_form(std::string_view text, std::string_view home, uint32_t now);

    // Appends the token of one piece of a word; false when it adds nothing.
    bool push_token(std::string_view piece);
    Status push_glob(std::string_view pattern, bool negated);
    // Consumed, NotFilter, or an error with the filter's text.
    Result<FilterResult> filter(std::string_view key, std::string_view value, std::string_view home, uint32_t now);

    std::string joined() const;
    Query clone() const { return *this; }

    // Extension exclusions and name-only glob tests.
    bool name_ok(std::string_view name) const;
    // True when name_ok passes every name, so that it needs no name's bytes.
    bool name_ok_always() const;
    // Tests one path (kind 0 file, 1 folder, 2 link) against the whole query.
    std::pair<bool, int32_t> match_path(std::string_view path, uint8_t kind, uint64_t size, uint32_t mtime) const;
    DirMatch dir_match(std::string_view folder_part) const;
    PathBits path_bits() const;

    // Pattern source text of a compiled expression ("" when absent).
    static std::string pattern_of(const Regex& re);
};

// key:value range readers.
std::optional<uint64_t> parse_size(std::string_view text);
std::optional<uint64_t> parse_age(std::string_view text);
std::pair<double, std::string> split_unit(std::string_view text);
// "bad range <value>" on failure, and when the low bound lies above the high one.
Result<std::pair<uint64_t, uint64_t>> range(std::string_view value,
                                            std::optional<uint64_t> (*reader)(std::string_view));

uint32_t wall_now();

// ---- scoring kernels -------------------------------------------------------

struct Match {
    bool matched = false;
    int32_t score = 0;
};

inline constexpr uint32_t kPlainAllowed = 0x1;
inline constexpr uint32_t kTypoAllowed = 0x100;
inline constexpr uint32_t kAfterSpaces = 0x10000;
inline constexpr uint32_t kAllFlags = 0x10101;

inline int32_t length_penalty(int64_t len) {
    return -static_cast<int32_t>((len < 80 ? len : 80) / 3);
}

// `padded`, when given, is a 64-byte readable window starting at the name;
// it is an optimisation hint only and never changes a result.
Match token_score(std::string_view name, const uint8_t* padded, uint32_t flags, const Token& token);
Match fuzzy_score_capped(std::string_view name, const uint8_t* padded, std::string_view pattern, int32_t cap);
int32_t single_score(std::string_view name, uint64_t pos, int32_t cap);
Match typo_at(std::string_view name, const uint8_t* padded, uint64_t start, std::string_view text);
Match typo_score(std::string_view name, const uint8_t* padded, bool after_spaces, std::string_view text);
Match deep_typo_score(std::string_view name, const uint8_t* padded, std::string_view text, uint32_t allowance);
int32_t spelled(std::string_view name, std::string_view joined);

// Whether `text` occurs in the ASCII-folded name in order (negated fuzzy words).
bool in_order(std::string_view name, std::string_view text);
// The gate flags of one token for a name with mask `m`, or 0 when the token
// cannot match at all.
uint32_t gate_flags(const Token& token, uint64_t m);

// The record of one unique name against a whole query.
struct NameHit {
    uint64_t scores = 0;  // four i16, token 0 in the low bits; negatives stored as 0
    int16_t total = 0;
    uint8_t matched = 0;
    uint8_t flags = 0;  // 1 passed the name filters, 2 leading '.', 4 ends ".app", 8 negated match

    int16_t score(unsigned i) const { return static_cast<int16_t>(scores >> (16 * i)); }
};

inline constexpr uint8_t kNamePassed = 1;
inline constexpr uint8_t kNameDot = 2;
inline constexpr uint8_t kNameApp = 4;
inline constexpr uint8_t kNameNegated = 8;

// Name record from the bytes of one name (positive and negated tokens in
// query order).
std::optional<NameHit> name_hit(std::string_view name, const Query& query, const std::vector<const Token*>& positive,
                                const std::vector<const Token*>& negated, std::string_view joined);

// Extension of a name: the bytes after its last '.', searched from the first
// byte on; nothing when there is no '.'.
std::optional<std::string_view> extension_of(std::string_view name);
bool ext_listed(std::string_view ext, const std::vector<std::string>& list);

}  // namespace kestrin::query
