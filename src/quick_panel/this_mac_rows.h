#pragma once
// The "This Mac" and "Storage" sections: this computer's identity and the
// root file system's free space, shown in this system's words. Any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quick_panel/item.h"
#include "this_mac/this_mac.h"

namespace quick_panel {

struct MacReads {
    std::function<this_mac::About()> about;
    std::function<std::string()> os_version;
    std::function<std::optional<this_mac::Storage>()> storage;
    static MacReads system();
};

// Rows for a question about this computer ("specs", "about this mac", …); none for other queries.
Items this_mac_section(std::string_view query, const MacReads& reads);
// Rows for a question about free space ("storage", "disk space", …); none for other queries.
Items storage_section(std::string_view query, const MacReads& reads);

}  // namespace quick_panel
