// Known Wi-Fi passwords, the join text of a network and a saved network's
// password from NetworkManager.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QString>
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

}  // namespace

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
    const Secret none{std::nullopt,
                      ("This computer doesn't keep a password for " + quoted + ".").toStdString()};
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
        const Settings settings = settings_of(bus.call(
            QDBusMessage::createMethodCall(kService, path.path(), "org.freedesktop.NetworkManager.Settings.Connection",
                                           "GetSettings"),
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
