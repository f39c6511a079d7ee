#pragma once
// commands::run: the one place where a chosen launcher command becomes its
// effect. Each action is done at once (main thread), handed to a background
// job whose outcome comes back as a notice, or handed to a detached thread
// for a blocking system call whose failure goes to standard error.
//
// Every effect goes through the services of `System` (platform() fills them
// with the platform layer: EWMH, D-Bus session and system services, gsettings,
// UDisks2 through tl_eject) and `Windows` (the program's own windows, which
// the application installs at start-up). Where this system has no service for
// an action, the runner says so in a notice; it never reports a success it
// didn't get.
//
// run() and the notice callback: main thread. Jobs: the background pool;
// they touch no UI.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"

namespace commands {

struct Notice {
    std::string title;
    std::string detail;
    bool operator==(const Notice&) const = default;
};

// The ends of a session, through the desktop's session manager so that open
// applications can ask to save (sleep: logind, which asks for authorisation
// itself where needed).
enum class Session { LogOut, Restart, ShutDown, Sleep };

struct System {
    std::function<int()> lock_screen;  // 1 when a locker took the screen; may block for a moment
    // Whether a session service took the request; blocks up to a few seconds.
    std::function<bool(Session)> end_session;
    std::function<std::optional<std::string>()> erase_trash;  // none, or the failure's text
    // Desktop settings switches: -1 only reads; answer 1 on, 0 off, -1 unavailable.
    std::function<std::int32_t(std::int32_t)> dark_mode;
    std::function<std::int32_t(std::int32_t)> night_light;
    std::function<std::int32_t(std::int32_t)> wifi;
    std::function<std::int32_t()> bluetooth_allowed;
    std::function<std::int32_t(std::int32_t)> bluetooth;
    std::function<std::vector<std::string>()> bluetooth_inputs;  // connected keyboards, mice, trackpads
    std::function<int()> show_desktop;
    // Closes the application's windows politely, or kills it when forced;
    // 0 when the pid isn't a listed application.
    std::function<int(std::int32_t pid, bool force)> quit_app;
    // A probe of whether that process still runs, bound to the process as it
    // is now (a pidfd), so a reused pid never counts.
    std::function<std::function<bool()>(std::int32_t pid)> watch;
    // Starts a desktop entry file or a program; none, or why it didn't start.
    std::function<std::optional<std::string>(const std::string& app)> launch;
    std::function<std::vector<std::string>()> ejectable;  // mount points of removable or network volumes
    std::function<std::optional<std::string>(const std::string& path)> eject;  // none, or the failure
    std::function<bool(const std::string& text)> copy_text;
    // Copies a secret kept out of clipboard history and taken off the
    // clipboard after that many seconds; false when the clipboard didn't take it.
    std::function<bool(const std::string& text, double seconds)> copy_secret;
    // Stops a TCP listener after checking that the same command still
    // listens on the port (never a reused pid); the notice to show.
    std::function<Notice(const Run::StopListener& listener)> stop_listener;
    // Applies a clipboard text tool to the clipboard's text; the notice to show.
    std::function<Notice(dev::Tool tool)> dev_tool;
    std::function<std::string()> uuid;  // a new random UUID
    // Moves the front window to a place; says its own failures.
    std::function<void(windows::Place place)> place_window;
    std::function<void(shots::Action action)> capture;
    std::function<void()> edit_last_capture;  // says itself when there is none
    std::function<void()> clear_clips;        // forgets the clipboard history
    // Whether the desktop draws its icons: -1 only reads; answer 1 drawn, 0 not, -1 no such switch.
    std::function<std::int32_t(std::int32_t)> desktop_icons;
    // Whether this session lets the program grab other applications' input (X11).
    std::function<bool()> trusted;
    // Keys and clicks off for that many seconds; false when the grabs were refused.
    std::function<bool(std::uint32_t seconds)> clean_keyboard;
    std::function<std::int64_t()> now;  // Unix seconds by the wall clock
    std::function<void(std::chrono::milliseconds)> sleep;
    // Starts a program (argv, never a shell) without waiting; false when it can't start.
    std::function<bool(const std::vector<std::string>& argv)> spawn;
    // Hands a URL or a path to the desktop's default application without
    // waiting; when that fails, the second argument gets why (main thread).
    std::function<void(const std::string& target, std::function<void(const std::string& why)>)> open_default;
    // The program that opens the desktop's settings on a page; none when no known one is installed.
    std::function<std::optional<std::vector<std::string>>(const std::string& pane)> settings_argv;

    static System platform();
};

// The program's own windows. Unset: not available (the runner says so).
struct Windows {
    std::function<void(const std::string& folder)> new_window;
    std::function<void()> show_trash;
    std::function<void()> dual_pane;
    std::function<void(const std::string& folder)> tidy_up;
    std::function<void(int page)> disk_usage;  // 7 the disks, 4 Free Up Space
    std::function<void(const std::string& app)> uninstall;  // the uninstaller on a desktop entry
    std::function<void()> settings;
    std::function<void(const std::string& page)> settings_page;  // the Settings window on a named page
    std::function<void()> about;
    std::function<void()> check_for_updates;
    std::function<void()> show_log;
    std::function<std::string()> new_window_folder;
    std::function<void()> welcome;
    std::function<void()> activate;  // brings this program's front window forward
};
// The application-wide set, filled at start-up (main thread).
Windows& windows();

// Where the work goes.
struct Exec {
    std::function<void(std::function<void()>)> background;  // the pool
    std::function<void(std::function<void()>)> main;        // queued onto the main thread
    std::function<void(std::function<void()>)> thread;      // a detached thread
    // fn on the main thread after a while (ms).
    std::function<void(int, std::function<void()>)> after;
    std::function<void(const Notice&)> note;  // the notice card (main thread)
    std::function<void()> give_back;          // focus to the application in front before
    std::function<void()> activate;           // this application to the front
};

// Whether run() carries this action out (the panel's own six and the device
// actions go elsewhere).
bool handles(const Run& run);

// Carries `run` out. False when it said (in a notice) why it couldn't, or
// when the action isn't one it runs; true when it was done or started (a
// job's later failure is said by its notice).
bool run(Run run, const System& system, const Windows& windows, const Exec& exec);

// The page of the desktop's settings that tells about this computer.
inline constexpr std::string_view kAboutPane = "info-overview";

// The program that opens the desktop's settings on a page, for the desktop
// named by XDG_CURRENT_DESKTOP; none when no known one is installed.
std::optional<std::vector<std::string>> settings_argv(const std::string& pane, const std::string& desktop,
                                                      const std::function<bool(const std::string&)>& installed);

// A window moves this long (ms) after the focus went back, a capture starts
// this long after it was chosen: the panel is gone from the screen by then.
inline constexpr int kPlaceDelayMs = 150;
inline constexpr int kCaptureDelayMs = 250;

// A copied password leaves the clipboard after this long (s).
inline constexpr double kPasswordSeconds = 90;

// Keyboard cleaning lasts at most this long (s).
inline constexpr std::uint32_t kCleanLimit = 600;

// ---- the jobs (any thread; each answers its notice)
Notice wifi_toggle_job(const System& system);
Notice bluetooth_toggle_job(bool force, const System& system);
// Quits politely and waits up to `limit` for the process to end, then starts it again.
Notice restart_app_job(const Run::RestartApp& app, const System& system,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));
std::optional<Notice> session_job(Session what, const System& system);
std::optional<Notice> dark_mode_job(const System& system);
Notice night_light_job(const System& system);
// "A and B", "A, B and C".
std::string joined(const std::vector<std::string>& names);

}  // namespace commands
