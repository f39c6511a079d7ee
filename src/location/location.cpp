#include "location/location.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace location {

namespace {

const QString kService = "org.freedesktop.GeoClue2";
const QString kClient = "org.freedesktop.GeoClue2.Client";
const QString kLocation = "org.freedesktop.GeoClue2.Location";
const QString kProperties = "org.freedesktop.DBus.Properties";
constexpr unsigned kCityLevel = 4;  // GClueAccuracyLevel: city

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 1));
}

QDBusMessage call(QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                  const QList<QVariant>& args, Clock::time_point deadline) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, remaining_ms(deadline));
}

std::optional<QVariant> property(QDBusConnection& bus, const QString& path, const QString& interface,
                                 const QString& name, Clock::time_point deadline) {
    const QDBusMessage reply = call(bus, path, kProperties, "Get", {interface, name}, deadline);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().front().value<QDBusVariant>().variant();
}

bool set_property(QDBusConnection& bus, const QString& path, const QString& name, const QVariant& value,
                  Clock::time_point deadline) {
    const QDBusMessage reply =
        call(bus, path, kProperties, "Set", {kClient, name, QVariant::fromValue(QDBusVariant(value))}, deadline);
    return reply.type() == QDBusMessage::ReplyMessage;
}

struct Cache {
    std::mutex mutex;
    std::condition_variable idle;
    std::optional<Fix> fix;
    std::optional<Clock::time_point> asked;  // when the newest ask ended
    bool asking = false;
};

Cache& cache() {
    static Cache* c = new Cache;  // outlives detached askers at exit
    return *c;
}

constexpr auto kFresh = std::chrono::minutes(10);
constexpr auto kLimit = std::chrono::seconds(5);

}  // namespace

std::optional<Fix> ask_geoclue(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage made =
        call(bus, "/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager", "GetClient", {}, deadline);
    if (made.type() != QDBusMessage::ReplyMessage || made.arguments().isEmpty())
        return std::nullopt;
    const QString client = made.arguments().front().value<QDBusObjectPath>().path();
    if (client.isEmpty())
        return std::nullopt;
    if (!set_property(bus, client, "DesktopId", QString("tolvane"), deadline) ||
        !set_property(bus, client, "RequestedAccuracyLevel", QVariant::fromValue(kCityLevel), deadline))
        return std::nullopt;
    const QDBusMessage started = call(bus, client, kClient, "Start", {}, deadline);
    if (started.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;  // refused (no permission) or failed

    std::optional<Fix> fix;
    // The client names its location once it has one ("/" until then).
    while (Clock::now() < deadline) {
        const auto where = property(bus, client, kClient, "Location", deadline);
        if (!where)
            break;
        const QString path = where->value<QDBusObjectPath>().path();
        if (!path.isEmpty() && path != "/") {
            const auto lat = property(bus, path, kLocation, "Latitude", deadline);
            const auto lon = property(bus, path, kLocation, "Longitude", deadline);
            const auto accuracy = property(bus, path, kLocation, "Accuracy", deadline);
            bool lat_ok = false, lon_ok = false;
            Fix f;
            if (lat && lon) {
                f.lat = lat->toDouble(&lat_ok);
                f.lon = lon->toDouble(&lon_ok);
            }
            if (accuracy)
                f.accuracy = accuracy->toDouble();
            if (lat_ok && lon_ok && f.lat >= -90 && f.lat <= 90 && f.lon >= -180 && f.lon <= 180)
                fix = f;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    call(bus, client, kClient, "Stop", {}, Clock::now() + std::chrono::seconds(1));
    return fix;
}

std::optional<Fix> current() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    const bool stale = !c.asked || Clock::now() - *c.asked > kFresh;
    if (stale && !c.asking) {
        c.asking = true;
        std::thread([] {
            auto fix = ask_geoclue(kLimit);
            Cache& c = cache();
            std::lock_guard lock(c.mutex);
            c.fix = fix;  // a refusal now drops the old fix too
            c.asked = Clock::now();
            c.asking = false;
            c.idle.notify_all();
        }).detach();
    }
    return c.fix;
}

void forget() {
    Cache& c = cache();
    std::unique_lock lock(c.mutex);
    c.idle.wait(lock, [&] { return !c.asking; });
    c.fix.reset();
    c.asked.reset();
}

}  // namespace location
