#pragma once
// The world clock: a table of countries and cities carried inside the program
// (parsed once, on first use), the lookup of typed places, and the answers to
// world-time questions ("time in tokyo", "3pm london to new york").
//
// A zone travels as text: an IANA name or "offset:" with signed seconds east
// of UTC. Instants are Unix seconds. Everything reads the time, the local
// zone, the locale and the zone database through an Env, so tests fix them.
// The table is read-only after parsing; every function may run on any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace world_time {

struct City {
    std::string_view name;
    std::string key;                       // key(name)
    std::optional<std::string> ascii_key;  // key of the ASCII spelling when it differs
    std::string lower;                     // the name in lower case, for completion
    std::string_view country;              // two-letter code
    std::string_view state;
    std::string state_key;
    std::string state_lower;  // the state in lower case, for completion
    std::string_view zone;  // as written in the table
    std::vector<std::string_view> cjk;
    float lat = 0;
    float lon = 0;
};

struct Country {
    std::string key;
    std::string_view code;
    std::string_view name;
    std::string lower;  // the name in lower case, for completion
};

struct Places {
    std::vector<City> cities;  // table order: largest first
    std::vector<Country> countries;
    // The country's name, or empty when the code is not listed.
    std::string_view country_name(std::string_view code) const;
};

// Parses a table text; the views point into `text`, which must outlive the result.
Places parse(std::string_view text);
// The built-in table.
const Places& places();

// The time, zones and locale the lookups use.
struct Env {
    std::int64_t now = 0;
    std::string local_zone;  // empty: none known (counts as "UTC")
    std::string locale;      // ICU id for formatting
    // The zone's offset in seconds at an instant; none for an unknown zone.
    std::function<std::optional<std::int32_t>(std::string_view zone, std::int64_t at)> offset;

    // The host's clock, zone, locale and zone database.
    static Env system();
    std::optional<std::int32_t> offset_of(std::string_view zone, std::int64_t at) const;
    std::string zone_or_utc() const { return local_zone.empty() ? "UTC" : local_zone; }
};

// Folds a name or typed text into a comparable key ("St. Petersburg" →
// "saint petersburg", "Łódź" → "lodz"); empty when nothing is left.
std::string key(std::string_view text);

// The zone as the zone database knows it (older names for a few renamed zones), or none.
std::optional<std::string> known(std::string_view zone, const Env& env);

// "London, United Kingdom", "Washington, D.C.", "New York City", "Singapore".
std::string city_label(const City& city, const Places& table = places());

// At most six cities whose names begin with `folded`, one per current UTC offset, in table order.
std::vector<const City*> by_zone(std::span<const City> cities, std::string_view folded, const Env& env);

struct Place {
    std::string label;
    std::string zone;
    std::optional<std::pair<float, float>> coords;  // latitude, longitude
    bool operator==(const Place&) const = default;
};

// At most six places for the text, best first. `loose` allows the prefix search.
std::vector<Place> find(std::string_view text, bool loose, const Env& env, const Places& table = places());

struct Located {
    std::string label;
    float lat = 0;
    float lon = 0;
    std::string zone;  // locate_zoned only
    bool operator==(const Located&) const = default;
};
std::optional<Located> locate(std::string_view text, const Env& env);
std::optional<Located> locate_zoned(std::string_view text, const Env& env);
// The user's own city, from the local zone.
std::optional<Located> here(const Env& env);

// A table name (city, country or state) that begins with the typed text.
std::optional<std::string_view> complete(std::string_view typed, const Places& table = places());
// The characters of `full` after the typed ones, in full's case; none when
// `full` does not begin with them or nothing is left.
std::optional<std::string> rest_of(std::string_view full, std::string_view typed);
// "london", "new york" or "tokyo": the first whose clock differs from the local one.
std::optional<std::string_view> hint(std::string_view excluded, const Env& env);

struct TimeOfDay {
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::string_view rest;
    bool operator==(const TimeOfDay&) const = default;
};
// A leading time of day in lower-case text ("7pm", "19:00", "noon").
std::optional<TimeOfDay> clock(std::string_view text);

struct Row {
    std::string title;
    std::string detail;
    std::string copy;
    bool operator==(const Row&) const = default;
};
// The rows answering a world-clock question, or none.
std::optional<std::vector<Row>> answer(std::string_view query, const Env& env);

}  // namespace world_time
