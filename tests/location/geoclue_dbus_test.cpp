// The location fix from a GeoClue2 stand-in (python3-dbusmock) on a private
// bus: absent, refusing and answering services, and the launcher's own place
// following the fix (else the city of the time zone) through the producer
// ports the application installs.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <csignal>
#include <cstdlib>

#include "dates/zone.h"
#include "location/location.h"
#include "native/tl_permissions.h"
#include "quick_panel/place_lookup.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "support/dbus_mock.h"
#include "support/wait_for.h"

namespace {

using namespace std::chrono_literals;

constexpr double kParisLat = 48.8566, kParisLon = 2.3522;

// Starts the GeoClue2 manager stand-in; `start` is the Python code of the
// client's Start method.
class GeoClue {
public:
    bool start(const std::string& start_code) {
        mock_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "org.freedesktop.GeoClue2",
                                         "/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager"});
        if (!mock_.waitForStarted(30000))
            return false;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!testing_support::wait_for(
                [&] { return bus.interface()->isServiceRegistered("org.freedesktop.GeoClue2").value(); }))
            return false;
        const std::string script = R"(
import dbus, sys
bus = dbus.SystemBus()
manager = bus.get_object('org.freedesktop.GeoClue2', '/org/freedesktop/GeoClue2/Manager')
mock = dbus.Interface(manager, 'org.freedesktop.DBus.Mock')
client = '/org/freedesktop/GeoClue2/Client/1'
mock.AddMethod('', 'GetClient', '', 'o', 'ret = dbus.ObjectPath("%s")' % client)
mock.AddObject(client, 'org.freedesktop.GeoClue2.Client',
    {'DesktopId': '', 'RequestedAccuracyLevel': dbus.UInt32(0), 'Location': dbus.ObjectPath('/'), 'Active': False},
    [('Start', '', '', sys.argv[1]), ('Stop', '', '', '')])
mock.AddObject('/org/freedesktop/GeoClue2/Location/1', 'org.freedesktop.GeoClue2.Location',
    {'Latitude': 48.8566, 'Longitude': 2.3522, 'Accuracy': 5000.0, 'Altitude': 0.0}, [])
)";
        QProcess setup;
        setup.start("/usr/bin/python3", {"-c", QString::fromStdString(script), QString::fromStdString(start_code)});
        if (!setup.waitForFinished(60000) || setup.exitCode() != 0) {
            ADD_FAILURE() << setup.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }
    // The accuracy the user allows on the manager (0: location switched off).
    bool allow(unsigned level) {
        const std::string script = R"(
import dbus, sys
bus = dbus.SystemBus()
manager = bus.get_object('org.freedesktop.GeoClue2', '/org/freedesktop/GeoClue2/Manager')
mock = dbus.Interface(manager, 'org.freedesktop.DBus.Mock')
mock.AddProperty('org.freedesktop.GeoClue2.Manager', 'AvailableAccuracyLevel', dbus.UInt32(int(sys.argv[1])))
)";
        QProcess setup;
        setup.start("/usr/bin/python3", {"-c", QString::fromStdString(script), QString::number(level)});
        return setup.waitForFinished(60000) && setup.exitCode() == 0;
    }
    ~GeoClue() {
        mock_.terminate();
        mock_.waitForFinished(10000);
    }

private:
    QProcess mock_;
};

// A Start that answers only clients that said who they are, like GeoClue2.
constexpr const char* kAnswering =
    "if not self.Get('org.freedesktop.GeoClue2.Client', 'DesktopId'):\n"
    "    raise dbus.exceptions.DBusException('no desktop id', name='org.freedesktop.DBus.Error.AccessDenied')\n"
    "self.Set('org.freedesktop.GeoClue2.Client', 'Location', dbus.ObjectPath('/org/freedesktop/GeoClue2/Location/1'))";
constexpr const char* kRefusing =
    "raise dbus.exceptions.DBusException('denied by the agent', name='org.freedesktop.DBus.Error.AccessDenied')";
constexpr const char* kSilent = "pass";

class Location : public ::testing::Test {
protected:
    void SetUp() override {
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!session)
            GTEST_SKIP() << "needs a private bus (dbus-run-session)";
        if (!testing_support::has_dbusmock())
            GTEST_SKIP() << "needs python3-dbusmock";
        // The private session bus plays the system bus.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);
        location::forget();
    }
    void TearDown() override { location::forget(); }
};

TEST_F(Location, AbsentRefusingSilentAndAnsweringServices) {
    EXPECT_EQ(location::ask_geoclue(3s), std::nullopt) << "no GeoClue2 on the bus";

    const struct {
        const char* name;
        const char* start;
        bool found;
    } cases[] = {{"refusing", kRefusing, false}, {"never locating", kSilent, false}, {"answering", kAnswering, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeoClue service;
        ASSERT_TRUE(service.start(c.start));
        const auto fix = location::ask_geoclue(2s);
        ASSERT_EQ(fix.has_value(), c.found);
        if (fix) {
            EXPECT_DOUBLE_EQ(fix->lat, kParisLat);
            EXPECT_DOUBLE_EQ(fix->lon, kParisLon);
            EXPECT_DOUBLE_EQ(fix->accuracy, 5000.0);
        }
    }
}

// The location permission follows GeoClue2: absent, switched off, allowed.
TEST_F(Location, PermissionFollowsGeoClue) {
    EXPECT_EQ(tl_location_access(), TL_NOT_AVAILABLE);
    const struct {
        unsigned level;
        int32_t state;
    } cases[] = {{0, -1}, {8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        GeoClue service;
        ASSERT_TRUE(service.start(kAnswering));
        ASSERT_TRUE(service.allow(c.level));
        EXPECT_EQ(tl_location_access(), c.state);
    }
}

// The heading and coordinates of the weather card the application's producer
// makes for "weather" (the card waits for its forecast; nothing is fetched).
std::pair<std::string, float> weather_card_place() {
    quick_panel::Ports ports;
    quick_panel::set_producer_ports(ports);
    const auto out = ports.produce("weather", quick_panel::Mode::Normal, nullptr, quick_panel::Extra{}, ui::StopFlag());
    for (const auto& item : out.items)
        if (const auto* card = item.as<quick_panel::Item::Card>(); card && card->card.kind == "Weather") {
            const auto* w = card->card.pending ? std::get_if<quick_panel::Pending::Weather>(&card->card.pending->value)
                                               : nullptr;
            return {card->card.heading, w ? w->lat : -1000.0f};
        }
    return {"", -1000.0f};
}

TEST_F(Location, TheLaunchersOwnPlaceFollowsTheFixElseTheZone) {
    // Without GeoClue2 the city of the time zone stands for the own place.
    EXPECT_EQ(location::current(), std::nullopt) << "the first call only starts asking";
    location::forget();  // waits for that ask to fail
    EXPECT_EQ(location::current(), std::nullopt);
    const auto zone_city = quick_panel::own_place(dates::local_zone());
    EXPECT_EQ(weather_card_place().first, zone_city ? zone_city->label : std::string());
    location::forget();

    GeoClue service;
    ASSERT_TRUE(service.start(kAnswering));
    location::current();  // starts the ask in the background
    ASSERT_TRUE(testing_support::wait_for([] { return location::current().has_value(); }));
    const auto [heading, lat] = weather_card_place();
    EXPECT_EQ(heading, "Paris") << "named after the nearest city";
    EXPECT_FLOAT_EQ(lat, static_cast<float>(kParisLat));
}

}  // namespace
