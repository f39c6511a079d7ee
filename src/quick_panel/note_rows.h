#pragma once
// The launcher's Notes section: a note prefix and text offer to add the text
// to the user's notes (Evolution Data Server's memo lists); a bare "note"
// gets a hint row. add_note() is what the Add to Notes job calls.

#include <optional>
#include <string>
#include <string_view>

#include "quick_panel/item.h"

namespace quick_panel {

// "Notes": the hint row for a bare request ("note", "new note"), or the Add
// to Notes row for a prefix and its text ("note buy milk"); else nothing.
Items notes_section(std::string_view query);

// Adds the text as a memo of the default memo list (blocks). None on
// success; "denied" without the data server, "no memo list" when it keeps
// none; else the error text.
std::optional<std::string> add_note(const std::string& text);

}  // namespace quick_panel
