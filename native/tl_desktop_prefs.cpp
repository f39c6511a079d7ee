// Night light and desktop icons: switches that belong to the desktop. GNOME
// keeps night light in its settings (read by its colour daemon), Xfce keeps
// desktop icons in xfconf; elsewhere both are unavailable (-1).

#include <gio/gio.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "native/tl_devices.h"

namespace {

bool on_session_bus(const QString& name, bool activatable) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(name) ||
           (activatable && bus.interface()->activatableServiceNames().value().contains(name));
}

constexpr const char* kColorSchema = "org.gnome.settings-daemon.plugins.color";
constexpr const char* kNightLight = "night-light-enabled";
constexpr const char* kPrivacySchema = "org.gnome.desktop.privacy";
constexpr const char* kRecentFiles = "remember-recent-files";

const QString kXfconf = QStringLiteral("org.xfce.Xfconf");
constexpr int kXfconfTimeoutMs = 2000;

QDBusMessage xfconf_call(const QString& method, const QVariantList& args) {
    auto message = QDBusMessage::createMethodCall(kXfconf, "/org/xfce/Xfconf", kXfconf, method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kXfconfTimeoutMs);
}

}  // namespace

extern "C" {

int32_t tl_desktop_keeps_recent_files(void) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kPrivacySchema, TRUE) : nullptr;
    if (!schema)
        return 1;
    bool keeps = true;
    if (g_settings_schema_has_key(schema, kRecentFiles)) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        keeps = g_settings_get_boolean(settings, kRecentFiles);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return keeps ? 1 : 0;
}

int32_t tl_night_shift(int32_t request) {
    // The setting alone changes nothing unless the colour daemon runs.
    if (!on_session_bus("org.gnome.SettingsDaemon.Color", false))
        return -1;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kColorSchema, TRUE) : nullptr;
    if (!schema)
        return -1;
    if (!g_settings_schema_has_key(schema, kNightLight)) {
        g_settings_schema_unref(schema);
        return -1;
    }
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    if (request >= 0) {
        g_settings_set_boolean(settings, kNightLight, request == 1);
        g_settings_sync();
    }
    const int32_t on = g_settings_get_boolean(settings, kNightLight) ? 1 : 0;
    g_object_unref(settings);
    return on;
}

int32_t tl_desktop_icons(int32_t request) {
    // The settings store can be there (and start) under any desktop; only
    // Xfce's desktop draws icons by it.
    const bool xfce =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("xfce"), Qt::CaseInsensitive) ||
        on_session_bus(QStringLiteral("org.xfce.xfdesktop"), false);
    if (!xfce || !on_session_bus(kXfconf, true))
        return -1;
    const QString channel = QStringLiteral("xfce4-desktop");
    const QString property = QStringLiteral("/desktop-icons/style");
    if (request >= 0) {
        // 0 draws no icons; 2 draws files and launchers.
        const QDBusMessage set = xfconf_call(
            "SetProperty", {channel, property, QVariant::fromValue(QDBusVariant(static_cast<int>(request != 0 ? 2 : 0)))});
        if (set.type() != QDBusMessage::ReplyMessage)
            return -1;
    }
    const QDBusMessage got = xfconf_call("GetProperty", {channel, property});
    if (got.type() == QDBusMessage::ErrorMessage)
        // Never set: the desktop draws its icons.
        return got.errorName().endsWith("PropertyNotFound") ? 1 : -1;
    if (got.type() != QDBusMessage::ReplyMessage || got.arguments().isEmpty())
        return -1;
    const QVariant value = got.arguments().first().value<QDBusVariant>().variant();
    bool number = false;
    const int style = value.toInt(&number);
    return !number || style != 0 ? 1 : 0;
}

}  // extern "C"
