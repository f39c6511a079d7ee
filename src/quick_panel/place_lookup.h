#pragma once
// The places of the weather, air and sun answers, from the world-time city
// table: a named place (with its own zone), or the user's own from a location
// fix or a zone.
// Any thread.

#include <optional>
#include <string_view>

#include "location/location.h"
#include "weather/place.h"

namespace quick_panel {

// The place the text names, best match first; none when no city is named so.
std::optional<weather::Place> named_place(std::string_view text);

// The city of the user's zone (an IANA name); none when the table has none.
std::optional<weather::Place> own_place(std::string_view zone);

// The place at a location fix, named after the nearest city of the table
// within 100 km (else "Here"), in the user's zone.
weather::Place place_at(const location::Fix& fix, std::string_view zone);

// The user's own place: at the location fix when there is one, else the
// city of the zone.
std::optional<weather::Place> own_place(const std::optional<location::Fix>& fix, std::string_view zone);

}  // namespace quick_panel
