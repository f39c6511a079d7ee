#pragma once
// The rows of the Emoji & Symbols mode: matches of a query, best first, or
// for an empty query the emoji used lately and then the whole table by group.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quick_panel/results.h"

namespace quick_panel {

// `lately`: the emoji chosen lately, newest first; `shown`: whether an entry
// can be drawn (none: every entry).
Output emoji_results(std::string_view query, const std::vector<std::string>& lately,
                     const std::function<bool(std::string_view glyph)>& shown = {});

}  // namespace quick_panel
