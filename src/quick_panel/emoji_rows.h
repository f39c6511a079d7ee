#pragma once
// The rows of the Emoji & Symbols mode: matches of a query, best first, or
// for an empty query the emoji used lately and then the whole table by group.

#include <string>
#include <string_view>
#include <vector>

#include "quick_panel/results.h"

namespace quick_panel {

// `lately`: the emoji chosen lately, newest first.
Output emoji_results(std::string_view query, const std::vector<std::string>& lately);

}  // namespace quick_panel
