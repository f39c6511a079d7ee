#pragma once
// The trigram query plan of a content search: a small tree of posting-list
// lookups that every document holding a match satisfies. Built once per search
// from the Grep, before any segment is read, and then shared read-only by
// every lane that evaluates it. A plan may admit documents without a match;
// verification decides.
//
// Keys (shared with the segment files): trigram keys b0*65536 + b1*256 + b2 of
// ASCII-lowercased bytes (below 2^24), symbol keys FNV-1a with bit 31 set.
//
// Regular expressions are analysed node by node into literal facts (`Info`):
// the exact strings a node can match, the prefixes and suffixes of its
// matches, and a plan for what the sets no longer carry. Every string set is
// capped at 16 strings and class enumeration stops at 9 members, so the
// analysis is linear in the tree.
//
// Pure computation: no I/O, no locks, no errors; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrin/content/keys.h"  // trigrams_small, symbol_key
#include "kestrin/content/regex.h"

namespace kestrin::content {

struct Grep;

// A plan node. Each node owns its children.
struct TQ {
    // Every content entry of the segment.
    struct All {
        bool operator==(const All&) const = default;
    };
    // The entries in the posting list of `key`.
    struct Key {
        std::uint32_t key = 0;
        bool operator==(const Key&) const = default;
    };
    // The entries of any trigram key from `value` to `value` + 255, that is of
    // every trigram that begins with the two bytes (`value` has low byte 0).
    struct Pair {
        std::uint32_t value = 0;
        bool operator==(const Pair&) const = default;
    };
    // The entries every child admits; no children admits every entry.
    struct And {
        std::vector<TQ> children;
        bool operator==(const And&) const = default;
    };
    // The entries at least one child admits.
    struct Or {
        std::vector<TQ> children;
        bool operator==(const Or&) const = default;
    };

    std::variant<All, Key, Pair, And, Or> node;

    bool is_all() const noexcept { return std::holds_alternative<All>(node); }
    bool operator==(const TQ&) const = default;
};

// The plan as an s-expression: "all", "(key 0x616263)", "(pair 0x616200)",
// "(and ...)", "(or ...)"; symbol keys print as eight hex digits.
std::string to_sexpr(const TQ& plan);

// A set of byte strings, sorted ascending and without duplicates. Absent
// (std::nullopt) means "no information".
using StringSet = std::vector<std::string>;
using MaybeSet = std::optional<StringSet>;

// Largest string set kept; beyond it a set becomes absent.
inline constexpr std::size_t SET_CAP = 16;
// A class with at least this many members is not enumerated.
inline constexpr std::size_t CLASS_ENUM_LIMIT = 9;

// Literal facts of one syntax-tree node.
struct Info {
    MaybeSet exact;   // every string the node can match, ASCII-lowercased
    MaybeSet prefix;  // every match begins with one of these
    MaybeSet suffix;  // every match ends with one of these
    TQ required;      // what every document holding a match satisfies beyond the sets

    // The plan of a finished analysis.
    TQ query() &&;
};

// The conjunction of two plans (the `and` of the plan rules; `and` is a C++
// keyword). Flattens And nodes and drops All; simplifies nothing else.
TQ tq_and(TQ a, TQ b);

// The plan admitting every entry that holds one of the strings.
TQ exact_query(MaybeSet set);

// Every string of a followed by every string of b; absent when either is
// absent or the product has more than 16 strings.
MaybeSet cross(const MaybeSet& a, const MaybeSet& b);

// The analysis of a node.
Info info(const regex::Node& node);

// Whether the text (UTF-8) holds a non-ASCII character whose lower- or
// upper-case mapping differs from itself.
bool cased(std::string_view text);
// Whether a parsed expression holds a non-ASCII character that folds together
// with another one: in a literal, an escape or anywhere in a class range.
bool cased(const regex::Node& node);

// The case narrowing for case-insensitive searches with cased non-ASCII
// text: every trigram key holding a byte >= 0x80, and every pair whose two
// bytes include one, becomes All; And and Or keep their length and order.
TQ narrow_case(TQ plan);

// Every spelling that a case-insensitive match of `bytes` (ASCII-lowercased)
// may have in a file, cut to its first `width` bytes: each ASCII letter may
// also be written as one of its wide folds (the Kelvin sign for k, the long s
// for s; regex::wide_folds). `bytes` itself (cut) comes first; no duplicates.
std::vector<std::string> fold_spellings(std::string_view bytes, std::size_t width);

// The widening for case-insensitive searches: the index folds ASCII case only,
// so a trigram key or pair holding a letter with wide folds becomes the Or of
// the keys (pairs) of its spellings; And and Or keep their length and order.
TQ widen_folds(TQ plan);

// The plan of a Grep's pattern: symbol key for a case-sensitive identifier
// symbol search, the analysis of a regular expression (All when it does not
// parse), the trigrams of a literal; then, for a case-insensitive search, the
// case narrowing when the pattern holds a cased non-ASCII character and the
// widening for letters with wide folds. An indexed search thus admits every
// file that reading the files directly would find.
TQ plan_of(const Grep& grep);

}  // namespace kestrin::content
