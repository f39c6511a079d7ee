#pragma once
// busy: how much processor time and memory every visible process has used so
// far, and the steps that turn two such snapshots into the busy applications
// the launcher names.
//
// On Linux a snapshot reads /proc: per process, utime + stime of
// /proc/PID/stat in clock ticks (sysconf(_SC_CLK_TCK) per second; the caller
// converts differences) and the resident set of /proc/PID/statm in bytes.
// Both values are cumulative; a snapshot has no time stamp of its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace busy {

struct Usage {
    std::uint64_t cpu = 0;     // user + system time, clock ticks
    std::uint64_t memory = 0;  // resident bytes
    bool operator==(const Usage&) const = default;
};

using Snapshot = std::unordered_map<std::int32_t, Usage>;

// One snapshot of every process in /proc. Never fails; a process that
// exits meanwhile or cannot be read is missing.
Snapshot processes();
// The same over another proc folder (tests), with the page size to use.
Snapshot processes_at(const std::string& proc, std::uint64_t page_size);

// (cpu, memory) of one /proc/PID/stat and /proc/PID/statm text; none when
// either is malformed.
bool parse_stat(std::string_view stat, std::uint64_t& cpu);
bool parse_statm(std::string_view statm, std::uint64_t page_size, std::uint64_t& memory);

// ---- busy applications

// A CPU sample of one process: share in percent and memory in bytes.
struct Sample {
    double share = 0;
    std::uint64_t memory = 0;
};

struct RunningApp {
    std::int32_t pid = 0;
    std::string name;
    std::string path;  // program or desktop entry
};

struct BusyApp {
    std::string name;
    std::string path;
    double share = 0;
    std::uint64_t memory = 0;
    std::uint32_t pid = 0;
    bool operator==(const BusyApp&) const = default;
};

// One record per sample whose process is a running application; samples of
// other processes are dropped. No particular order.
std::vector<BusyApp> join(const std::unordered_map<std::int32_t, Sample>& samples,
                          const std::vector<RunningApp>& running);
// Orders by share, highest first (equal shares: more memory first).
void sort(std::vector<BusyApp>& apps);
// The first three of sorted records whose share is at least 1 %.
std::vector<BusyApp> pick(const std::vector<BusyApp>& sorted);

}  // namespace busy
