#pragma once
// Content search without the content index: `grep_unindexed` reads a given
// list of documents directly (ranked like indexed candidates, verified on 8
// lanes); `scan_paths` lists small plain files for direct reading through the
// query's own name search.
//
// Guarantees: neither fails. A lane that fails is logged and its run ends with
// the results found so far (the result then counts as not finished).
//
// Costs: `grep_unindexed` opens only documents the query's name part admits,
// on the calling thread plus 7 pool threads. `scan_paths` returns at most
// 200,000 paths of files of at most 1 MiB.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/content/docs.h"
#include "kestrin/content/match.h"

namespace kestrin::live {
class Live;
}
namespace kestrin::query {
struct Query;
}

namespace kestrin::content {

struct Grep;

// Lanes of a direct grep.
inline constexpr uint64_t kUnindexedLanes = 8;
// Bounds of scan_paths.
inline constexpr uint64_t kScanLimit = 200'000;
inline constexpr uint64_t kScanMaxBytes = 1'048'576;

// A grep's scope that reached beyond the content index: only `covered`
// (the content-indexed home folder) was searched, the rest of `scope` was not.
struct Unsearched {
    std::string scope;
    std::string covered;

    bool operator==(const Unsearched&) const = default;
};

// The answer of a content search.
struct GrepResult {
    std::optional<uint64_t> next;          // candidate index where a further page starts (the skip to give it)
    std::vector<FileMatches> files;        // in candidate order, at most the query's limit
    uint64_t candidates = 0;               // candidates the search had
    uint64_t searched = 0;                 // candidates whose files the verification lanes started on
    bool finished = true;                  // false when the time budget left a candidate unexamined
    std::optional<Unsearched> unsearched;  // set when part of the scope was not searched

    bool operator==(const GrepResult&) const = default;
};

// Greps the documents (taken over, sorted by path, duplicates dropped) that
// the query's name part admits, best-ranked and newest first.
GrepResult grep_unindexed(const Grep& grep, Docs docs, const query::Query& query);

// Documents listed once for many greps: sorted by path without repeats, with
// their verification order (best rank, newest, then path) worked out.
struct Listed {
    Docs docs;
    std::vector<uint32_t> order;  // records of `docs` in verification order
    std::vector<uint64_t> keys;   // the ranking key of each, in the same order

    static std::shared_ptr<const Listed> of(Docs docs);
    // Whether a document lies below `folder` (absolute).
    bool holds_below(std::string_view folder) const;
};

// grep_unindexed over `fresh` and the documents of `listed` below `folder`
// (absolute), without copying or ranking the listed ones again: the same
// result as grep_unindexed of the two lists together, a path in `fresh`
// standing for the listed one.
GrepResult grep_listed(const Grep& grep, const Listed& listed, std::string_view folder, Docs fresh,
                       const query::Query& query);

// The query's name search restricted to files of at most 1 MiB (or its own
// lower bound) and 200,000 hits: (path, mtime) in hit order.
std::vector<std::pair<std::string, uint32_t>> scan_paths(const live::Live& live, query::Query query);

}  // namespace kestrin::content
