#pragma once
// Installed applications ranked against a typed query: the best name score
// over each application's aliases plus a bonus for applications opened often
// (3 x min(frecency, 10)). Any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/installed.h"

namespace kestrin::frecency {
class Frecency;
}

namespace apps {

struct Found {
    std::string name;
    float score = 0;  // the name score alone, without the frecency bonus
    std::string path;
    bool operator==(const Found&) const = default;
};

// At most `limit` applications of `list` matching `query` (trimmed and folded
// here), best total first, ties by `lower`. An empty or blank query finds nothing.
std::vector<Found> find_in(const std::vector<App>& list, std::string_view query,
                           const kestrin::frecency::Frecency* frecency, std::uint32_t now, std::size_t limit = 4);

// find_in over the installed applications at the current time.
std::vector<Found> find(std::string_view query, const kestrin::frecency::Frecency* frecency);

}  // namespace apps
