#include "quick_panel/place_lookup.h"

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

}  // namespace quick_panel
