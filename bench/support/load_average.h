#pragma once
// The machine's load averages, printed beside every figure a benchmark gives.

#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

// "1.23 4.56 7.89": the load averages of the last 1, 5 and 15 minutes.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

// "load average (1, 5, 15 min) before: 1.23 4.56 7.89" on a line of its own;
// `when` says where the measured part stands ("before", "after").
inline void print_load(const char* when, std::FILE* out = stdout) {
    std::fprintf(out, "load average (1, 5, 15 min) %s: %s\n", when, load_average().c_str());
}

}  // namespace bench
