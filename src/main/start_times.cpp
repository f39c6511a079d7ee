#include "main/start_times.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace startup {

namespace {

// The process's start (clock ticks since boot, field 22 of /proc/self/stat) in
// milliseconds since boot; -1 when unreadable.
double started_ms() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // State is field 3; the start time is field 22.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return std::strtod(field.c_str(), nullptr) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return -1;
}

}  // namespace

void start_time(const char* phase) {
    static const bool on = std::getenv("TOLVANE_START_TIMES") != nullptr;
    if (!on)
        return;
    static const double start = started_ms();
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    std::fprintf(stderr, "start-up %.0f ms: %s\n", start < 0 ? -1.0 : ms - start, phase);
    std::fflush(stderr);
}

}  // namespace startup
