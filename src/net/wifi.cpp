// Known Wi-Fi passwords, the join text of a network and a saved network's
// password from NetworkManager.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <algorithm>
#include <map>
#include <mutex>

#include "net/net.h"

namespace net {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr int kWaitMs = 2000;
using Settings = QMap<QString, QVariantMap>;

std::mutex KNOWN_MUTEX;
std::map<std::string, std::string>& known_map() {
    static std::map<std::string, std::string> m;
    return m;
}

void escape_into(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\\' || c == ';' || c == ',' || c == ':' || c == '"')
            out += '\\';
        out += c;
    }
}

Settings settings_of(const QDBusMessage& reply) {
    Settings settings;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        reply.arguments().first().value<QDBusArgument>() >> settings;
    return settings;
}

QByteArray ssid_of(const Settings& settings) {
    const QVariant ssid = settings.value("802-11-wireless").value("ssid");
    QByteArray bytes = ssid.toByteArray();
    if (ssid.canConvert<QDBusArgument>())
        ssid.value<QDBusArgument>() >> bytes;
    return bytes;
}

QDBusMessage call(QDBusConnection& bus, const QString& path, const char* iface, const char* method,
                  const QVariantList& args = {}) {
    auto m = QDBusMessage::createMethodCall(kService, path, iface, method);
    m.setArguments(args);
    return bus.call(m, QDBus::Block, kWaitMs);
}

QList<QDBusObjectPath> paths_of(const QDBusMessage& reply) {
    QList<QDBusObjectPath> out;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        reply.arguments().first().value<QDBusArgument>() >> out;
    return out;
}

QVariant property(QDBusConnection& bus, const QString& path, const char* iface, const char* name) {
    const QDBusMessage reply =
        call(bus, path, "org.freedesktop.DBus.Properties", "Get", {QString(iface), QString(name)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The saved Wi-Fi connection of a network name; empty when there is none.
QString saved_connection(QDBusConnection& bus, const QByteArray& ssid) {
    for (const auto& path : paths_of(call(bus, "/org/freedesktop/NetworkManager/Settings",
                                          "org.freedesktop.NetworkManager.Settings", "ListConnections"))) {
        const Settings settings =
            settings_of(call(bus, path.path(), "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings"));
        if (settings.value("connection").value("type").toString() == "802-11-wireless" && ssid_of(settings) == ssid)
            return path.path();
    }
    return {};
}

struct InRange {
    QString device;
    QString access_point;
    Visible visible;
};

// Every access point of every Wi-Fi device.
std::vector<InRange> in_range(QDBusConnection& bus) {
    std::vector<InRange> out;
    constexpr std::uint32_t kWifiDevice = 2;
    for (const auto& device :
         paths_of(call(bus, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "GetDevices"))) {
        if (property(bus, device.path(), "org.freedesktop.NetworkManager.Device", "DeviceType").toUInt() != kWifiDevice)
            continue;
        for (const auto& ap : paths_of(
                 call(bus, device.path(), "org.freedesktop.NetworkManager.Device.Wireless", "GetAllAccessPoints"))) {
            const char* iface = "org.freedesktop.NetworkManager.AccessPoint";
            const QVariant ssid = property(bus, ap.path(), iface, "Ssid");
            QByteArray name = ssid.toByteArray();
            if (ssid.canConvert<QDBusArgument>())
                ssid.value<QDBusArgument>() >> name;
            if (name.isEmpty())
                continue;  // a hidden network
            Visible v;
            v.name = name.toStdString();
            v.strength = static_cast<int>(property(bus, ap.path(), iface, "Strength").toUInt());
            v.secured = property(bus, ap.path(), iface, "Flags").toUInt() != 0 ||
                        property(bus, ap.path(), iface, "WpaFlags").toUInt() != 0 ||
                        property(bus, ap.path(), iface, "RsnFlags").toUInt() != 0;
            out.push_back({device.path(), ap.path(), std::move(v)});
        }
    }
    return out;
}

}  // namespace

std::vector<Visible> visible_networks() {
    std::vector<Visible> out;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return out;
    qDBusRegisterMetaType<Settings>();
    for (auto& r : in_range(bus)) {
        auto same = std::find_if(out.begin(), out.end(), [&](const Visible& v) { return v.name == r.visible.name; });
        if (same == out.end()) {
            r.visible.saved = !saved_connection(bus, QByteArray::fromStdString(r.visible.name)).isEmpty();
            out.push_back(std::move(r.visible));
        } else if (r.visible.strength > same->strength) {
            same->strength = r.visible.strength;
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Visible& a, const Visible& b) { return a.strength > b.strength; });
    return out;
}

std::optional<std::string> join(const std::string& network, const std::optional<std::string>& password) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::string("NetworkManager isn't running.");
    qDBusRegisterMetaType<Settings>();
    const QByteArray ssid = QByteArray::fromStdString(network);
    const QString quoted = QString::fromUtf8("“") + QString::fromStdString(network) + QString::fromUtf8("”");
    auto failed = [](const QDBusMessage& reply) -> std::optional<std::string> {
        if (reply.type() == QDBusMessage::ReplyMessage)
            return std::nullopt;
        // NetworkManager's error texts name settings, never their values.
        return "NetworkManager didn't join it: " + reply.errorMessage().toStdString();
    };
    const QDBusObjectPath none("/");
    if (const QString saved = saved_connection(bus, ssid); !saved.isEmpty() && !password)
        return failed(
            call(bus, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "ActivateConnection",
                 {QVariant::fromValue(QDBusObjectPath(saved)), QVariant::fromValue(none), QVariant::fromValue(none)}));
    for (const auto& r : in_range(bus)) {
        if (r.visible.name != network)
            continue;
        if (r.visible.secured && !password)
            return (quoted + " needs its password.").toStdString();
        Settings settings;
        settings["connection"] = QVariantMap{{"id", QString::fromStdString(network)}, {"type", "802-11-wireless"}};
        settings["802-11-wireless"] = QVariantMap{{"ssid", ssid}};
        if (r.visible.secured)
            settings["802-11-wireless-security"] =
                QVariantMap{{"key-mgmt", "wpa-psk"}, {"psk", QString::fromStdString(*password)}};
        return failed(call(bus, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                           "AddAndActivateConnection",
                           {QVariant::fromValue(settings), QVariant::fromValue(QDBusObjectPath(r.device)),
                            QVariant::fromValue(QDBusObjectPath(r.access_point))}));
    }
    if (paths_of(call(bus, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "GetDevices"))
            .isEmpty())
        return std::string("NetworkManager isn't running.");
    return (quoted + " isn't in range.").toStdString();
}

std::optional<std::string> known(const std::string& network) {
    std::lock_guard lock(KNOWN_MUTEX);
    const auto it = known_map().find(network);
    if (it == known_map().end())
        return std::nullopt;
    return it->second;
}

void remember(const std::string& network, const std::string& password) {
    std::lock_guard lock(KNOWN_MUTEX);
    known_map()[network] = password;
}

std::string join_text(std::string_view network, std::string_view password) {
    std::string out = password.empty() ? "WIFI:T:nopass;S:" : "WIFI:T:WPA;S:";
    escape_into(out, network);
    if (!password.empty()) {
        out += ";P:";
        escape_into(out, password);
    }
    out += ";;";
    return out;
}

Secret saved_password(const std::string& network) {
    const QString quoted = QString::fromUtf8("“") + QString::fromStdString(network) + QString::fromUtf8("”");
    const Secret none{std::nullopt, ("This computer doesn't keep a password for " + quoted + ".").toStdString()};
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return {std::nullopt, "NetworkManager isn't running."};
    qDBusRegisterMetaType<Settings>();
    auto list = QDBusMessage::createMethodCall(kService, "/org/freedesktop/NetworkManager/Settings",
                                               "org.freedesktop.NetworkManager.Settings", "ListConnections");
    const QDBusMessage paths = bus.call(list, QDBus::Block, kWaitMs);
    if (paths.type() != QDBusMessage::ReplyMessage || paths.arguments().isEmpty())
        return {std::nullopt, "NetworkManager isn't running."};
    QList<QDBusObjectPath> connections;
    paths.arguments().first().value<QDBusArgument>() >> connections;
    const QByteArray wanted = QByteArray::fromStdString(network);
    for (const auto& path : connections) {
        const Settings settings = settings_of(
            bus.call(QDBusMessage::createMethodCall(
                         kService, path.path(), "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings"),
                     QDBus::Block, kWaitMs));
        if (settings.value("connection").value("type").toString() != "802-11-wireless" || ssid_of(settings) != wanted)
            continue;
        if (!settings.contains("802-11-wireless-security"))
            return {std::string(), {}};  // an open network
        auto get = QDBusMessage::createMethodCall(kService, path.path(),
                                                  "org.freedesktop.NetworkManager.Settings.Connection", "GetSecrets");
        get << QString("802-11-wireless-security");
        const QDBusMessage reply = bus.call(get, QDBus::Block, kWaitMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            const QString name = reply.errorName();
            if (name.contains("PermissionDenied") || name.contains("NotAuthorized") || name.contains("AccessDenied"))
                return {std::nullopt, "It wasn't allowed: the system asks for your password to show it."};
            return none;
        }
        const QVariantMap security = settings_of(reply).value("802-11-wireless-security");
        for (const char* key : {"psk", "wep-key0", "leap-password"}) {
            const QString secret = security.value(key).toString();
            if (!secret.isEmpty())
                return {secret.toStdString(), {}};
        }
        return none;
    }
    return none;
}

}  // namespace net
