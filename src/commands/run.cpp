#include "commands/run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "commands/catalog.h"
#include "finder/go_connect.h"
#include "listing/entry.h"
#include "native/tl_files.h"
#include "style/texts.h"

namespace commands {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(200);
// Bluetooth power settles within 20 readings 150 ms apart.
constexpr int kSettleReads = 20;
constexpr auto kSettleStep = std::chrono::milliseconds(150);
// Keyboard cleaning starts once the focus has gone back.
constexpr int kCleanDelayMs = 400;

std::string on_off(bool on) {
    return on ? "On" : "Off";
}

const Notice& not_here() {
    static const Notice n{"Not Available", "This build of Tolvane has no such window."};
    return n;
}

// Runs `work` through `start` (the pool, or a thread of its own for work
// that may block long) and shows its notice, if any, on the main thread.
template <typename Work>
void run_then_note(const std::function<void(std::function<void()>)>& start, const Exec& exec, Work work) {
    auto note = exec.note;
    auto main = exec.main;
    start([work = std::move(work), note, main]() mutable {
        std::optional<Notice> said = work();
        if (said && note && main)
            main([note, said = std::move(*said)] { note(said); });
    });
}

template <typename Work>
void job(const Exec& exec, Work work) {
    run_then_note(exec.background, exec, std::move(work));
}

template <typename Work>
void detached(const Exec& exec, Work work) {
    run_then_note(exec.thread, exec, std::move(work));
}

// The name a mounted volume goes by: its mount point's last component.
std::string volume_name(const std::string& point) {
    const std::size_t end = point.find_last_not_of('/');
    if (end == std::string::npos)
        return point;
    const std::size_t slash = point.rfind('/', end);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return point.substr(start, end - start + 1);
}

template <typename F>
bool call(const std::function<F>& fn) {
    return static_cast<bool>(fn);
}

}  // namespace

Windows& windows() {
    static Windows w;
    return w;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

Notice wifi_toggle_job(const System& s) {
    const std::int32_t now = s.wifi(-1);
    if (now == -1)
        return {"No Wi-Fi", style::local_text("This Mac has no Wi-Fi.")};
    const bool was_on = now == 1;
    const std::int32_t after = s.wifi(was_on ? 0 : 1);
    if (after == -1 || (after == 1) != was_on)
        return {"Wi-Fi " + on_off(!was_on), {}};
    return {"Wi-Fi Is Still " + on_off(was_on),
            style::local_text("The system didn't let it change: System Settings > Wi-Fi can.")};
}

Notice bluetooth_toggle_job(bool force, const System& s) {
    // Linux has no per-application Bluetooth permission: -1 means no adapter.
    if (s.bluetooth_allowed() != 1)
        return {"No Bluetooth", style::local_text("This Mac has no Bluetooth.")};
    const bool was_on = s.bluetooth(-1) == 1;
    if (was_on && !force) {
        const auto inputs = s.bluetooth_inputs ? s.bluetooth_inputs() : std::vector<std::string>{};
        if (!inputs.empty())
            return {"Bluetooth Is Still On", joined(inputs) + " would stop working. Turn it off again to go ahead."};
    }
    s.bluetooth(was_on ? 0 : 1);
    std::int32_t last = was_on ? 1 : 0;
    for (int i = 0; i < kSettleReads; ++i) {
        s.sleep(kSettleStep);
        last = s.bluetooth(-1);
        if ((last == 1) != was_on)
            return {"Bluetooth " + on_off(last == 1), {}};
    }
    return {"Bluetooth Is Still " + on_off(was_on),
            style::local_text("The system didn't let it change: Control Center can.")};
}

Notice restart_app_job(const Run::RestartApp& app, const System& s, std::chrono::milliseconds limit) {
    auto running = s.watch(app.pid);
    s.quit_app(app.pid, false);
    std::chrono::milliseconds waited{0};
    while (running()) {
        if (waited > limit)
            return {app.name + " Didn't Quit", "It may be asking about something unsaved."};
        s.sleep(kPoll);
        waited += kPoll;
    }
    if (s.launch(app.app))
        return {"Couldn't Open " + app.name + " Again", "It quit, but it didn't start again."};
    return {"Restarted " + app.name, {}};
}

std::optional<Notice> session_job(Session what, const System& s) {
    if (s.end_session(what))
        return std::nullopt;
    switch (what) {
        case Session::LogOut:
            return Notice{"Couldn't Log Out", "No session manager took the request."};
        case Session::Restart:
            return Notice{"Couldn't Restart", "No session manager took the request."};
        case Session::ShutDown:
            return Notice{"Couldn't Shut Down", "No session manager took the request."};
        case Session::Sleep:
            break;
    }
    return Notice{"Couldn't Sleep", "The system didn't take the request."};
}

std::optional<Notice> dark_mode_job(const System& s) {
    const std::int32_t now = s.dark_mode(-1);
    if (now == -1)
        return Notice{"No Dark Mode Here", "This desktop has no dark mode setting to switch."};
    const std::int32_t after = s.dark_mode(now == 1 ? 0 : 1);
    if (after == now || after == -1)
        return Notice{"Dark Mode Is Still " + on_off(now == 1), "The desktop didn't take the change."};
    return std::nullopt;
}

Notice night_light_job(const System& s) {
    const std::int32_t now = s.night_light(-1);
    if (now == -1)
        return {"No Night Shift Here", style::local_text("This Mac's screen hasn't it.")};
    s.night_light(now == 1 ? 0 : 1);
    return {"Night Shift " + on_off(now != 1), {}};
}

std::optional<std::vector<std::string>> settings_argv(const std::string& pane, const std::string& desktop,
                                                      const std::function<bool(const std::string&)>& installed) {
    std::string current;
    for (char c : desktop)
        current += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    struct Kde {
        std::string_view pane, module;
    };
    static constexpr Kde kKde[] = {
        {"wifi", "kcm_networkmanagement"},
        {"bluetooth", "kcm_bluetooth"},
        {"network", "kcm_networkmanagement"},
        {"display", "kcm_kscreen"},
        {"sound", "kcm_pulseaudio"},
        {"notifications", "kcm_notifications"},
        {"power", "kcm_powerdevilprofilesconfig"},
        {"background", "kcm_lookandfeel"},
        {"multitasking", "kcm_kwin_virtualdesktops"},
        {"keyboard", "kcm_keyboard"},
        {"mouse", "kcm_mouse"},
        {"privacy", "kcm_screenlocker"},
        {"users", "kcm_users"},
        {"online-accounts", "kcm_kaccounts"},
        {"universal-access", "kcm_access"},
        {"sharing", "kcm_kdeconnect"},
        {"printers", "kcm_printer_manager"},
        {"datetime", "kcm_clock"},
        {"region", "kcm_regionandlang"},
        {kAboutPane, "kcm_about-distro"},
    };
    struct Tool {
        std::string_view pane, program;
    };
    // Desktop-neutral tools, for any other desktop.
    static constexpr Tool kTools[] = {
        {"wifi", "nm-connection-editor"},
        {"network", "nm-connection-editor"},
        {"bluetooth", "blueman-manager"},
        {"display", "xfce4-display-settings"},
        {"display", "arandr"},
        {"sound", "pavucontrol"},
        {"notifications", "xfce4-notifyd-config"},
        {"power", "xfce4-power-manager-settings"},
        {"background", "xfce4-appearance-settings"},
        {"keyboard", "xfce4-keyboard-settings"},
        {"mouse", "xfce4-mouse-settings"},
        {"printers", "system-config-printer"},
        {"universal-access", "xfce4-accessibility-settings"},
    };
    const bool gnome = current.find("gnome") != std::string::npos || current.find("unity") != std::string::npos;
    const bool kde = current.find("kde") != std::string::npos;
    if (gnome && installed("gnome-control-center")) {
        if (pane == kAboutPane)
            return std::vector<std::string>{"gnome-control-center", pane};
        for (const auto& p : panes())
            if (p.id == pane)
                return std::vector<std::string>{"gnome-control-center", pane};
    }
    if (kde && installed("systemsettings"))
        for (const auto& k : kKde)
            if (k.pane == pane)
                return std::vector<std::string>{"systemsettings", std::string(k.module)};
    for (const auto& t : kTools)
        if (t.pane == pane && installed(std::string(t.program)))
            return std::vector<std::string>{std::string(t.program)};
    return std::nullopt;
}

bool handles(const Run& r) {
    if (r.in_panel())
        return false;
    return !(r.as<Run::SetSound>() || r.as<Run::MediaKey>() || r.as<Run::Music>() || r.as<Run::ConnectDevice>() ||
             r.as<Run::SetSoundOutput>() || r.as<Run::ToggleDoNotDisturb>());
}

bool run(Run r, const System& s, const Windows& w, const Exec& exec) {
    enum class Then { GiveBack, Stay, Activate } then = Then::GiveBack;
    auto note = [&](Notice n) {
        if (exec.note)
            exec.note(n);
    };
    // Says why the action can't be done here and now.
    bool failed = false;
    auto fail = [&](Notice n) {
        failed = true;
        note(std::move(n));
    };
    // The desktop's default application; what went wrong comes back as a notice.
    auto open_default = [&](const std::string& target) {
        if (!s.open_default) {
            fail(not_here());
            return;
        }
        s.open_default(target, [tell = exec.note](const std::string& why) {
            if (tell)
                tell({"Couldn't Open It", why});
        });
    };
    // A window of this program: opened (then it takes the focus), or said to be missing.
    auto window = [&](bool ready, auto&& open, Then after) {
        if (!ready) {
            fail(not_here());
            return;
        }
        open();
        then = after;
    };
    if (r.as<Run::LockScreen>()) {
        // Whether a locker took the screen is known only after a moment.
        job(exec, [lock = s.lock_screen]() -> std::optional<Notice> {
            if (lock() == 1)
                return std::nullopt;
            std::fputs("couldn't lock the screen\n", stderr);
            // Said out loud: whoever walks away must know it is still open.
            return Notice{"Couldn't Lock the Screen", "No screen locker here took the request."};
        });
    } else if (r.as<Run::Sleep>() || r.as<Run::Restart>() || r.as<Run::ShutDown>() || r.as<Run::LogOut>()) {
        const Session what = r.as<Run::Sleep>()      ? Session::Sleep
                             : r.as<Run::Restart>()  ? Session::Restart
                             : r.as<Run::ShutDown>() ? Session::ShutDown
                                                     : Session::LogOut;
        job(exec, [what, s] { return session_job(what, s); });
    } else if (r.as<Run::EmptyTrash>()) {
        auto erase = s.erase_trash;
        detached(exec, [erase]() -> std::optional<Notice> {
            auto failed = erase();
            if (!failed)
                return std::nullopt;
            std::fprintf(stderr, "couldn't empty the Trash: %s\n", failed->c_str());
            return Notice{std::string("Couldn't Empty the ") + tl_trash_word(), *failed};
        });
    } else if (r.as<Run::ToggleDarkMode>()) {
        job(exec, [s] { return dark_mode_job(s); });
    } else if (r.as<Run::ToggleNightShift>()) {
        job(exec, [s] { return std::optional<Notice>(night_light_job(s)); });
    } else if (r.as<Run::ToggleWifi>()) {
        job(exec, [s] { return std::optional<Notice>(wifi_toggle_job(s)); });
    } else if (const auto* bt = r.as<Run::ToggleBluetooth>()) {
        job(exec, [force = bt->force, s] { return std::optional<Notice>(bluetooth_toggle_job(force, s)); });
    } else if (r.as<Run::ShowDesktop>()) {
        s.show_desktop();
    } else if (r.as<Run::EjectAll>()) {
        std::vector<std::string> volumes = s.ejectable();
        if (volumes.empty()) {
            fail({"Nothing to Eject", "No disk here can be ejected."});
        } else {
            auto eject = s.eject;
            detached(exec, [volumes = std::move(volumes), eject]() -> std::optional<Notice> {
                std::vector<std::string> ejected;
                std::optional<Notice> failure;
                for (const auto& v : volumes) {
                    if (auto failed = eject(v)) {
                        std::fprintf(stderr, "couldn't eject %s: %s\n", v.c_str(), failed->c_str());
                        if (!failure)
                            failure = Notice{"Couldn't Eject " + volume_name(v), *failed};
                    } else {
                        ejected.push_back(volume_name(v));
                    }
                }
                if (failure)
                    return failure;
                return Notice{"Ejected " + joined(ejected), "Safe to unplug."};
            });
        }
    } else if (const auto* quit = r.as<Run::QuitApp>()) {
        s.quit_app(quit->pid, quit->force);
    } else if (const auto* all = r.as<Run::QuitApps>()) {
        for (std::int32_t pid : all->pids)
            s.quit_app(pid, false);
    } else if (auto* again = r.as<Run::RestartApp>()) {
        job(exec, [app = *again, s] { return std::optional<Notice>(restart_app_job(app, s)); });
    } else if (r.as<Run::CopyUnixTime>()) {
        const std::int64_t now = s.now();
        const std::string digits = std::to_string(now < 0 ? 0 : now);
        if (s.copy_text(digits))
            note({"Copied the Unix Time", digits});
        else
            fail({"Couldn't Copy", "The clipboard didn't take the text."});
    } else if (const auto* copy = r.as<Run::Copy>()) {
        if (s.copy_text(copy->text))
            note({"Copied " + copy->text, {}});
        else
            fail({"Couldn't Copy", "The clipboard didn't take the text."});
    } else if (const auto* secret = r.as<Run::CopyPassword>()) {
        // Never shown in the notice.
        if (s.copy_secret && s.copy_secret(secret->text, kPasswordSeconds))
            note({"Password Copied", "Kept out of clipboard history, and off the clipboard in 90 seconds."});
        else
            fail({"Couldn't Copy", "The clipboard didn't take it."});
    } else if (const auto* stop = r.as<Run::StopListener>()) {
        if (!s.stop_listener) {
            fail({"Not Stopped", "Tolvane can't stop processes here."});
        } else {
            job(exec, [listener = *stop, s] { return std::optional<Notice>(s.stop_listener(listener)); });
        }
    } else if (const auto* tool = r.as<Run::DevTool>()) {
        if (s.dev_tool)
            note(s.dev_tool(tool->tool));
        else
            fail({"Not Available", "The clipboard tools aren't in this build."});
    } else if (r.as<Run::CopyUuid>()) {
        const std::string id = s.uuid ? s.uuid() : std::string();
        if (!id.empty() && s.copy_text(id))
            note({"Copied a UUID", id});
        else
            fail({"Couldn't Copy", "The clipboard didn't take the text."});
    } else if (const auto* place = r.as<Run::Window>()) {
        // The focus goes back first (below); the window moves once it has.
        if (s.place_window)
            exec.after(kPlaceDelayMs, [move = s.place_window, to = place->place] { move(to); });
        else
            fail({"Not Available", "Tolvane can't move windows here."});
    } else if (const auto* shot = r.as<Run::Screenshot>()) {
        if (s.capture)
            exec.after(kCaptureDelayMs, [take = s.capture, action = shot->action] { take(action); });
        else
            fail({"Not Available", "Tolvane can't take screenshots here."});
    } else if (r.as<Run::EditLastScreenshot>()) {
        if (s.edit_last_capture) {
            s.edit_last_capture();
            then = Then::Stay;
        } else {
            fail(not_here());
        }
    } else if (r.as<Run::ClearClipboardHistory>()) {
        if (s.clear_clips)
            s.clear_clips();
        else
            fail(not_here());
    } else if (r.as<Run::ToggleDesktopIcons>()) {
        const std::int32_t now = s.desktop_icons ? s.desktop_icons(-1) : -1;
        if (now == -1) {
            fail({"No Desktop Icons Here", "This desktop has no icons to hide or show."});
        } else {
            auto set = s.desktop_icons;
            exec.thread([set, to = now == 1 ? 0 : 1] { set(to); });
            note({now == 1 ? "Desktop Icons Hidden" : "Desktop Icons Shown", {}});
        }
    } else if (const auto* link = r.as<Run::OpenUrl>()) {
        open_default(link->address);
    } else if (const auto* open = r.as<Run::Open>()) {
        if (open->target.find("://") != std::string::npos) {
            open_default(open->target);
        } else {
            const std::string path = finder::sheets::expand(open->target);
            std::error_code ec;
            if (std::filesystem::is_directory(path, ec) && !listing::is_package(path) && w.new_window) {
                w.new_window(path);
                then = Then::Activate;
            } else if (path.ends_with(".desktop")) {
                if (auto why = s.launch(path))
                    fail({"Couldn't Open It", *why});
            } else {
                open_default(path);
            }
        }
    } else if (const auto* pane = r.as<Run::OpenSettingsPane>()) {
        auto argv = s.settings_argv(pane->pane);
        if (!argv || !s.spawn(*argv))
            fail({"No Settings App", "Tolvane doesn't know how to open this desktop's settings."});
    } else if (r.as<Run::DiskUsage>()) {
        window(
            call(w.disk_usage), [&] { w.disk_usage(7); }, Then::Stay);
    } else if (r.as<Run::FreeUpSpace>()) {
        window(
            call(w.disk_usage), [&] { w.disk_usage(4); }, Then::Stay);
    } else if (const auto* tidy = r.as<Run::TidyUp>()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(tidy->folder, ec)) {
            // A window on a folder that isn't there would only show an error.
            const std::string name = std::filesystem::path(tidy->folder).filename().string();
            fail({"Couldn't Tidy Up", "There's no " + name + " folder to tidy."});
        } else {
            window(
                call(w.tidy_up), [&] { w.tidy_up(tidy->folder); }, Then::Stay);
        }
    } else if (const auto* app = r.as<Run::Uninstall>()) {
        window(
            call(w.uninstall), [&] { w.uninstall(app->app); }, Then::Stay);
    } else if (r.as<Run::ShowTrash>()) {
        window(
            call(w.show_trash), [&] { w.show_trash(); }, Then::Stay);
    } else if (r.as<Run::NewWindow>()) {
        window(
            call(w.new_window) && call(w.new_window_folder), [&] { w.new_window(w.new_window_folder()); },
            Then::Activate);
    } else if (r.as<Run::DualPane>()) {
        window(
            call(w.dual_pane), [&] { w.dual_pane(); }, Then::Stay);
    } else if (const auto* settings = r.as<Run::OpenSettings>()) {
        if (settings->page.empty())
            window(
                call(w.settings), [&] { w.settings(); }, Then::Activate);
        else
            window(
                call(w.settings_page), [&] { w.settings_page(settings->page); }, Then::Activate);
    } else if (r.as<Run::About>()) {
        window(
            call(w.about), [&] { w.about(); }, Then::Stay);
    } else if (r.as<Run::CheckForUpdates>()) {
        if (w.check_for_updates)
            w.check_for_updates();
        else
            fail(not_here());
    } else if (const auto* clean = r.as<Run::CleanKeyboard>()) {
        if (!s.trusted()) {
            fail({"Can't Turn the Keyboard Off Here", "Cleaning mode needs an X11 session."});
        } else {
            // After the panel is gone and the focus handed back.
            const std::uint32_t seconds = std::min(clean->seconds, kCleanLimit);
            auto start = s.clean_keyboard;
            auto said = exec.note;
            exec.after(kCleanDelayMs, [start, said, seconds] {
                if (!start(seconds) && said)
                    said({"Couldn't Turn the Keyboard Off",
                          "The system didn't let it: another application may hold the keyboard."});
            });
        }
    } else if (r.as<Run::Welcome>()) {
        window(
            call(w.welcome), [&] { w.welcome(); }, Then::Stay);
    } else if (r.as<Run::ShowLog>()) {
        if (w.show_log)
            w.show_log();
        else
            fail(not_here());
    } else {
        return false;  // the panel's own actions and the device actions are not run here
    }
    if (then == Then::GiveBack && exec.give_back)
        exec.give_back();
    else if (then == Then::Activate && exec.activate)
        exec.activate();
    return !failed;
}

}  // namespace commands
