#pragma once
// Typed wrappers of the device services and the shared preview panel.

#include <cstdint>
#include <string>
#include <vector>

namespace macos {

struct RunningApp {
    int32_t pid = 0;
    std::string name;
    std::string path;  // the desktop entry
    bool operator==(const RunningApp&) const = default;
};

// The running applications (tl_running_apps).
std::vector<RunningApp> running_apps();
// Its lines: a line with fewer than three tab-separated fields, or whose first
// field isn't a decimal 32-bit number (optional sign), is skipped.
std::vector<RunningApp> parse_running_apps(const std::string& text);

// Names of connected Bluetooth keyboards, mice and trackpads.
std::vector<std::string> bluetooth_inputs();

// Shows one file in the shared preview panel; a path holding a NUL byte does nothing.
void quicklook_show(const std::string& path);

}  // namespace macos
