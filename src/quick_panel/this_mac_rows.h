#pragma once
// The "This Mac" and "Storage" sections: this computer's identity and the
// root file system's free space, shown in this system's words. Any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quick_panel/item.h"
#include "this_mac/this_mac.h"

namespace quick_panel {

struct MacReads {
    std::function<this_mac::About()> about;
    std::function<std::string()> os_version;
    std::function<std::optional<this_mac::Storage>()> storage;
    std::function<std::vector<this_mac::Address>()> local_ips;
    static MacReads system();
};

// Rows for a question about this computer ("specs", "about this mac", …); none for other queries.
Items this_mac_section(std::string_view query, const MacReads& reads);
// Rows for a question about free space ("storage", "disk space", …); none for other queries.
Items storage_section(std::string_view query, const MacReads& reads);
// Rows for a question about this computer's addresses ("my ip", …): the first
// two local addresses, then a waiting row for the public one; none for other queries.
Items ip_section(std::string_view query, const MacReads& reads);

}  // namespace quick_panel
