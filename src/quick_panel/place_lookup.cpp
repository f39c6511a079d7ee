#include "quick_panel/place_lookup.h"

#include <cmath>
#include <string>

#include "world_time/world_time.h"

namespace quick_panel {

std::optional<weather::Place> named_place(std::string_view text) {
    const auto located = world_time::locate_zoned(text, world_time::Env::system());
    if (!located)
        return std::nullopt;
    return weather::Place{located->label, located->lat, located->lon, located->zone};
}

std::optional<weather::Place> own_place(std::string_view zone) {
    if (zone.empty())
        return std::nullopt;
    world_time::Env env = world_time::Env::system();
    env.local_zone = std::string(zone);
    const auto located = world_time::here(env);
    if (!located)
        return std::nullopt;
    return weather::Place{located->label, located->lat, located->lon, std::string(zone)};
}

weather::Place place_at(const location::Fix& fix, std::string_view zone) {
    // Equirectangular distances: plenty for "which city is this near".
    constexpr double kRadius = 6371.0, kNear = 100.0, kDegree = 3.14159265358979323846 / 180;
    const world_time::Places& table = world_time::places();
    const world_time::City* nearest = nullptr;
    double best = kNear;
    for (const auto& city : table.cities) {
        double dlon = std::fabs(city.lon - fix.lon);
        if (dlon > 180)
            dlon = 360 - dlon;
        const double x = dlon * kDegree * std::cos((city.lat + fix.lat) / 2 * kDegree);
        const double y = (city.lat - fix.lat) * kDegree;
        const double km = std::sqrt(x * x + y * y) * kRadius;
        if (km < best) {
            best = km;
            nearest = &city;
        }
    }
    std::string label = nearest ? std::string(nearest->name) : std::string("Here");
    return weather::Place{std::move(label), static_cast<float>(fix.lat), static_cast<float>(fix.lon), std::string(zone)};
}

std::optional<weather::Place> own_place(const std::optional<location::Fix>& fix, std::string_view zone) {
    if (fix)
        return place_at(*fix, zone);
    return own_place(zone);
}

}  // namespace quick_panel
