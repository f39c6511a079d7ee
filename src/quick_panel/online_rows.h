#pragma once
// The internet check of the launcher: link, router, name lookups and an
// internet probe that notices sign-in pages, turned into a verdict row, one
// row per step and rows to act on it. Blocking (up to about 10 s): worker
// threads only.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quick_panel/item.h"

namespace quick_panel {

// What the check asks of the machine and the network; system() is the real one.
struct OnlineProbes {
    std::function<std::optional<std::pair<std::string, std::string>>()> route;  // (gateway, interface)
    std::function<std::vector<std::pair<std::string, std::string>>()> local_ips;  // (interface, IPv4), sorted
    std::function<std::string(const std::string& interface)> kind_of;
    // One echo request to the router: its reply time in ms, none without a reply.
    std::function<std::optional<double>(const std::string& gateway)> ping;
    struct Probe {
        bool completed = false;   // an answer arrived
        bool unresolved = false;  // the host name did not resolve
        std::string body;
        double ms = 0;
    };
    std::function<Probe()> internet;  // the captive-portal page
    std::function<Probe()> numeric;   // a numeric address, no name lookup

    static OnlineProbes system();
};

Items online_rows(const OnlineProbes& probes);
Items online_rows();

// "812 ms", "1.5 s"
std::string took(double ms);

}  // namespace quick_panel
