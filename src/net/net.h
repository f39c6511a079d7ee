#pragma once
// net: whether text asks for an internet speed test, the last speed-test
// result (kept in memory for the process) and how a result is worded.
// Any thread.

#include <atomic>
#include <chrono>
#include <cstddef>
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

// ---- known Wi-Fi passwords (any thread; one lock)
// The passwords read in this run of the program, by network name. Kept in
// memory only: never written anywhere, never logged.
std::optional<std::string> known(const std::string& network);
void remember(const std::string& network, const std::string& password);

// The text a phone's camera reads to join a network: "WIFI:T:WPA;S:…;P:…;;",
// or "WIFI:T:nopass;S:…;;" for an empty password; \ ; , : and " escaped.
std::string join_text(std::string_view network, std::string_view password);

// A saved network's password, asked of NetworkManager over the system bus
// (it decides whether the caller may see it). Blocking (2 s per call).
struct Secret {
    std::optional<std::string> password;  // empty for an open network
    std::string error;                    // why there is none
};
Secret saved_password(const std::string& network);

// The Wi-Fi networks in range (NetworkManager's last scan), one per name,
// strongest first. Blocking (2 s per call).
struct Visible {
    std::string name;
    int strength = 0;  // percent
    bool secured = false;
    bool saved = false;  // NetworkManager keeps a connection for it
    bool operator==(const Visible&) const = default;
};
std::vector<Visible> visible_networks();

// Joins a network: its saved connection, or a new one with `password` (none
// for an open network). The password goes to NetworkManager only. The error
// text; none when NetworkManager took the request. Blocking.
std::optional<std::string> join(const std::string& network, const std::optional<std::string>& password);

// ---- speed measurement (blocking; any thread but the UI's)
struct Plan {
    std::size_t down_bytes = 25'000'000;  // asked of the server's download address
    std::size_t up_bytes = 10'000'000;    // sent to its upload address
    int probes = 5;                       // small requests timed for the responsiveness
    std::chrono::seconds transfer_limit{25};
};
// Measures against `base` (its "/__down?bytes=N" and "/__up"): download and
// upload in Mbit/s, responsiveness in round trips per minute. None when no
// download arrived whole; an upload that fails reads 0.
std::optional<Speed> measure(const std::string& base, const Plan& plan = {});

}  // namespace net
