#pragma once
// tracking: which carriers' tracking pages may know a parcel number typed in
// the launcher. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracking {

struct Carrier {
    std::string url;        // the tracking page with the number filled in
    std::string_view name;  // static
    bool operator==(const Carrier&) const = default;
};

// The carriers for the text ("1Z999AA10123456784", "track 1Z 999 ..."),
// the multi-carrier tracker last; empty when it is no tracking number. A
// currency of "JPY" adds the Japanese carriers.
std::vector<Carrier> carriers(std::string_view text, std::string_view currency);

}  // namespace tracking
