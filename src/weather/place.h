#pragma once
// Places for the weather and air answers: the city of a time zone, with the
// coordinates of the system's zone table (zone1970.tab). It stands in where
// no city table or location service answers. Any thread; the table is read
// once.

#include <optional>
#include <string>
#include <string_view>

namespace weather {

struct Place {
    std::string label;  // "London", "New York"
    float lat = 0;
    float lon = 0;
    std::string zone;  // IANA zone
    bool operator==(const Place&) const = default;
};

// The place of an IANA zone ("Europe/London" → London); none when the table
// lacks the zone.
std::optional<Place> place_of_zone(std::string_view zone);

// The place whose city name (case-insensitively, "_" read as a space) is the
// text; none when no zone is named so.
std::optional<Place> locate(std::string_view text);

// A zone1970.tab coordinate ("+4852+00220", "+513030-0000731") as degrees.
std::optional<std::pair<float, float>> coordinates(std::string_view iso6709);

}  // namespace weather
