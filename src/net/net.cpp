#include "net/net.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QString>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "macos/bridge.h"
#include "native/tl_devices.h"

namespace net {

std::atomic<bool> TESTING{false};

namespace {

std::mutex LAST_MUTEX;
std::optional<std::pair<std::chrono::steady_clock::time_point, Speed>> LAST;

std::string figure(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, x >= 10 ? "%.0f" : "%.1f", x);
    return buffer;
}

}  // namespace

bool speed_asked(std::string_view text) {
    QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    while (t.endsWith('?'))
        t.chop(1);
    const std::string s = t.toLower().toStdString();
    for (std::string_view phrase :
         {"speedtest", "speed test", "wifi speed", "wi-fi speed", "network speed", "test internet", "internet speed",
          "test my internet", "connection speed", "internet speed test", "how fast is my internet"})
        if (s == phrase)
            return true;
    return false;
}

void store(const Speed& speed, std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(LAST_MUTEX);
    LAST = {at, speed};
}

std::optional<std::pair<Speed, std::chrono::steady_clock::duration>> last(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(LAST_MUTEX);
    if (!LAST)
        return std::nullopt;
    const auto age = now < LAST->first ? std::chrono::steady_clock::duration::zero() : now - LAST->first;
    if (std::chrono::duration_cast<std::chrono::seconds>(age).count() >= 1800)
        return std::nullopt;
    return std::pair(LAST->second, age);
}

std::string said(double down, double up) {
    return "↓ " + figure(down) + " Mbps  ↑ " + figure(up) + " Mbps";
}

std::string about(double down, double responsiveness) {
    const char* word = down >= 100 ? "Fast" : down >= 25 ? "Good" : down >= 5 ? "OK for most things" : "Slow";
    const char* phrase = responsiveness >= 800 ? "very responsive"
                         : responsiveness >= 300 ? "responsive"
                         : responsiveness > 0    ? "slow to respond (calls may lag)"
                                                 : nullptr;
    return phrase ? std::string(word) + " · " + phrase : std::string(word);
}

std::vector<std::string> saved_wifi() {
    constexpr const char* kService = "org.freedesktop.NetworkManager";
    constexpr int kWait = 2000;
    QDBusConnection bus = QDBusConnection::systemBus();
    std::vector<std::string> out;
    if (!bus.isConnected())
        return out;
    auto list = QDBusMessage::createMethodCall(kService, "/org/freedesktop/NetworkManager/Settings",
                                               "org.freedesktop.NetworkManager.Settings", "ListConnections");
    const QDBusMessage paths = bus.call(list, QDBus::Block, kWait);
    if (paths.type() != QDBusMessage::ReplyMessage || paths.arguments().isEmpty())
        return out;
    QList<QDBusObjectPath> connections;
    paths.arguments().first().value<QDBusArgument>() >> connections;
    using Settings = QMap<QString, QVariantMap>;
    qDBusRegisterMetaType<Settings>();
    for (const auto& path : connections) {
        auto get = QDBusMessage::createMethodCall(kService, path.path(),
                                                  "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings");
        const QDBusMessage reply = bus.call(get, QDBus::Block, kWait);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        Settings settings;
        reply.arguments().first().value<QDBusArgument>() >> settings;
        const QVariant ssid = settings.value("802-11-wireless").value("ssid");
        QByteArray bytes = ssid.toByteArray();
        if (ssid.canConvert<QDBusArgument>())
            ssid.value<QDBusArgument>() >> bytes;
        if (settings.value("connection").value("type").toString() == "802-11-wireless" && !bytes.isEmpty())
            out.push_back(QString::fromUtf8(bytes).toStdString());
    }
    return out;
}

std::vector<std::string> preferred(const std::optional<std::string>& current, std::vector<std::string> saved) {
    std::vector<std::string> out;
    for (auto& name : saved) {
        if (current && name == *current)
            continue;
        if (out.size() == 5)
            break;
        out.push_back(std::move(name));
    }
    return out;
}

std::pair<std::optional<std::string>, std::vector<std::string>> networks() {
    char* interface = nullptr;
    std::optional<std::string> current = macos::take(tl_wifi_network(&interface));
    macos::take(interface);
    return {current, preferred(current, saved_wifi())};
}

}  // namespace net
