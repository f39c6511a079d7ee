#include "native/tl_permissions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>

#include "native/tl_x11.h"
#include "native/x11_connection.h"

namespace {

bool session_service(const QString& name) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(name))
        return true;
    const QStringList activatable = bus.interface()->activatableServiceNames();
    return activatable.contains(name);
}

bool system_service(QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(name) || bus.interface()->activatableServiceNames().value().contains(name);
}

}  // namespace

extern "C" {

// Calendars, reminders and contacts live in Evolution Data Server, which any
// program of the user may use: granted when its registry is on the session
// bus or can be started there.
int32_t tl_calendar_access(void) {
    return session_service("org.gnome.evolution.dataserver.Sources5") ? 1 : TL_NOT_AVAILABLE;
}
int tl_calendar_request(void) {
    return tl_calendar_access() == 1;
}
int32_t tl_reminders_access(void) {
    return tl_calendar_access();
}
int tl_reminders_request(void) {
    return tl_calendar_request();
}
int32_t tl_contacts_access(void) {
    return tl_calendar_access();
}
int tl_contacts_request(void) {
    return tl_calendar_request();
}
// Location comes from GeoClue2 on the system bus. Its manager tells the
// accuracy the user allows: none means location is switched off. Whether this
// program may have it is decided by the desktop's agent when a client starts,
// so with location on it counts as allowed.
int32_t tl_location_access(void) {
    const QString service = "org.freedesktop.GeoClue2";
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!system_service(bus, service))
        return TL_NOT_AVAILABLE;
    QDBusMessage get = QDBusMessage::createMethodCall(service, "/org/freedesktop/GeoClue2/Manager",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get.setArguments({QString("org.freedesktop.GeoClue2.Manager"), QString("AvailableAccuracyLevel")});
    const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return TL_NOT_AVAILABLE;
    bool ok = false;
    const uint level = reply.arguments().front().value<QDBusVariant>().variant().toUInt(&ok);
    if (!ok)
        return TL_NOT_AVAILABLE;
    return level > 0 ? 1 : -1;
}
// GeoClue2's agent asks the user when a client starts; the location module
// starts one when a place is needed, so there is nothing to ask ahead.
void tl_location_request(void) {}
int32_t tl_pasteboard_access(void) {
    return -1;
}

int tl_accessibility(int) {
    return tl_x11_available();
}

int32_t tl_automation(const char* app_id, int) {
    const QString id = QString::fromUtf8(app_id ? app_id : "").toLower();
    auto bus = QDBusConnection::sessionBus();
    if (id.isEmpty() || !bus.isConnected() || !bus.interface())
        return -600;
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
        if (!name.startsWith("org.mpris.MediaPlayer2."))
            continue;
        // "org.mpris.MediaPlayer2.spotify.instance42" plays "com.spotify.Client".
        const QString player = name.section('.', 3, 3).toLower();
        if (!player.isEmpty() && id.split('.').contains(player))
            return 0;
    }
    return -600;
}

int tl_capture_allowed(void) {
    if (tl_x11::session_allows_x11())
        return tl_x11_available();
    return session_service("org.freedesktop.portal.Desktop") ? 1 : 0;
}

int tl_capture_request(void) {
    return tl_capture_allowed();
}

}  // extern "C"
