// The runner's services on Linux: the platform layer's calls, the desktop's
// session manager and logind over D-Bus, gsettings for the colour scheme and
// the night light, pidfds for watching a process.

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "apps/launch.h"
#include "apps/open_default.h"
#include "clips/history.h"
#include "commands/run.h"
#include "dev/clipboard_ui.h"
#include "dev/random.h"
#include "finder/places/trash_empty.h"
#include "listening/listening.h"
#include "native/tl_clean.h"
#include "native/tl_devices.h"
#include "native/tl_files.h"
#include "native/tl_mounts.h"
#include "native/tl_pasteboard.h"
#include "native/tl_permissions.h"
#include "shots/capture_ui.h"
#include "windows/snapping.h"

namespace commands {
namespace {

constexpr int kBusTimeoutMs = 5000;
constexpr int kToolTimeoutMs = 3000;

// Output of a program that exited with status 0; none otherwise.
std::optional<std::string> tool(const QString& program, const QStringList& args) {
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput().trimmed().toStdString();
}

bool desktop_has(std::initializer_list<const char*> names) {
    const QString current = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
    for (const char* n : names)
        if (current.contains(QLatin1String(n)))
            return true;
    return false;
}

bool gnome_like() {
    return desktop_has({"gnome", "unity", "budgie", "pantheon"});
}

// A gsettings boolean-like key: -1 only reads; 1 on, 0 off, -1 unavailable.
// `gnome_only`: only GNOME-like desktops act on the key.
std::int32_t gsetting(const QString& schema, const QString& key, std::int32_t request, const QString& on,
                      const QString& off, bool gnome_only = true) {
    if (gnome_only && !gnome_like())
        return -1;
    auto read = [&]() -> std::int32_t {
        auto value = tool("gsettings", {"get", schema, key});
        if (!value)
            return -1;
        return QString::fromStdString(*value).remove('\'') == on ? 1 : 0;
    };
    if (request >= 0 && read() != -1)
        tool("gsettings", {"set", schema, key, request ? on : off});
    return read();
}

bool bus_call(QDBusConnection bus, const QString& service, const QString& path, const QString& iface,
              const QString& method, const QVariantList& args = {}) {
    if (!bus.isConnected())
        return false;
    QDBusMessage msg = QDBusMessage::createMethodCall(service, path, iface, method);
    msg.setArguments(args);
    return bus.call(msg, QDBus::Block, kBusTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Every ending goes to a session manager that shows its own question and
// lets open applications ask to save; sleep goes to logind, interactively.
bool ask_session(Session what) {
    if (what == Session::Sleep)
        return bus_call(QDBusConnection::systemBus(), "org.freedesktop.login1", "/org/freedesktop/login1",
                        "org.freedesktop.login1.Manager", "Suspend", {true});
    QDBusConnection bus = QDBusConnection::sessionBus();
    const char* gnome = what == Session::LogOut ? "Logout" : what == Session::Restart ? "Reboot" : "Shutdown";
    QVariantList gnome_args;
    if (what == Session::LogOut)
        gnome_args << QVariant::fromValue<uint>(0);  // 0: with the confirmation dialog
    if (bus_call(bus, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", gnome,
                 gnome_args))
        return true;
    const char* kde = what == Session::LogOut    ? "promptLogout"
                      : what == Session::Restart ? "promptReboot"
                                                 : "promptShutDown";
    if (bus_call(bus, "org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", kde))
        return true;
    // Xfce's dialog offers every ending; the user chooses and confirms there.
    return bus_call(bus, "org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout",
                    {true, true});
}

std::vector<std::string> lines(char* raw) {
    std::vector<std::string> out;
    if (!raw)
        return out;
    std::string text(raw);
    std::free(raw);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool start(const std::vector<std::string>& argv) {
    if (argv.empty())
        return false;
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i)
        args << QString::fromStdString(argv[i]);
    return QProcess::startDetached(QString::fromStdString(argv[0]), args);
}

std::function<bool()> probe(std::int32_t pid) {
    const int fd = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (fd < 0)
        return [] { return false; };
    auto owned = std::shared_ptr<int>(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    return [owned] {
        pollfd p{*owned, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;  // readable once the process has ended
    };
}

}  // namespace

System System::platform() {
    System s;
    s.lock_screen = [] { return tl_lock_screen(); };
    s.end_session = ask_session;
    s.erase_trash = [] { return finder::places::erase_trash(); };
    // The color-scheme key is the desktop's dark mode wherever its schema is
    // installed: the portal, GTK and Qt applications (and we) follow it. Off
    // is an explicit light choice: with "default" an application that found
    // no preference keeps the look it had.
    s.dark_mode = [](std::int32_t request) {
        return gsetting("org.gnome.desktop.interface", "color-scheme", request, "prefer-dark", "prefer-light", false);
    };
    s.night_light = [](std::int32_t request) {
        return gsetting("org.gnome.settings-daemon.plugins.color", "night-light-enabled", request, "true", "false");
    };
    s.wifi = [](std::int32_t request) { return tl_wifi(request); };
    s.bluetooth_allowed = [] { return tl_bluetooth_allowed(); };
    s.bluetooth = [](std::int32_t request) { return tl_bluetooth(request); };
    s.bluetooth_inputs = [] { return lines(tl_bluetooth_inputs()); };
    s.show_desktop = [] { return tl_show_desktop(); };
    s.quit_app = [](std::int32_t pid, bool force) { return tl_quit_app(pid, force ? 1 : 0); };
    s.watch = probe;
    s.launch = [](const std::string& app) -> std::optional<std::string> {
        if (app.ends_with(".desktop")) {
            if (auto started = apps::launch(app); !started.ok())
                return started.error().text;
            return std::nullopt;
        }
        if (start({app}))
            return std::nullopt;
        return app.substr(app.rfind('/') + 1) + " didn't start.";
    };
    s.ejectable = [] {
        std::vector<std::string> out;
        for (const auto& m : tl_internal::read_mounts())
            if ((tl_volume_flags(m.point.c_str()) & 2) != 0)
                out.push_back(m.point);
        return out;
    };
    s.eject = [](const std::string& path) -> std::optional<std::string> {
        char* failed = tl_eject(path.c_str());
        if (!failed)
            return std::nullopt;
        std::string text(failed);
        std::free(failed);
        return text;
    };
    s.copy_text = [](const std::string& text) {
        if (text.find('\0') != std::string::npos)
            return false;
        tl_copy_text(text.c_str());
        return true;
    };
    s.copy_secret = [](const std::string& text, double seconds) {
        if (text.find('\0') != std::string::npos)
            return false;
        tl_copy_secret(text.c_str(), seconds);
        return true;
    };
    s.stop_listener = [](const Run::StopListener& l) {
        const auto said = listening::stop(listening::Listener{l.name, l.pid, l.port, false});
        return Notice{said.title, said.detail};
    };
    s.dev_tool = [](dev::Tool tool) {
        auto said = dev::run_on_clipboard(tool);
        return Notice{std::move(said.title), std::move(said.detail)};
    };
    s.uuid = [] { return dev::uuid(); };
    s.place_window = [](windows::Place place) { windows::apply_when_settled(place); };
    s.capture = [](shots::Action action) { shots::capture(action); };
    s.edit_last_capture = [] { shots::edit_last(); };
    s.clear_clips = [] { clips::clear(); };
    s.desktop_icons = [](std::int32_t request) { return tl_desktop_icons(request); };
    s.trusted = [] { return tl_accessibility(0) != 0; };
    s.clean_keyboard = [](std::uint32_t seconds) { return tl_clean_keyboard(static_cast<std::int32_t>(seconds)) != 0; };
    s.now = [] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    s.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    s.spawn = start;
    s.open_default = apps::open_default;
    s.settings_argv = [](const std::string& pane) {
        return commands::settings_argv(
            pane, qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString(), [](const std::string& program) {
                return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
            });
    };
    return s;
}

}  // namespace commands
