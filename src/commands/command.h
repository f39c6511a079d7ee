#pragma once
// commands::Command: one launcher row that does something when chosen, with
// what it draws (commands::Icon) and the action it runs (commands::Run).
//
// Run holds the actions the launcher carries out: the six that act on the
// launcher itself or on the application in front of it (PastePlain, Paste,
// UseSelectedText, ShowMode, Ask, Snippet; the panel controller runs them)
// and the ones the command runner performs (commands/run.h). Values own
// their texts; copying copies them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "dev/tools.h"
#include "music/types.h"
#include "shots/actions.h"
#include "windows/place.h"

namespace commands {

struct Icon {
    struct Symbol {
        std::uint32_t tint = 0;  // 0xRRGGBB
        std::string_view name;   // static symbol name
        bool operator==(const Symbol&) const = default;
    };
    struct Path {
        std::string path;  // the system's icon for this file, folder or application
        bool operator==(const Path&) const = default;
    };
    using Value = std::variant<Symbol, Path>;
    Value value = Symbol{};

    bool operator==(const Icon&) const = default;
};

struct Run {
    struct PastePlain {  // paste the clipboard's text without formatting
        bool operator==(const PastePlain&) const = default;
    };
    struct Paste {  // paste a text into the previous application
        std::string text;
        bool operator==(const Paste&) const = default;
    };
    struct UseSelectedText {  // take the previous application's selection into the launcher
        bool operator==(const UseSelectedText&) const = default;
    };
    struct ShowMode {  // 0 normal, 1 Clipboard History, 2 Emoji & Symbols, 3 Screenshots
        std::uint8_t mode = 0;
        bool operator==(const ShowMode&) const = default;
    };
    struct Ask {  // put a prompt into the launcher's query
        std::string prompt;
        bool operator==(const Ask&) const = default;
    };
    struct Snippet {  // paste a snippet's text (its cursor mark resolved on use)
        std::string text;
        bool operator==(const Snippet&) const = default;
    };
    struct OpenUrl {  // open a web address with the desktop's handler
        std::string address;
        bool operator==(const OpenUrl&) const = default;
    };
    struct Open {  // a path, or an address holding "://"
        std::string target;
        bool operator==(const Open&) const = default;
    };
    struct Copy {  // put a text on the clipboard
        std::string text;
        bool operator==(const Copy&) const = default;
    };
    struct CopyPassword {  // copied concealed: no history, off the clipboard after a while
        std::string text;
        bool operator==(const CopyPassword&) const = default;
    };
    struct DevTool {  // transform the clipboard's text in place
        dev::Tool tool = dev::Tool::FormatJson;
        bool operator==(const DevTool&) const = default;
    };
    struct CopyUuid {  // copy a new random UUID
        bool operator==(const CopyUuid&) const = default;
    };
    struct Window {  // move the front window of the application given back to a place
        windows::Place place = windows::Place::LeftHalf;
        bool operator==(const Window&) const = default;
    };
    struct Screenshot {  // a capture or recording action
        shots::Action action = shots::Action::Area;
        bool operator==(const Screenshot&) const = default;
    };
    struct EditLastScreenshot {
        bool operator==(const EditLastScreenshot&) const = default;
    };
    struct ClearClipboardHistory {
        bool operator==(const ClearClipboardHistory&) const = default;
    };
    struct ToggleDesktopIcons {  // the icons the desktop draws
        bool operator==(const ToggleDesktopIcons&) const = default;
    };
    struct StopListener {  // end the process listening on a TCP port, once it is checked again
        std::uint16_t port = 0;
        std::int32_t pid = 0;
        std::string name;  // its command name
        bool operator==(const StopListener&) const = default;
    };

    struct SetSound {  // change the volume, the mute switch or the screen's brightness
        media::Change change;
        bool operator==(const SetSound&) const = default;
    };
    struct MediaKey {  // press a media key: 16 play/pause, 17 next, 18 previous
        std::uint8_t key = 0;
        bool operator==(const MediaKey&) const = default;
    };
    struct Music {  // tell a media player what to do
        music::Player player = music::Player::Music;
        music::Do what;
        bool operator==(const Music&) const = default;
    };
    struct ConnectDevice {  // connect (true) or disconnect a paired Bluetooth device
        bool connect = true;
        std::string address;
        std::string name;
        bool operator==(const ConnectDevice&) const = default;
    };
    struct SetSoundOutput {  // make an audio output the default
        std::uint32_t id = 0;
        std::string name;
        bool operator==(const SetSoundOutput&) const = default;
    };
    struct ToggleDoNotDisturb {  // switch the desktop's notification banners
        bool operator==(const ToggleDoNotDisturb&) const = default;
    };
    struct OpenSettingsPane {  // the desktop's settings on a page: "power", "bluetooth", "display", "sound"
        std::string pane;
        bool operator==(const OpenSettingsPane&) const = default;
    };

    struct StartTimer {  // a countdown of `secs` seconds
        std::uint64_t secs = 0;
        std::string label;
        bool operator==(const StartTimer&) const = default;
    };
    struct SetAlarm {  // ring at a Unix time
        std::int64_t due = 0;
        std::string label;
        bool operator==(const SetAlarm&) const = default;
    };
    struct StartBreaks {  // a break reminder every `every` seconds
        std::uint64_t every = 0;
        std::string label;
        bool operator==(const StartBreaks&) const = default;
    };
    struct CancelTimer {  // stop a running timer, alarm or break reminder
        std::uint64_t id = 0;
        bool operator==(const CancelTimer&) const = default;
    };
    struct SleepTimer {  // after `secs`: 1 sleep the computer, 2 stop the music
        std::uint8_t at_end = 1;
        std::uint64_t secs = 0;
        bool operator==(const SleepTimer&) const = default;
    };
    struct Stopwatch {  // 0 start, 1 pause, 2 resume, 3 stop
        std::uint8_t action = 0;
        bool operator==(const Stopwatch&) const = default;
    };
    struct KeepAwake {  // kind 0 until stopped, 1 until the Unix time `value`, 2 until downloads finish
        std::uint64_t kind = 0;
        std::uint64_t value = 0;
        bool operator==(const KeepAwake&) const = default;
    };
    struct StopKeepAwake {
        bool operator==(const StopKeepAwake&) const = default;
    };
    struct AddReminder {  // kind 0 a day, 1 a time, 2 no date
        std::string title;
        std::int64_t due = 0;
        std::uint8_t kind = 2;
        bool operator==(const AddReminder&) const = default;
    };

    // ---- the session and the system
    struct LockScreen {
        bool operator==(const LockScreen&) const = default;
    };
    struct Sleep {  // suspend, through logind with its own confirmation
        bool operator==(const Sleep&) const = default;
    };
    struct Restart {  // through the desktop's session manager, which asks to save
        bool operator==(const Restart&) const = default;
    };
    struct ShutDown {
        bool operator==(const ShutDown&) const = default;
    };
    struct LogOut {
        bool operator==(const LogOut&) const = default;
    };
    struct EmptyTrash {
        bool operator==(const EmptyTrash&) const = default;
    };
    struct ToggleDarkMode {  // the desktop's colour scheme
        bool operator==(const ToggleDarkMode&) const = default;
    };
    struct ToggleWifi {
        bool operator==(const ToggleWifi&) const = default;
    };
    struct ToggleBluetooth {  // force: turn off even while input devices are connected
        bool force = false;
        bool operator==(const ToggleBluetooth&) const = default;
    };
    struct ToggleNightShift {  // the desktop's night light
        bool operator==(const ToggleNightShift&) const = default;
    };
    struct ShowDesktop {
        bool operator==(const ShowDesktop&) const = default;
    };
    struct EjectAll {  // every removable or network volume
        bool operator==(const EjectAll&) const = default;
    };
    struct QuitApp {  // close its windows politely; force kills it
        std::int32_t pid = 0;
        bool force = false;
        bool operator==(const QuitApp&) const = default;
    };
    struct QuitApps {
        std::vector<std::int32_t> pids;
        bool operator==(const QuitApps&) const = default;
    };
    struct RestartApp {  // quit it, wait for it to end, start its desktop entry again
        std::int32_t pid = 0;
        std::string app;  // desktop entry file (or program)
        std::string name;
        bool operator==(const RestartApp&) const = default;
    };
    struct CopyUnixTime {
        bool operator==(const CopyUnixTime&) const = default;
    };
    struct CleanKeyboard {  // keys and clicks off for a while, to wipe the keyboard
        std::uint32_t seconds = 30;
        bool operator==(const CleanKeyboard&) const = default;
    };

    // ---- the program's own windows
    struct DiskUsage {
        bool operator==(const DiskUsage&) const = default;
    };
    struct FreeUpSpace {
        bool operator==(const FreeUpSpace&) const = default;
    };
    struct TidyUp {
        std::string folder;
        bool operator==(const TidyUp&) const = default;
    };
    struct ShowTrash {
        bool operator==(const ShowTrash&) const = default;
    };
    struct Uninstall {  // the uninstaller window on an application's desktop entry
        std::string app;
        bool operator==(const Uninstall&) const = default;
    };
    struct NewWindow {
        bool operator==(const NewWindow&) const = default;
    };
    struct DualPane {
        bool operator==(const DualPane&) const = default;
    };
    struct OpenSettings {
        std::string page;  // "quicklinks", "snippets", "permissions"; empty: where it was
        bool operator==(const OpenSettings&) const = default;
    };
    struct About {
        bool operator==(const About&) const = default;
    };
    struct CheckForUpdates {
        bool operator==(const CheckForUpdates&) const = default;
    };
    struct ShowLog {
        bool operator==(const ShowLog&) const = default;
    };
    struct Welcome {
        bool operator==(const Welcome&) const = default;
    };

    // ---- calendar, reminders, notes and the network
    struct AddEvent {  // an event of the default calendar; start and end in Unix seconds
        std::string title;
        std::int64_t start = 0;
        std::int64_t end = 0;
        bool all_day = false;
        bool operator==(const AddEvent&) const = default;
    };
    struct CheckOffReminder {  // mark a reminder of the task lists completed
        std::string id;
        std::string title;
        bool operator==(const CheckOffReminder&) const = default;
    };
    struct AllowReminders {  // find out whether the reminders service answers
        bool operator==(const AllowReminders&) const = default;
    };
    struct AddNote {  // a memo of the default memo list: the text as typed
        std::string text;
        bool operator==(const AddNote&) const = default;
    };
    struct WifiPassword {  // read a saved network's password from the network service
        std::string network;
        bool operator==(const WifiPassword&) const = default;
    };
    struct SpeedTest {  // measure the internet connection
        bool operator==(const SpeedTest&) const = default;
    };
    struct JoinWifi {  // join a network in range; ask_password: secured and not saved
        std::string network;
        bool ask_password = false;
        bool operator==(const JoinWifi&) const = default;
    };

    using Value =
        std::variant<PastePlain, Paste, UseSelectedText, ShowMode, Ask, Snippet, OpenUrl, Open, Copy, SetSound,
                     MediaKey, Music, ConnectDevice, SetSoundOutput, ToggleDoNotDisturb, OpenSettingsPane, LockScreen,
                     Sleep, Restart, ShutDown, LogOut, EmptyTrash, ToggleDarkMode, ToggleWifi, ToggleBluetooth,
                     ToggleNightShift, ShowDesktop, EjectAll, QuitApp, QuitApps, RestartApp, CopyUnixTime, DiskUsage,
                     FreeUpSpace, TidyUp, ShowTrash, Uninstall, NewWindow, DualPane, OpenSettings, About,
                     CheckForUpdates, ShowLog, CleanKeyboard, Welcome, StartTimer, SetAlarm, StartBreaks, CancelTimer,
                     SleepTimer, Stopwatch, KeepAwake, StopKeepAwake, AddReminder, CopyPassword, StopListener, DevTool,
                     CopyUuid, Window, Screenshot, EditLastScreenshot, ClearClipboardHistory, ToggleDesktopIcons,
                     AddEvent, CheckOffReminder, AllowReminders, AddNote, WifiPassword, SpeedTest, JoinWifi>;
    Value value;

    Run() = default;
    template <typename T>
    requires std::is_constructible_v<Value, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Run>)Run(T&& v)
        : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose, Run r = Run::Ask{..}

    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value);
    }

    // Whether the panel controller carries the action out itself (it never
    // reaches the command runner).
    bool in_panel() const {
        return std::holds_alternative<PastePlain>(value) || std::holds_alternative<Paste>(value) ||
               std::holds_alternative<UseSelectedText>(value) || std::holds_alternative<ShowMode>(value) ||
               std::holds_alternative<Ask>(value) || std::holds_alternative<Snippet>(value);
    }

    bool operator==(const Run&) const = default;
};

struct Command {
    std::string title;     // e.g. "Lock Screen"
    std::string subtitle;  // section name or short description; may be empty
    Icon icon;
    Run run;
    std::optional<std::string> confirm;  // question shown on the first choice; the second runs it
    std::optional<std::string> key;      // stable identity; recorded in the launcher recents
    std::string_view kind;               // static kind label: "Command", "Website", "Web Search", ...

    bool operator==(const Command&) const = default;
};

}  // namespace commands
