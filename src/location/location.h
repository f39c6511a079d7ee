#pragma once
// location: where the computer is, from GeoClue2 on the system bus, for the
// weather, air and sun answers. Where GeoClue2 is absent, refuses (its agent
// said no) or finds nothing in time there is no fix and callers fall back to
// the city of the time zone.
//
// Asking GeoClue2 blocks (bus calls and waiting for a fix, at most a few
// seconds), so the launcher never asks per keystroke: current() answers from
// a cache at once and refreshes it on a thread of its own when it is stale.

#include <chrono>
#include <optional>

namespace location {

struct Fix {
    double lat = 0;       // degrees
    double lon = 0;       // degrees
    double accuracy = 0;  // metres
    bool operator==(const Fix&) const = default;
};

// Asks GeoClue2 for a city-level fix: a client of the manager, started with
// this program's desktop id, read once it names a location, then stopped.
// Blocks for at most about `limit`; none when GeoClue2 is absent, refuses or
// has no fix by then.
std::optional<Fix> ask_geoclue(std::chrono::milliseconds limit);

// The newest ask's fix; none before the first ask ended or when it found
// none. When the newest ask is older than ten minutes (or none was made) a
// new one starts in the background. Never blocks.
std::optional<Fix> current();

// Forgets the cached fix and waits for an ask in flight to end (tests).
void forget();

}  // namespace location
