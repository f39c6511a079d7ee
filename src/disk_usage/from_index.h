#pragma once
// The usage tree of a folder read from the file-name index and its live
// overlay, without walking the disk (one lstat per file of 64 MiB or more).
// None when the index cannot answer for the folder: no index loaded, no
// entry, an entry the overlay superseded, or not a folder; the caller walks.
//
// Holds the engine's read lock for the whole build; any thread.

#include <optional>
#include <string>

#include "usage/usage.h"

namespace kestrin::live {
class Live;
}
namespace search {
class Search;
}

namespace disk_usage {

std::optional<usage::Node> from_index(const search::Search& search, const std::string& folder);
// The same over a live index the caller holds steady.
std::optional<usage::Node> from_live(const kestrin::live::Live& live, const std::string& folder);

}  // namespace disk_usage
