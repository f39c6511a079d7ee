#pragma once
// online: the default route of the machine and the kind of link behind a
// network interface, read from the kernel's tables. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace online {

// (gateway address, interface) of the default route with the lowest metric;
// none without one. `table` is the kernel's IPv4 routing table.
std::optional<std::pair<std::string, std::string>> default_route(const std::string& table = "/proc/net/route");

// "Wi-Fi", "Ethernet", "VPN", or the interface name itself. `root` holds the
// interfaces' folders (/sys/class/net).
std::string kind_of(std::string_view interface, const std::string& root = "/sys/class/net");

}  // namespace online
