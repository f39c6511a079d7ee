#include "finder/places/sending.h"

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <mutex>
#include <optional>

namespace finder::sending {

namespace {

constexpr int kLimitMs = 10'000;

std::mutex& sender_mutex() {
    static std::mutex m;
    return m;
}

std::optional<Sender>& replaced() {
    static std::optional<Sender> s;
    return s;
}

// Runs the program to its end (killed after the limit); its output, or none
// when it couldn't start or failed.
std::optional<QByteArray> run(const std::vector<std::string>& argv) {
    const QString program = QStandardPaths::findExecutable(QString::fromStdString(argv.front()));
    if (program.isEmpty())
        return std::nullopt;
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i)
        args << QString::fromStdString(argv[i]);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted(kLimitMs))
        return std::nullopt;
    if (!process.waitForFinished(kLimitMs)) {
        process.kill();
        process.waitForFinished(kLimitMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

}  // namespace

std::vector<Device> parse_devices(std::string_view output) {
    std::vector<Device> out;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        std::string_view line = output.substr(start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        std::string_view id = line.substr(0, space);
        const bool plain = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        });
        if (!plain)
            continue;
        std::string name = space == std::string_view::npos ? std::string(id) : std::string(line.substr(space + 1));
        out.push_back(Device{std::string(id), name.empty() ? std::string(id) : name});
    }
    return out;
}

std::vector<std::string> devices_argv() {
    return {"kdeconnect-cli", "--list-available", "--id-name-only"};
}

std::vector<std::string> share_argv(const Device& device, const std::string& path) {
    return {"kdeconnect-cli", "--device", device.id, "--share", path};
}

std::optional<std::vector<std::string>> settings_argv() {
    for (const char* program : {"kdeconnect-settings", "kdeconnect-app"}) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            return std::vector<std::string>{found.toStdString()};
    }
    return std::nullopt;
}

bool installed() {
    {
        std::lock_guard guard(sender_mutex());
        if (replaced())
            return true;
    }
    return !QStandardPaths::findExecutable("kdeconnect-cli").isEmpty();
}

Sender kde_connect() {
    return Sender{
        [] {
            auto out = run(devices_argv());
            return out ? parse_devices(std::string_view(out->constData(), static_cast<size_t>(out->size())))
                       : std::vector<Device>{};
        },
        [](const Device& device, const std::string& path) { return run(share_argv(device, path)).has_value(); }};
}

Sender sender() {
    std::lock_guard guard(sender_mutex());
    return replaced() ? *replaced() : kde_connect();
}

void set_sender(Sender s) {
    std::lock_guard guard(sender_mutex());
    replaced() = std::move(s);
}

bool send(const std::vector<std::string>& paths) {
    Sender s = sender();
    auto devices = s.devices ? s.devices() : std::vector<Device>{};
    if (devices.empty() || !s.share)
        return false;
    bool all = true;
    for (const auto& path : paths)
        all = !path.empty() && path.front() == '/' && s.share(devices.front(), path) && all;
    return all;
}

}  // namespace finder::sending
