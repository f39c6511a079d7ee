#pragma once
// What is slowing the computer down: the waiting row a question about it
// shows, and the rows of a load sample that replace it: a verdict, the
// applications using the most (choosing one quits it politely) and the
// desktop's system monitor when one is installed. Any thread; the sample
// itself blocks (busy/load.h).

#include <optional>
#include <string>
#include <string_view>

#include "busy/load.h"
#include "quick_panel/item.h"

namespace quick_panel {

// The waiting row for a question such as "what's slowing my mac" or "cpu
// usage" (trailing ?!. removed, case and typographic apostrophes ignored);
// empty for other queries.
Items busy_section(std::string_view query);

// The waiting row for a question such as "is the internet down" or "am i
// online" (same forms as above); empty for other queries.
Items internet_section(std::string_view query);

// The rows of a sample. `monitor` is the desktop entry of the installed
// system monitor, if any.
Items busy_rows(const busy::Load& load, const std::optional<std::string>& monitor);

// The rows of a sample taken now over the session's running applications
// (blocks for the sample's interval).
Items busy_rows_now();

// The desktop entry of an installed system monitor, if any.
std::optional<std::string> system_monitor();

// "1.5 GB" (one decimal from 1 GiB on) or "512 MB".
std::string memory_text(std::uint64_t bytes);

}  // namespace quick_panel
