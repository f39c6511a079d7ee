#include "kestrin/engine/log.h"

#include <time.h>

#include <cstdint>
#include <cstdio>

#include "kestrin/log.h"

namespace kestrin::engine {

void log(std::string_view message) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    uint32_t secs = ts.tv_sec < 0 ? 0 : static_cast<uint32_t>(ts.tv_sec);
    std::string line = std::to_string(secs);
    line.push_back(' ');
    line.append(message);
    log_line(line);
}

std::string format_duration(std::chrono::nanoseconds d) {
    int64_t ns = d.count() < 0 ? 0 : d.count();
    const char* unit = "ns";
    int64_t scale = 1;
    if (ns >= 1'000'000'000) {
        unit = "s";
        scale = 1'000'000'000;
    } else if (ns >= 1'000'000) {
        unit = "ms";
        scale = 1'000'000;
    } else if (ns >= 1'000) {
        unit = "µs";
        scale = 1'000;
    }
    // Hundredths of the unit, rounded half up, in integers to avoid binary fractions.
    int64_t hundredths = (ns * 100 + scale / 2) / scale;
    if (scale == 1)
        hundredths = ns * 100;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld.%02lld%s", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100), unit);
    return buf;
}

}  // namespace kestrin::engine
