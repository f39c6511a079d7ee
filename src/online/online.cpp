#include "online/online.h"

#include <arpa/inet.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace online {

std::optional<std::pair<std::string, std::string>> default_route(const std::string& table) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    std::optional<std::pair<std::string, std::string>> best;
    unsigned long best_metric = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask))
            continue;
        unsigned long f = 0, m = 0, g = 0, d = 0, k = 0;
        try {
            f = std::stoul(flags, nullptr, 16);
            m = std::stoul(metric);
            g = std::stoul(gateway, nullptr, 16);
            d = std::stoul(destination, nullptr, 16);
            k = std::stoul(mask, nullptr, 16);
        } catch (...) {
            continue;
        }
        if (d != 0 || k != 0 || (f & 0x1) == 0 || (f & 0x2) == 0)  // default, up, via a gateway
            continue;
        if (best && m >= best_metric)
            continue;
        // The table holds the address as the kernel stores it (network order).
        in_addr address{};
        address.s_addr = static_cast<std::uint32_t>(g);
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &address, text, sizeof text))
            continue;
        best = {text, iface};
        best_metric = m;
    }
    return best;
}

std::string kind_of(std::string_view interface, const std::string& root) {
    const std::string name(interface);
    // Only a plain interface name reaches the path.
    const bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                       name.find('\0') == std::string::npos;
    if (plain) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(root) / name;
        if (std::filesystem::exists(folder / "wireless", ec) || std::filesystem::exists(folder / "phy80211", ec))
            return "Wi-Fi";
        if (std::filesystem::exists(folder / "tun_flags", ec))
            return "VPN";
        std::ifstream type(folder / "type");
        int arp = 0;
        if (type >> arp && arp == 1 && std::filesystem::exists(folder / "device", ec))
            return "Ethernet";
    }
    for (std::string_view vpn : {"utun", "ipsec", "tun", "wg", "ppp"})
        if (interface.starts_with(vpn))
            return "VPN";
    return name;
}

}  // namespace online
