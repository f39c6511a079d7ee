#pragma once
// maps: the web map pages for a place search or a route, every typed text
// URL-encoded. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace maps {

enum class Mode { Car, Foot, Transit };

struct Map {
    struct Search {
        std::string query;
        bool operator==(const Search&) const = default;
    };
    struct Directions {
        std::string to;
        std::optional<std::string> from;
        std::optional<Mode> mode;
        bool operator==(const Directions&) const = default;
    };
    std::variant<Search, Directions> value;
    bool operator==(const Map&) const = default;
};

// (site name, address) pairs in their fixed order; `korean` adds the Korean
// map sites first. The first row of the others is the desktop's map
// application (`maps_app`, its name, which takes "maps:" links) when one is
// installed, else the OpenStreetMap page.
std::vector<std::pair<std::string, std::string>> links(const Map& map, bool korean,
                                                       const std::optional<std::string>& maps_app);

}  // namespace maps
