#pragma once
// net: whether text asks for an internet speed test, the last speed-test
// result (kept in memory for the process) and how a result is worded.
// Any thread.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct Speed {
    double down_mbps = 0;
    double up_mbps = 0;
    double responsiveness = 0;  // round trips per minute under load
    bool operator==(const Speed&) const = default;
};

// True while a speed test runs (set by an atomic swap before it starts).
extern std::atomic<bool> TESTING;

bool speed_asked(std::string_view text);

// Stores a finished test's result (replacing the last).
void store(const Speed& speed, std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());
// The last result and its age while it is younger than 30 minutes.
std::optional<std::pair<Speed, std::chrono::steady_clock::duration>> last(
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// "↓ 10.0 Mbps  ↑ 120 Mbps"
std::string said(double down_mbps, double up_mbps);
// "Fast · very responsive"
std::string about(double down_mbps, double responsiveness);

// The saved Wi-Fi networks (NetworkManager's Wi-Fi connections, their SSIDs)
// in its order; empty without NetworkManager. Blocking bus calls (2 s limit
// each): off the UI thread, never per keystroke.
std::vector<std::string> saved_wifi();

// The other preferred networks: `saved` without the current network, at most five.
std::vector<std::string> preferred(const std::optional<std::string>& current, std::vector<std::string> saved);

// (the joined Wi-Fi network, up to five other saved ones). Blocking, as saved_wifi.
std::pair<std::optional<std::string>, std::vector<std::string>> networks();

}  // namespace net
