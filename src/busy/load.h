#pragma once
// busy::Load: one load sample of the computer for the launcher's "what's
// slowing it" answer: the processor's busy share over a short interval,
// memory in use, memory pressure, and per running application the processor
// and memory that it and its child processes used.
//
// Linux sources: /proc/stat's "cpu" line (busy = user + nice + system + irq
// + softirq + steal; total = busy + idle + iowait), /proc/meminfo (used =
// MemTotal - MemAvailable), /proc/pressure/memory (PSI: "full avg10" of 10 %
// or more is critical, "some avg10" of 10 % or more a warning), and per
// process /proc/PID/stat and statm (busy.h). A process counts for the running
// application found first on its parent chain.
//
// Blocking (it sleeps through the interval): worker threads only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "busy/busy.h"

namespace busy {

// One running application's use during the sample.
struct Use {
    std::string name;
    std::string path;         // desktop entry (or program)
    double cpu = 0;           // percent of one core, with its child processes
    std::uint64_t memory = 0;  // resident bytes, summed the same way
    std::int32_t pid = 0;
    bool operator==(const Use&) const = default;
};

struct Load {
    std::vector<Use> apps;  // by cpu, highest first; ties: more memory first
    double cpu = 0;         // busy share of all processors, percent
    std::uint64_t used = 0;
    std::uint64_t total = 0;
    std::uint8_t pressure = 0;  // 0 normal, 1 warning, 2 critical
};

// The processor's tick counts of /proc/stat.
struct Ticks {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};
bool parse_cpu_ticks(std::string_view proc_stat, Ticks& out);
// Used and total bytes of /proc/meminfo; false without MemTotal.
bool parse_meminfo(std::string_view meminfo, std::uint64_t& used, std::uint64_t& total);
// The pressure level of /proc/pressure/memory (0 when unreadable).
std::uint8_t parse_pressure(std::string_view psi);
// The parent process id of a /proc/PID/stat text; 0 when malformed.
std::int32_t parse_parent(std::string_view stat);

// What a sample reads; `system()` reads the live /proc and sleeps for real.
struct LoadReads {
    std::string proc = "/proc";
    std::uint64_t page_size = 4096;
    double ticks_per_second = 100;  // clock ticks of the per-process times
    std::int32_t self = 0;          // this program's process, left out
    std::chrono::milliseconds interval{600};
    std::function<std::vector<RunningApp>()> running;
    // Waits through the interval (tests change the fixture here).
    std::function<void(std::chrono::milliseconds)> wait;
    static LoadReads system();
};

Load sample(const LoadReads& reads);

}  // namespace busy
