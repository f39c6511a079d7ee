#pragma once
// Ready-made command rows from the user's quicklinks, and the name matches of
// Shortcuts and repositories. Every score comes from apps::name_score; the
// result producer orders and cuts what these give. Pure; any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quick_panel/item.h"
#include "settings/settings.h"

namespace quick_panel {

// Quicklink rows in settings order. `lowered` is the trimmed lower-cased
// query, `word` its first word, `rest` the lower-cased text after that word's
// space (trimmed), `argument` the same part as typed (trimmed).
Items quicklink_rows(const std::vector<settings::Quicklink>& quicklinks, std::string_view word, std::string_view rest,
                     std::string_view argument, std::string_view lowered);

// (score, path) for each repository folder whose last component scores at
// least 60 against `query`; a path ending in a root or ".." is skipped.
std::vector<std::pair<float, std::string>> repo_matches(const std::vector<std::string>& paths, std::string_view query);

}  // namespace quick_panel
