#pragma once
// A fixed clock, zone and locale for the world-clock tests.

#include "world_time/world_time.h"

namespace world_time_test {

// Tuesday 4 March 2025, 06:00 UTC: no daylight saving anywhere in the north.
inline constexpr std::int64_t kTuesday = 1741068000;

inline world_time::Env env(std::string zone = "Europe/London", std::int64_t now = kTuesday) {
    world_time::Env e;
    e.now = now;
    e.local_zone = std::move(zone);
    e.locale = "en_US";
    return e;
}

inline std::vector<std::string> labels(const std::vector<world_time::Place>& places) {
    std::vector<std::string> out;
    for (const auto& p : places)
        out.push_back(p.label);
    return out;
}

}  // namespace world_time_test
