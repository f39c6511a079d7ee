#pragma once
// Path and folder helpers shared by the fileops sources (not for other modules).

#include <string>
#include <vector>

#include "kestrin/result.h"

namespace fileops::detail {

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
