#pragma once
// Sunrise, sunset and daylight rows for a place, in the place's own time
// with the user's time beside it. Pure apart from reading the zone rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quick_panel/item.h"

namespace quick_panel {

struct SunAt {
    std::int64_t now = 0;    // Unix seconds
    std::string local_zone;  // the user's zone
    std::string locale;      // ICU locale id for the times
};

// `which`: 0 sunrise, 1 sunset, 2 both and the daylight row. `elsewhere`:
// the user named the place.
Items sun_rows(std::uint8_t which, const std::string& label, const std::string& zone, bool elsewhere, float lat,
               float lon, const SunAt& at);

// What a query asks of the sun: (which, place text or none for here); none
// when it is no sun question.
std::optional<std::pair<std::uint8_t, std::optional<std::string>>> sun_asked(std::string_view query);

}  // namespace quick_panel
