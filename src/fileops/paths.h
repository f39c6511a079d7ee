#pragma once
// Path and folder helpers shared by the fileops sources (not for other modules).

#include <string>
#include <string_view>
#include <vector>

#include "kestrin/result.h"

namespace fileops::detail {

// Names of items being written under a temporary name (temp_name_in) begin so.
inline constexpr std::string_view staging_prefix = ".tolvane-tmp-";
// True for such a name: a copy still being made (or cut off), never an item of the user's.
inline bool is_staging_name(std::string_view name) {
    return name.starts_with(staging_prefix);
}

// The last component as a plain name; empty for "/", ".", ".." and "".
std::string name_of(const std::string& path);
// The enclosing folder, "." for a one-component relative path.
std::string folder_of(const std::string& path);
// folder + "/" + name, without doubling a trailing "/".
std::string join(const std::string& folder, const std::string& name);
// The path without trailing "/" (so a link at its end is not followed); ""
// for "/" itself.
std::string without_trailing_slashes(const std::string& path);
// The names in the open folder `dir` ("." and ".." left out), read through a
// duplicate of the fd so `dir` stays usable.
kestrin::Result<std::vector<std::string>> names_at(int dir);

}  // namespace fileops::detail
