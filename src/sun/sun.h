#pragma once
// Sunrise and sunset for a place and a day: the NOAA general solar position
// approximation with the refraction-corrected zenith of 90.833 degrees, done
// once for the day without iteration. Pure: any thread, no allocation.

#include <chrono>
#include <cstdint>
#include <optional>

namespace sun {

struct Times {
    std::optional<std::int64_t> sunrise;  // Unix seconds; both present or both absent
    std::optional<std::int64_t> sunset;
    bool operator==(const Times&) const = default;
};

// Latitude and longitude in degrees, north and east positive. Both times are
// absent when the sun does not rise or does not set that day (polar day or night).
// The instants may fall outside the UTC day itself at far east or west longitudes.
Times times(std::chrono::year_month_day day, double latitude, double longitude);

}  // namespace sun
