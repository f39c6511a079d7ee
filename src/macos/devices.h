#pragma once
// Typed wrappers of the device services and the shared preview panel.

#include <cstdint>
#include <string>
#include <vector>

namespace macos {

// Names of connected Bluetooth keyboards, mice and trackpads.
std::vector<std::string> bluetooth_inputs();

// Shows one file in the shared preview panel; a path holding a NUL byte does nothing.
void quicklook_show(const std::string& path);

}  // namespace macos
