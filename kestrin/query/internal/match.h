#pragma once
// Path tests shared by Query::match_path and the overlay matcher.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/query/query.h"

namespace kestrin::query::internal {

// What the path tests need of a query, computed once per search.
struct PathQuery {
    explicit PathQuery(const Query& q);
    std::vector<const Token*> positive;
    std::vector<const Token*> negated;
    std::string joined;
    PathBits bits;
    bool any_linked = false;
};

// Root, non-empty name, kind, extension, size and time.
bool path_record_ok(const Query& q, std::string_view path, std::string_view name, uint8_t kind, uint64_t size,
                    uint32_t mtime);
// name_re, path_re, name_ok and the globs.
bool path_filters_ok(const Query& q, std::string_view path, std::string_view name);
// The token part of the path test; `memo` is the folder's dir_match when the
// caller keeps one, else it is computed into `scratch`.
std::optional<int32_t> score_tokens(const Query& q, const PathQuery& pq, std::string_view path, std::string_view name,
                                    const DirMatch* memo, DirMatch* scratch);

}  // namespace kestrin::query::internal
