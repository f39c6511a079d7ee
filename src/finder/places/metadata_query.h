#pragma once
// Metadata queries: `raw_query` writes the query of a tab's search text and
// filter chips (the text a Smart Folder keeps), and `MetadataQuery` reads that
// query language back and answers it from kestrin's index.
//
// The language read is the subset this application writes: comparisons
// joined by "&&" and "||" with parentheses, over
//   kMDItemDisplayName / kMDItemFSName == "pattern"[cd]  (* wildcards; name search)
//   kMDItemTextContent == "text"[cd]                     (the engine's grep)
//   kMDItemContentTypeTree == / != "type"                (extension tables; public.folder = folders)
//   kMDItemFSSize <, <=, >, >=, == bytes                  (sizes in the index)
//   kMDItemFSContentChangeDate <, <=, >, >= $time.today[(days)]  (modification times in the index)
// String values take "\" escapes ("\\" and "\"" among them). Anything else
// (another attribute, operator or value form) makes the whole query
// unsupported: it finds nothing, as a query the system rejects would.
//
// Evaluation: the expression becomes at most 64 alternatives (an OR of ANDs);
// each is one kestrin name search, or one grep when it holds a content term,
// limited to each given folder. Results are the alternatives' paths in order,
// each path once, at most `limit`; items in hidden folders and hidden items
// are left out. Blocking (index reads and, for content
// terms, file reads): background threads only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "finder/places.h"
#include "listing/entry.h"

namespace kestrin::engine {
class Engine;
}

namespace finder::places {

// The raw query of a search text and the tab's filter chips: double quotes
// are removed and backslashes doubled, so the text always stays one string.
std::string raw_query(std::string_view text, const filters::Filters& filters);

// One alternative: every condition must hold.
struct MetadataTerms {
    std::vector<std::string> names;             // display-name patterns with "*" wildcards, case-insensitive
    std::optional<std::string> content;         // text the file must hold, case-insensitive
    std::optional<std::set<std::string>> exts;  // lower-case extensions, any of them
    std::optional<bool> folders;                // true: folders only; false: no folders
    std::uint64_t size_lo = 0, size_hi = UINT64_MAX;
    std::int64_t from = 0, to = INT64_MAX;  // modification time, Unix seconds, inclusive
    bool never = false;                     // the conditions contradict each other

    bool operator==(const MetadataTerms&) const = default;
};

class MetadataQuery {
public:
    // Reads a raw query; `now` (Unix seconds) places $time.today in the local
    // calendar. None when the text is outside the subset above.
    static std::optional<MetadataQuery> parse(std::string_view raw, std::int64_t now);

    // The paths that match, at most `limit`, searched in `folders` (every
    // indexed folder when empty).
    std::vector<std::string> run(const kestrin::engine::Engine& engine, const std::vector<std::string>& folders,
                                 std::size_t limit) const;

    const std::vector<MetadataTerms>& alternatives() const { return alternatives_; }

private:
    std::vector<MetadataTerms> alternatives_;
};

// The local midnight `days` days from the day of `now` (Unix seconds).
std::int64_t local_day_start(std::int64_t now, int days);

// True when `path` passes through a hidden name (a leading ".") below
// `root` (a prefix of it, "" for the whole path). Listings leave such items
// out, as hidden folders are no place to look for the user's files.
bool below_hidden(std::string_view path, std::string_view root);

// The paths of a raw query in `folders` (at most `limit`); empty without an
// engine or for a query outside the subset. Background threads only.
std::vector<std::string> mdfind(const kestrin::engine::Engine* engine, std::string_view query,
                                const std::vector<std::string>& folders, std::size_t limit);

// The entries of the paths, in their order; paths that can't be examined and
// hidden items are left out. Blocking file I/O.
std::vector<listing::Entry> entries(std::vector<std::string> paths);

}  // namespace finder::places
