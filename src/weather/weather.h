#pragma once
// weather: the labels of WMO weather codes, one place's forecast record, the
// process-wide forecast cache and the download that fills it.
//
// sky is pure. fetch blocks on the network (at most 6 s): never on the UI
// thread. The cache has its own mutex, never held during a download.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace weather {

struct Sky {
    std::string_view label;   // "Clear", ...; empty for unknown codes
    std::string_view symbol;  // symbol name
    std::uint32_t tint = 0;   // 0xRRGGBB
    bool operator==(const Sky&) const = default;
};

// The label, symbol and tint of a WMO weather code by day or by night.
Sky sky(std::int64_t code, bool is_day);

struct Day {
    std::string date;  // "%Y-%m-%d" in the place's zone; empty when not given
    std::int64_t code = 0;
    double high = 0;
    double low = 0;
    std::int64_t rain = 0;  // chance of rain, percent
    bool operator==(const Day&) const = default;
};

struct Forecast {
    std::string place;  // the label the fetch was asked for
    std::vector<Day> days;
    double temperature = 0;  // °C, or °F when fahrenheit
    double feels_like = 0;
    std::int64_t code = 0;
    double wind = 0;  // km/h, or mph when fahrenheit
    bool is_day = true;
    bool fahrenheit = false;

    Forecast clone() const { return *this; }
    bool operator==(const Forecast&) const = default;
};

// The cache key of a place: each coordinate × 100 in 32-bit floating point,
// truncated toward zero.
std::pair<std::int32_t, std::int32_t> key(float lat, float lon);

// Cached forecasts younger than this are used instead of a download.
inline constexpr std::uint64_t kFresh = 600;

// A cached forecast for the place younger than kFresh at `now` (Unix seconds)
// fetched with the same unit; none otherwise.
std::optional<Forecast> known(float lat, float lon, bool fahrenheit, std::uint64_t now);
// Stores a forecast fetched at `fetched` for the place, replacing the old one.
void remember(float lat, float lon, const Forecast& forecast, std::uint64_t fetched);
// Empties the cache (tests start clean).
void forget();

// The forecast record of a service answer (lenient: missing values take
// their defaults); none when the answer is not a forecast at all (not JSON,
// or no "current" object with a numeric temperature).
std::optional<Forecast> read(std::string_view body, std::string place, bool fahrenheit);

// The service's query for a place.
std::string request(float lat, float lon, bool fahrenheit);

// Downloads the place's forecast, stores it in the cache and gives it; else
// the error text to show. A failure leaves the cache unchanged.
std::variant<Forecast, std::string> fetch(const std::string& place, float lat, float lon, bool fahrenheit);

// Unix seconds now; 0 before 1970.
std::uint64_t now();

}  // namespace weather
