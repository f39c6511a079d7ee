#pragma once
// Carrying out the launcher's device commands: sound and screen changes,
// media keys, music player commands, Bluetooth connects, the default audio
// output, Do Not Disturb and the desktop's settings pages. Each gives the
// notice to show, if any.
//
// run() may block for seconds (a Bluetooth connect waits up to 12 s), so it
// runs off the main thread; it touches no UI.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "music/media.h"

namespace devices {

struct Note {
    std::string title;
    std::string detail;
    bool operator==(const Note&) const = default;
};

// Whether run() carries this action out.
bool handles(const commands::Run& run);

// What the connect action talks to; system() is BlueZ through the platform layer.
struct Bluetooth {
    std::function<std::int32_t()> powered;  // 1 on, 0 off, -1 no adapter
    std::function<void(const std::string& address, bool connect)> ask;
    std::function<bool(const std::string& address)> connected;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::chrono::milliseconds connect_limit{12000};
    std::chrono::milliseconds disconnect_limit{4000};
    std::chrono::milliseconds poll{400};

    static Bluetooth system();
};

// Asks for the (dis)connect and waits, polling, until the device's state
// changes or the limit passes.
Note connect_device(const commands::Run::ConnectDevice& what, const Bluetooth& bluetooth);

// The desktop's notification switch.
struct Desktop {
    std::string current;  // XDG_CURRENT_DESKTOP
    // Runs a program (argv) and gives its exit status and standard output;
    // none when it can't start.
    std::function<std::optional<std::pair<int, std::string>>(const std::vector<std::string>& argv)> run;

    static Desktop system();
};
// Switches notification banners off (Do Not Disturb on) or back on, where
// the desktop has such a setting (GNOME, Xfce); says so where it hasn't.
Note toggle_do_not_disturb(const Desktop& desktop);

// The program (argv) that opens the desktop's settings on a page ("power",
// "bluetooth", "display", "sound"); none when no known one is installed.
std::optional<std::vector<std::string>> settings_command(const std::string& pane, const std::string& desktop,
                                                         const std::function<bool(const std::string&)>& installed);

// Carries out an action handles() accepts; the notice to show, if any.
std::optional<Note> run(const commands::Run& run);

}  // namespace devices
