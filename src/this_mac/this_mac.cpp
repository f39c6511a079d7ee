#include "this_mac/this_mac.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

#include "native/tl_icons.h"

namespace this_mac {
namespace {

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    return trimmed(line);
}

// Firmware fields that makers leave unfilled.
bool placeholder(std::string_view value) {
    static constexpr std::string_view kUnfilled[] = {"To Be Filled By O.E.M.",
                                                     "To be filled by O.E.M.",
                                                     "System Product Name",
                                                     "System Version",
                                                     "Default string",
                                                     "Not Specified",
                                                     "None",
                                                     "0123456789",
                                                     "Not Applicable"};
    for (auto p : kUnfilled)
        if (value == p)
            return true;
    return value.empty();
}

std::string dmi(const std::string& root, std::string_view field) {
    std::string value = first_line(root + "/sys/class/dmi/id/" + std::string(field));
    return placeholder(value) ? std::string() : value;
}

// "value" of the first "key : value" line of a /proc file.
std::string proc_field(const std::string& path, std::string_view key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        if (trimmed(line.substr(0, colon)) == key)
            return trimmed(line.substr(colon + 1));
    }
    return {};
}

// MemTotal is what the kernel manages, a little below what is installed:
// round up to the next whole GB (to 0.5 below 4 GB).
std::string memory_text(const std::string& mem_total) {
    std::istringstream in(mem_total);
    std::uint64_t kib = 0;
    if (!(in >> kib) || kib == 0)
        return {};
    const double gib = static_cast<double>(kib) / (1024.0 * 1024.0);
    if (gib < 4) {
        const double halves = static_cast<double>(static_cast<std::uint64_t>(gib * 2 + 0.999)) / 2;
        std::ostringstream out;
        out << halves << " GB";
        return out.str();
    }
    return std::to_string(static_cast<std::uint64_t>(gib + 0.999)) + " GB";
}

bool wired_or_wireless(const std::string& name) {
    return name.starts_with("en") || name.starts_with("eth") || name.starts_with("wl");
}

}  // namespace

About read_about(const std::string& root) {
    About a;
    const std::string vendor = dmi(root, "sys_vendor");
    const std::string product = dmi(root, "product_name");
    const std::string version = dmi(root, "product_version");
    // Some makers put the marketing name in the version field and a model
    // code in the product field (a ThinkPad's "20XW0055GE").
    const bool version_is_name = !version.empty() && version.find(' ') != std::string::npos;
    a.name = version_is_name ? version : product;
    if (!vendor.empty() && !a.name.empty() && !a.name.starts_with(vendor) && a.name.find(' ') == std::string::npos)
        a.name = vendor + " " + a.name;
    a.model = version_is_name ? product : (dmi(root, "product_sku").empty() ? version : dmi(root, "product_sku"));
    a.chip = proc_field(root + "/proc/cpuinfo", "model name");
    if (a.chip.empty())
        a.chip = proc_field(root + "/proc/cpuinfo", "Model");  // many ARM boards
    a.memory = memory_text(proc_field(root + "/proc/meminfo", "MemTotal"));
    a.serial = dmi(root, "product_serial");
    return a;
}

About about() {
    static std::once_flag once;
    static About facts;
    std::call_once(once, [] { facts = read_about(""); });
    return facts;
}

std::uint64_t used_percent(const Storage& s) {
    const std::uint64_t total = std::max<std::uint64_t>(s.total, 1);
    const std::uint64_t free_part = s.available * 100 / total;
    return free_part >= 100 ? 0 : 100 - free_part;
}

std::optional<Storage> storage() {
    const std::uint64_t available = tl_available_bytes("/");
    if (available == 0)
        return std::nullopt;
    struct statvfs st {};
    if (::statvfs("/", &st) != 0)
        return std::nullopt;
    return Storage{available, static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize};
}

void order_ips(std::vector<Address>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Address& a, const Address& b) {
        const bool a_first = wired_or_wireless(a.first), b_first = wired_or_wireless(b.first);
        if (a_first != b_first)
            return a_first;
        return a.first < b.first;
    });
}

std::vector<Address> local_ips() {
    std::vector<Address> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const std::uint32_t host = ntohl(in->sin_addr.s_addr);
        if ((host >> 24) == 169 && ((host >> 16) & 0xff) == 254)
            continue;  // link-local
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            continue;
        out.emplace_back(i->ifa_name ? i->ifa_name : "", text);
    }
    ::freeifaddrs(list);
    order_ips(out);
    return out;
}

}  // namespace this_mac
