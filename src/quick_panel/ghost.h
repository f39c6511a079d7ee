#pragma once
// The greyed completion after the typed query: the unit of a half-typed
// conversion, or the rest of an example query the typed text begins. Computed
// from the query alone, on the UI thread, for every query of the normal mode.

#include <optional>
#include <string>
#include <string_view>

namespace quick_panel {

// The text to show after the query; none when nothing completes it. Blank
// queries, queries beginning with a space and queries longer than 60
// characters get none.
std::optional<std::string> ghost(std::string_view query);

}  // namespace quick_panel
