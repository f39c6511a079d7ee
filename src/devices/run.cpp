#include "devices/run.h"

#include <QProcess>
#include <QStandardPaths>
#include <thread>

#include "devices/devices.h"
#include "music/music.h"
#include "native/tl_audio.h"
#include "native/tl_devices.h"

namespace devices {
namespace {

bool contains(const std::string& text, std::string_view word) {
    return text.find(word) != std::string::npos;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r' || s.back() == '\t'))
        s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t'))
        ++start;
    return s.substr(start);
}

bool spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty())
        return false;
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i)
        args << QString::fromStdString(argv[i]);
    return QProcess::startDetached(QString::fromStdString(argv[0]), args);
}

}  // namespace

bool handles(const commands::Run& run) {
    return run.as<commands::Run::SetSound>() || run.as<commands::Run::MediaKey>() || run.as<commands::Run::Music>() ||
           run.as<commands::Run::ConnectDevice>() || run.as<commands::Run::SetSoundOutput>() ||
           run.as<commands::Run::ToggleDoNotDisturb>() || run.as<commands::Run::OpenSettingsPane>();
}

Bluetooth Bluetooth::system() {
    Bluetooth b;
    b.powered = [] { return tl_bluetooth(-1); };
    b.ask = [](const std::string& address, bool connect) { tl_bluetooth_connect(address.c_str(), connect ? 1 : 0); };
    b.connected = [](const std::string& address) { return tl_bluetooth_connected(address.c_str()) == 1; };
    b.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return b;
}

Note connect_device(const commands::Run::ConnectDevice& what, const Bluetooth& bt) {
    if (bt.powered() != 1)
        return {"Bluetooth Is Off", "Turn it on first: “turn bluetooth on”."};
    bt.ask(what.address, what.connect);
    const auto limit = what.connect ? bt.connect_limit : bt.disconnect_limit;
    bool done = false;
    for (std::chrono::milliseconds waited{0}; waited < limit; waited += bt.poll) {
        bt.sleep(bt.poll);
        if (bt.connected(what.address) == what.connect) {
            done = true;
            break;
        }
    }
    if (done)
        return {(what.connect ? "Connected to " : "Disconnected ") + what.name, {}};
    if (what.connect)
        return {"Couldn't Connect to " + what.name, "Is it on, nearby, and not playing for another device?"};
    return {"Couldn't Disconnect " + what.name, {}};
}

Desktop Desktop::system() {
    Desktop d;
    const QByteArray current = qgetenv("XDG_CURRENT_DESKTOP");
    d.current = current.toStdString();
    d.run = [](const std::vector<std::string>& argv) -> std::optional<std::pair<int, std::string>> {
        if (argv.empty())
            return std::nullopt;
        QProcess p;
        QStringList args;
        for (std::size_t i = 1; i < argv.size(); ++i)
            args << QString::fromStdString(argv[i]);
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QString::fromStdString(argv[0]), args);
        if (!p.waitForStarted(5000))
            return std::nullopt;
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
            return std::nullopt;
        }
        if (p.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return std::pair(p.exitCode(), p.readAllStandardOutput().toStdString());
    };
    return d;
}

Note toggle_do_not_disturb(const Desktop& desktop) {
    const std::string current = lower(desktop.current);
    const Note unavailable{"Do Not Disturb", "This desktop has no Do Not Disturb setting Tolvane can switch."};
    const Note failed{"Couldn't Change Do Not Disturb", "The desktop's notification setting didn't change."};
    if (contains(current, "gnome") || contains(current, "unity") || contains(current, "ubuntu")) {
        const std::vector<std::string> get = {"gsettings", "get", "org.gnome.desktop.notifications", "show-banners"};
        const auto state = desktop.run(get);
        if (!state || state->first != 0)
            return unavailable;
        const std::string value = trimmed(state->second);
        if (value != "true" && value != "false")
            return unavailable;
        const bool quiet = value == "true";  // banners on now: turn them off
        const auto set = desktop.run(
            {"gsettings", "set", "org.gnome.desktop.notifications", "show-banners", quiet ? "false" : "true"});
        const auto after = desktop.run(get);
        if (!set || set->first != 0 || !after || trimmed(after->second) != (quiet ? "false" : "true"))
            return failed;
        return {quiet ? "Do Not Disturb On" : "Do Not Disturb Off", {}};
    }
    if (contains(current, "xfce")) {
        const std::vector<std::string> get = {"xfconf-query", "-c", "xfce4-notifyd", "-p", "/do-not-disturb"};
        const auto state = desktop.run(get);
        if (!state)
            return unavailable;
        // A missing property reads as off.
        const bool on = state->first == 0 && trimmed(state->second) == "true";
        const auto set = desktop.run({"xfconf-query", "-c", "xfce4-notifyd", "-p", "/do-not-disturb", "-n", "-t",
                                      "bool", "-s", on ? "false" : "true"});
        const auto after = desktop.run(get);
        if (!set || set->first != 0 || !after || trimmed(after->second) != (on ? "false" : "true"))
            return failed;
        return {on ? "Do Not Disturb Off" : "Do Not Disturb On", {}};
    }
    return unavailable;
}

std::optional<std::vector<std::string>> settings_command(const std::string& pane, const std::string& desktop,
                                                         const std::function<bool(const std::string&)>& installed) {
    const std::string current = lower(desktop);
    struct Choice {
        std::string_view desktop;  // part of XDG_CURRENT_DESKTOP; empty: any
        std::string_view pane;
        std::vector<std::string> argv;
    };
    const std::vector<Choice> choices = {
        {"gnome", "power", {"gnome-control-center", "power"}},
        {"gnome", "bluetooth", {"gnome-control-center", "bluetooth"}},
        {"gnome", "display", {"gnome-control-center", "display"}},
        {"gnome", "sound", {"gnome-control-center", "sound"}},
        {"kde", "power", {"systemsettings", "kcm_powerdevilprofilesconfig"}},
        {"kde", "bluetooth", {"systemsettings", "kcm_bluetooth"}},
        {"kde", "display", {"systemsettings", "kcm_kscreen"}},
        {"kde", "sound", {"systemsettings", "kcm_pulseaudio"}},
        {"", "power", {"xfce4-power-manager-settings"}},
        {"", "bluetooth", {"blueman-manager"}},
        {"", "display", {"xfce4-display-settings"}},
        {"", "sound", {"pavucontrol"}},
        {"gnome", "wifi", {"gnome-control-center", "wifi"}},
        {"kde", "wifi", {"systemsettings", "kcm_networkmanagement"}},
        {"", "wifi", {"nm-connection-editor"}},
    };
    for (const auto& c : choices)
        if (c.pane == pane && (c.desktop.empty() || contains(current, c.desktop)) && installed(c.argv.front()))
            return c.argv;
    return std::nullopt;
}

std::optional<Note> run(const commands::Run& run) {
    if (const auto* sound = run.as<commands::Run::SetSound>()) {
        const auto notice = media::apply(sound->change, media::Levels::system());
        return Note{notice.title, notice.detail};
    }
    if (const auto* key = run.as<commands::Run::MediaKey>()) {
        // A key that reached a player says nothing; one that found none says so.
        if (media::press(key->key))
            return std::nullopt;
        return Note{"No Media Player", "Nothing open here plays music or video Tolvane can control."};
    }
    if (const auto* m = run.as<commands::Run::Music>()) {
        if (auto notice = music::run(m->player, m->what))
            return Note{notice->title, notice->detail};
        return std::nullopt;
    }
    if (const auto* connect = run.as<commands::Run::ConnectDevice>())
        return connect_device(*connect, Bluetooth::system());
    if (const auto* output = run.as<commands::Run::SetSoundOutput>()) {
        if (tl_set_audio_output(output->id) == 1)
            return Note{"Sound on " + output->name, {}};
        return Note{"Couldn't Switch the Sound", output->name + " didn't take it."};
    }
    if (run.as<commands::Run::ToggleDoNotDisturb>())
        return toggle_do_not_disturb(Desktop::system());
    if (const auto* pane = run.as<commands::Run::OpenSettingsPane>()) {
        const auto argv =
            settings_command(pane->pane, qgetenv("XDG_CURRENT_DESKTOP").toStdString(), [](const std::string& program) {
                return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
            });
        if (argv && spawn_detached(*argv))
            return std::nullopt;
        return Note{"No Settings App", "Tolvane doesn't know how to open this desktop's settings."};
    }
    return std::nullopt;
}

}  // namespace devices
