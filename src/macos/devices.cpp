#include "macos/devices.h"

#include <charconv>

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

std::vector<RunningApp> parse_running_apps(const std::string& text) {
    std::vector<RunningApp> apps;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            continue;
        const std::string pid = line.substr(0, tab1);
        int32_t value = 0;
        const char* first = pid.data() + (!pid.empty() && pid[0] == '+' ? 1 : 0);
        const char* last = pid.data() + pid.size();
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (first == last || (pid[0] == '+' && *first == '-') || ec != std::errc() || ptr != last)
            continue;
        const size_t tab3 = line.find('\t', tab2 + 1);
        apps.push_back({value, line.substr(tab1 + 1, tab2 - tab1 - 1),
                        line.substr(tab2 + 1, tab3 == std::string::npos ? std::string::npos : tab3 - tab2 - 1)});
    }
    return apps;
}

std::vector<RunningApp> running_apps() {
    const auto text = take_path(tl_running_apps());
    return text ? parse_running_apps(*text) : std::vector<RunningApp>{};
}

void quicklook_show(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return;
    tl_quicklook_show(path.c_str(), 0);
}

}  // namespace macos
