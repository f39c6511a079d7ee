#pragma once
// What the launcher says about this computer: its identity (name, model,
// processor, memory, serial number), the space on the root file system, and
// its local IPv4 addresses.
//
// The identity comes from the firmware's DMI table (/sys/class/dmi/id), the
// processor list and the memory figures of /proc; it is read once per
// process (later callers get a copy). The serial number is readable by root
// only on most systems, so it is often empty. storage() and local_ips() read
// afresh on every call. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace this_mac {

struct About {
    std::string name;    // the maker's product name
    std::string model;   // the product's model or version identifier
    std::string chip;    // the processor
    std::string memory;  // installed memory, e.g. "16 GB"
    std::string serial;  // empty when it can't be read
    bool operator==(const About&) const = default;
};

// The facts below a root folder ("/" on the system; tests pass a fixture).
About read_about(const std::string& root);
// The system's facts, gathered on the first call.
About about();

struct Storage {
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    bool operator==(const Storage&) const = default;
};
// The root file system's space; none when it can't be read (or reads 0 available).
std::optional<Storage> storage();
// 100 - available * 100 / total, a total of 0 counted as 1.
std::uint64_t used_percent(const Storage& s);

using Address = std::pair<std::string, std::string>;  // interface, dotted quad
// Up, non-loopback interfaces' IPv4 addresses, link-local ones left out;
// wired and wireless interfaces (en*, eth*, wl*) first, then by name.
std::vector<Address> local_ips();
// The order local_ips gives (stable: one interface's addresses keep theirs).
void order_ips(std::vector<Address>& list);

}  // namespace this_mac
