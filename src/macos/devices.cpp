#include "macos/devices.h"

#include "macos/bridge.h"
#include "native/tl_devices.h"
#include "native/tl_quicklook.h"

namespace macos {

std::vector<std::string> bluetooth_inputs() {
    std::vector<std::string> names;
    for (const auto& line : lines(tl_bluetooth_inputs()))
        names.push_back(line.string());
    return names;
}

void quicklook_show(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return;
    tl_quicklook_show(path.c_str(), 0);
}

}  // namespace macos
