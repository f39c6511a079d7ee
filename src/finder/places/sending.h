#pragma once
// Sending files to people nearby. Linux has no system service for it; where
// KDE Connect is installed and a paired device is reachable, files go to that
// device ("kdeconnect-cli --device ID --share PATH", an argument vector, one
// file at a time). Without it sending is not available, and the tab says so.
//
// The sender is replaceable (tests). Its calls block (they run the program):
// background threads only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace finder::sending {

struct Device {
    std::string id;
    std::string name;
    bool operator==(const Device&) const = default;
};

// The devices of "kdeconnect-cli --list-available --id-name-only" output:
// one "ID NAME" per line; lines without an id of letters, digits, "_" and
// "-" are skipped.
std::vector<Device> parse_devices(std::string_view output);

// {"kdeconnect-cli", "--list-available", "--id-name-only"} and
// {"kdeconnect-cli", "--device", id, "--share", path}.
std::vector<std::string> devices_argv();
std::vector<std::string> share_argv(const Device& device, const std::string& path);

struct Sender {
    // The reachable paired devices; none without KDE Connect.
    std::function<std::vector<Device>()> devices;
    // Hands one file or folder to the device; false when it refused.
    std::function<bool(const Device& device, const std::string& path)> share;
};

// The program that shows KDE Connect's settings (its paired devices), as an
// argument vector: "kdeconnect-settings", else "kdeconnect-app", whichever is
// on PATH; none without KDE Connect.
std::optional<std::vector<std::string>> settings_argv();

// Something can send: a replaced sender, or kdeconnect-cli on PATH. Cheap.
bool installed();

Sender kde_connect();
// The sender in use (KDE Connect unless replaced); any thread.
Sender sender();
void set_sender(Sender sender);

// Sends the paths to the first reachable device; false when there is none
// or a file was refused. Blocks.
bool send(const std::vector<std::string>& paths);

}  // namespace finder::sending
