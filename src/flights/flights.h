#pragma once
// flights: reading a flight number from a launcher query and the pages that
// show its status. Pure; any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace flights {

struct Asked {
    std::string code;    // "UA", or three letters when named explicitly
    std::string number;  // without leading zeros
    std::optional<std::string_view> airline;  // the airline's name when the table knows the code
    bool operator==(const Asked&) const = default;
};

// The flight a query names ("ua 123", "flight status BA 117"); none otherwise.
std::optional<Asked> asked(std::string_view query);

// (site name, address) of the flight-status pages, in their fixed order.
std::array<std::pair<std::string_view, std::string>, 3> pages(std::string_view code, std::string_view number);

}  // namespace flights
