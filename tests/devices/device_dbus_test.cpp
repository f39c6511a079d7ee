// Device services against stand-ins on private buses: python3-dbusmock's
// UPower, NetworkManager, BlueZ and logind on a private system bus, a screen
// saver and two media players on the session bus (dbus-run-session), and a
// private PulseAudio server with null outputs. Each service is first missing
// (the functions answer "unavailable"), then appears, changes and goes away,
// and the answers follow its signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/lookup.h"
#include "commands/run.h"
#include "devices/run.h"
#include "native/portal_color.h"
#include "native/tl_audio.h"
#include "native/tl_devices.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel/results.h"
#include "support/bus_config.h"
#include "support/dbus_mock.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using testing_support::die_with_parent;
using testing_support::has_dbusmock;
using testing_support::mock_calls;
using testing_support::on_bus;
using testing_support::stop;
using testing_support::wait_for;

std::string take(char* s) {
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

QDBusConnection system_bus() {
    return QDBusConnection::systemBus();
}

// Calls a method and fails the test on an error answer.
QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& iface,
                  const QString& method, const QVariantList& args = {}) {
    auto message = QDBusMessage::createMethodCall(service, path, iface, method);
    message.setArguments(args);
    const QDBusMessage reply = bus.call(message, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
}

void set_prop(const QDBusConnection& bus, const QString& service, const QString& path, const QString& iface,
              const QString& name, const QVariant& value) {
    call(bus, service, path, "org.freedesktop.DBus.Properties", "Set",
         {iface, name, QVariant::fromValue(QDBusVariant(value))});
}

// The object at `path` answers a property Set, and signals the change, only
// after a busy moment.
void slow_setter(const QDBusConnection& bus, const QString& service, const QString& path) {
    call(bus, service, path, "org.freedesktop.DBus.Mock", "AddMethod",
         {QString("org.freedesktop.DBus.Properties"), QString("Set"), QString("ssv"), QString(""),
          QString("import time\ntime.sleep(0.4)\nDBusMockObject.Set(self, *args)")});
}

int count_calls(const std::vector<std::pair<std::string, std::string>>& calls, const std::string& method) {
    int n = 0;
    for (const auto& c : calls)
        n += c.first == method;
    return n;
}

// The private system bus, and the desktop's colour settings.
class PrivateSystemBus : public testing_support::PrivateSystemBus {
public:
    void SetUp() override {
        testing_support::PrivateSystemBus::SetUp();
        if (!ready)
            return;
        // The desktop's colour settings, from a schema of our own in memory;
        // set before anything reads settings.
        const std::string schemas = std::string(std::getenv("HOME")) + "/schemas";
        std::filesystem::create_directories(schemas);
        std::FILE* f = std::fopen((schemas + "/color.gschema.xml").c_str(), "w");
        if (f) {
            std::fputs("<schemalist><schema id=\"org.gnome.settings-daemon.plugins.color\" "
                       "path=\"/org/gnome/settings-daemon/plugins/color/\"><key name=\"night-light-enabled\" "
                       "type=\"b\"><default>false</default></key></schema></schemalist>",
                       f);
            std::fclose(f);
        }
        QProcess compile;
        compile.start("glib-compile-schemas", {QString::fromStdString(schemas)});
        compile.waitForFinished(30000);
        ::setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
    }
};

class DeviceServices : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateSystemBus::ready)
            GTEST_SKIP() << "needs dbus-daemon";
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
        static const bool mock = has_dbusmock();
        if (!mock)
            GTEST_SKIP() << "needs python3-dbusmock";
    }

    // Starts a dbusmock template on the private system bus and waits for its name.
    QProcess& start_template(const QString& name, const QString& bus_name) {
        return mocks_.start({"--system", "--template", name}, system_bus(), bus_name);
    }

    // A plain dbusmock object on the session bus.
    QProcess& start_session_mock(const QString& name, const QString& path, const QString& iface) {
        return mocks_.start({name, path, iface}, QDBusConnection::sessionBus(), name);
    }

    testing_support::Mocks mocks_;
};

const QString kUpower = "org.freedesktop.UPower";
const QString kNm = "org.freedesktop.NetworkManager";
const QString kBluez = "org.bluez";
const QString kLogin = "org.freedesktop.login1";
const QString kMock = "org.freedesktop.DBus.Mock";

struct BatteryFacts {
    int ok = 0;
    int32_t percent = -99;
    uint8_t charging = 9, on_mains = 9;
    int32_t minutes = -99;
    bool operator==(const BatteryFacts& o) const {
        return ok == o.ok && percent == o.percent && charging == o.charging && on_mains == o.on_mains &&
               minutes == o.minutes;
    }
};
BatteryFacts battery() {
    BatteryFacts f;
    f.ok = tl_battery(&f.percent, &f.charging, &f.on_mains, &f.minutes);
    return f;
}

// No UPower: no battery, out-parameters untouched. UPower with a
// discharging, then charging battery: the facts follow each change, a zero
// estimate reads -1, and mains power follows OnBattery. UPower gone: none again.
// Night light needs GNOME's colour daemon; desktop icons need Xfce's
// settings store and Xfce's desktop. Without them both are unavailable; with
// them they switch. Chosen in the launcher under another desktop, whose
// icons no Xfce setting hides, Toggle Desktop Icons says there are none to
// switch and sets nothing; under Xfce it hides them.
TEST_F(DeviceServices, NightLightAndDesktopIconsFollowTheDesktop) {
    EXPECT_EQ(tl_night_shift(-1), -1);
    EXPECT_EQ(tl_night_shift(1), -1);
    EXPECT_EQ(tl_desktop_icons(-1), -1);

    start_session_mock("org.gnome.SettingsDaemon.Color", "/org/gnome/SettingsDaemon/Color",
                       "org.gnome.SettingsDaemon.Color");
    EXPECT_EQ(tl_night_shift(-1), 0);
    EXPECT_EQ(tl_night_shift(1), 1);
    EXPECT_EQ(tl_night_shift(-1), 1);
    EXPECT_EQ(tl_night_shift(5), 0) << "only exactly 1 is on";

    testing_support::EnvGuard desktop("XDG_CURRENT_DESKTOP", "XFCE");
    auto bus = QDBusConnection::sessionBus();
    const QString xfconf = "org.xfce.Xfconf";
    start_session_mock(xfconf, "/org/xfce/Xfconf", xfconf);
    call(bus, xfconf, "/org/xfce/Xfconf", "org.freedesktop.DBus.Mock", "AddMethod",
         {xfconf, QString("GetProperty"), QString("ss"), QString("v"),
          QString("import dbus\n"
                  "store = getattr(self, 'store', {})\n"
                  "if (args[0], args[1]) not in store:\n"
                  "    raise dbus.exceptions.DBusException('no such property', "
                  "name='org.xfce.Xfconf.Error.PropertyNotFound')\n"
                  "ret = store[(args[0], args[1])]")});
    call(bus, xfconf, "/org/xfce/Xfconf", "org.freedesktop.DBus.Mock", "AddMethod",
         {xfconf, QString("SetProperty"), QString("ssv"), QString(""),
          QString("self.store = getattr(self, 'store', {})\nself.store[(args[0], args[1])] = args[2]")});
    EXPECT_EQ(tl_desktop_icons(-1), 1) << "never set: drawn";
    EXPECT_EQ(tl_desktop_icons(0), 0);
    EXPECT_EQ(tl_desktop_icons(-1), 0);
    EXPECT_EQ(tl_desktop_icons(7), 1);
    const auto calls = mock_calls(bus, xfconf, "/org/xfce/Xfconf");
    EXPECT_EQ(count_calls(calls, "SetProperty"), 2);
    for (const auto& c : calls)
        EXPECT_EQ(c.second, "xfce4-desktop");

    std::vector<commands::Notice> said;
    commands::Exec exec;
    exec.thread = [](std::function<void()> fn) { fn(); };
    exec.note = [&](const commands::Notice& n) { said.push_back(n); };
    const auto chosen = commands::by_key("toggle:desktop icons");
    ASSERT_TRUE(chosen);
    const commands::System system = commands::System::platform();
    for (const char* other : {"GNOME", "KDE", ""}) {
        desktop.set("XDG_CURRENT_DESKTOP", other);
        said.clear();
        EXPECT_FALSE(commands::run(chosen->run, system, commands::Windows{}, exec)) << other;
        EXPECT_EQ(
            said,
            (std::vector<commands::Notice>{{"No Desktop Icons Here", "This desktop has no icons to hide or show."}}))
            << other;
    }
    EXPECT_EQ(count_calls(mock_calls(bus, xfconf, "/org/xfce/Xfconf"), "SetProperty"), 2)
        << "set under another desktop";
    desktop.set("XDG_CURRENT_DESKTOP", "XFCE");
    said.clear();
    EXPECT_TRUE(commands::run(chosen->run, system, commands::Windows{}, exec));
    EXPECT_EQ(said, (std::vector<commands::Notice>{{"Desktop Icons Hidden", ""}}));
    EXPECT_EQ(tl_desktop_icons(-1), 0);
}

// Nothing installed on the machine answers on the test's buses (a desktop's
// portal would answer the colour pick below): the session bus can start only
// the services tests use, the system bus none.
TEST_F(DeviceServices, PrivateBusesActivateOnlyTheTestsServices) {
    std::set<QString> allowed = {"org.freedesktop.DBus"};
    for (const char* name : testing_support::kDesktopServices)
        allowed.insert(name);
    for (const QString& name : QDBusConnection::sessionBus().interface()->activatableServiceNames().value())
        EXPECT_TRUE(allowed.count(name)) << name.toStdString() << " can be started on the session bus";
    for (const QString& name : system_bus().interface()->activatableServiceNames().value())
        EXPECT_EQ(name, "org.freedesktop.DBus") << name.toStdString() << " can be started on the system bus";
}

// The desktop portal's colour picker: the answer arrives on the request
// object named by our token; a cancelled pick and a missing portal give none.
TEST_F(DeviceServices, PortalPicksAColour) {
    std::vector<std::optional<std::string>> picked;
    auto record = [&](std::optional<std::string> c) { picked.push_back(std::move(c)); };
    tl_internal::portal_pick_color(record);
    ASSERT_EQ(picked.size(), 1u) << "no portal: answered at once";
    EXPECT_EQ(picked[0], std::nullopt);

    const QString portal = "org.freedesktop.portal.Desktop";
    start_session_mock(portal, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot");
    auto bus = QDBusConnection::sessionBus();
    QString sender = bus.baseService().mid(1);
    sender.replace('.', '_');
    // The first pick answers orange, later ones are cancelled.
    call(bus, portal, "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Mock", "AddMethod",
         {QString("org.freedesktop.portal.Screenshot"), QString("PickColor"), QString("sa{sv}"), QString("o"),
          QString("import dbus\n"
                  "path = '/org/freedesktop/portal/desktop/request/" + sender +
                  "/' + args[1]['handle_token']\n"
                  "self.AddObject(path, 'org.freedesktop.portal.Request', {}, [])\n"
                  "first = not getattr(self, 'picked', False)\n"
                  "self.picked = True\n"
                  "results = {'color': dbus.Struct((1.0, 0.5, 0.0), signature='ddd', variant_level=1)} "
                  "if first else {}\n"
                  "objects[path].EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}', "
                  "[dbus.UInt32(0 if first else 1), dbus.Dictionary(results, signature='sv')])\n"
                  "ret = dbus.ObjectPath(path)")});
    tl_internal::portal_pick_color(record);
    ASSERT_TRUE(wait_for([&] { return picked.size() == 2; }));
    EXPECT_EQ(picked[1], std::optional<std::string>("#FF8000"));
    tl_internal::portal_pick_color(record);
    ASSERT_TRUE(wait_for([&] { return picked.size() == 3; }));
    EXPECT_EQ(picked[2], std::nullopt);
}

TEST_F(DeviceServices, BatteryAppearsChangesAndGoes) {
    EXPECT_TRUE(wait_for([] { return battery().ok == 0; }));
    EXPECT_EQ(battery().percent, -99) << "out-parameters are untouched without a battery";

    QProcess& upower = start_template("upower", kUpower);
    auto bus = system_bus();
    const QString path = "/org/freedesktop/UPower";
    // An empty display device (no battery in the machine) is no battery.
    EXPECT_EQ(battery().ok, 0);

    set_prop(bus, kUpower, path, kUpower, "OnBattery", true);
    call(bus, kUpower, path, kMock, "SetupDisplayDevice",
         {2u, 2u, 42.6, 40.0, 90.0, 10.0, qint64(5400), qint64(0), true, QString("battery-good"), 1u});
    BatteryFacts want{1, 43, 0, 0, 90};
    EXPECT_TRUE(wait_for([&] { return battery() == want; }))
        << battery().percent << " " << int(battery().charging) << " " << int(battery().on_mains) << " "
        << battery().minutes;

    const struct {
        const char* what;
        uint32_t state;
        double percent;
        qint64 to_empty, to_full;
        bool on_battery;
        BatteryFacts want;
    } cases[] = {
        {"charging on mains", 1, 80.2, 0, 1800, false, {1, 80, 1, 1, 30}},
        {"charging without an estimate", 1, 99.5, 0, 0, false, {1, 100, 1, 1, -1}},
        {"discharging without an estimate", 2, 7, 0, 0, true, {1, 7, 0, 0, -1}},
        {"full on mains", 4, 100, 0, 0, false, {1, 100, 0, 1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_prop(bus, kUpower, path, kUpower, "OnBattery", c.on_battery);
        call(bus, kUpower, path, kMock, "SetupDisplayDevice",
             {2u, c.state, c.percent, 40.0, 90.0, 10.0, c.to_empty, c.to_full, true, QString("battery"), 1u});
        EXPECT_TRUE(wait_for([&] { return battery() == c.want; }))
            << battery().percent << " " << int(battery().charging) << " " << int(battery().on_mains) << " "
            << battery().minutes;
    }

    stop(upower);
    EXPECT_TRUE(wait_for([] { return battery().ok == 0; })) << "the battery stays after UPower left";
}

// No NetworkManager: -1. A Wi-Fi device appears: on; switched off and on
// through tl_wifi; an access point joined gives its name (UTF-8 from bytes)
// and the interface.
TEST_F(DeviceServices, WifiAppearsSwitchesAndJoins) {
    EXPECT_EQ(tl_wifi(-1), -1);
    EXPECT_EQ(tl_wifi(1), -1) << "switching without Wi-Fi does nothing";
    char* iface = reinterpret_cast<char*>(1);
    EXPECT_EQ(take(tl_wifi_network(&iface)), "");
    EXPECT_EQ(iface, nullptr);

    QProcess& nm = start_template("networkmanager", kNm);
    auto bus = system_bus();
    call(bus, kNm, "/org/freedesktop", kMock, "AddEthernetDevice", {QString("eth"), QString("eth0"), 100u});
    EXPECT_TRUE(wait_for([] { return tl_wifi(-1) == -1; }));
    const QDBusMessage added =
        call(bus, kNm, "/org/freedesktop", kMock, "AddWiFiDevice", {QString("wifi"), QString("wlp2s0"), 100u});
    const QString device = added.arguments().value(0).toString();
    EXPECT_TRUE(wait_for([] { return tl_wifi(-1) == 1; })) << "the Wi-Fi device didn't show";

    // A switch answers the state it reached, also when the change signal
    // comes from a busy NetworkManager.
    slow_setter(bus, kNm, "/org/freedesktop/NetworkManager");
    EXPECT_EQ(tl_wifi(0), 0) << "a late change was taken for a refusal";
    EXPECT_EQ(tl_wifi(-1), 0);
    EXPECT_EQ(tl_wifi(2), 0) << "only exactly 1 means on";
    EXPECT_EQ(tl_wifi(1), 1);

    const QDBusMessage ap = call(bus, kNm, "/org/freedesktop", kMock, "AddAccessPoint",
                                 {device, QString("home"), QString("Café Net"), QString("00:11:22:33:44:55"), 2u, 2437u,
                                  54000u, QVariant::fromValue(uchar(80)), 1u});
    const QString ap_path = ap.arguments().value(0).toString();
    const QString wireless = "org.freedesktop.NetworkManager.Device.Wireless";
    call(bus, kNm, device, kMock, "AddProperty",
         {wireless, QString("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath("/"))});
    set_prop(bus, kNm, device, wireless, "ActiveAccessPoint", QVariant::fromValue(QDBusObjectPath(ap_path)));
    std::string name, interface;
    EXPECT_TRUE(wait_for([&] {
        char* i = nullptr;
        name = take(tl_wifi_network(&i));
        interface = take(i);
        return name == "Café Net";
    })) << name;
    EXPECT_EQ(interface, "wlp2s0");

    set_prop(bus, kNm, device, wireless, "ActiveAccessPoint", QVariant::fromValue(QDBusObjectPath("/")));
    EXPECT_TRUE(wait_for([] { return take(tl_wifi_network(nullptr)).empty(); })) << "left network still named";

    stop(nm);
    EXPECT_TRUE(wait_for([] { return tl_wifi(-1) == -1; }));
}

// BlueZ: the adapter appears (allowed, powered) and is switched; paired
// devices are listed with their connection, unpaired and nameless ones are
// left out, a nameless connected keyboard is "A Bluetooth device" among the
// inputs; connecting goes through the device and shows in the answers.
TEST_F(DeviceServices, BluetoothAdapterAndDevices) {
    EXPECT_EQ(tl_bluetooth_allowed(), -1);
    EXPECT_EQ(tl_bluetooth(-1), -1);
    EXPECT_EQ(take(tl_bluetooth_devices()), "");

    QProcess& bluez = start_template(BLUEZ_TEMPLATE, kBluez);
    auto bus = system_bus();
    const QString adapter = call(bus, kBluez, "/", "org.bluez.Mock", "AddAdapter", {QString("hci0"), QString("Desk")})
                                .arguments()
                                .value(0)
                                .toString();
    EXPECT_TRUE(wait_for([] { return tl_bluetooth_allowed() == 1 && tl_bluetooth(-1) == 1; }));
    slow_setter(bus, kBluez, adapter);
    EXPECT_EQ(tl_bluetooth(0), 0) << "a late change was taken for a refusal";
    EXPECT_EQ(tl_bluetooth(-1), 0);
    EXPECT_EQ(tl_bluetooth(5), 1) << "any value from 0 up is handed on: 5 is on";

    const struct {
        const char* address;
        const char* name;
        bool paired;
        uint32_t device_class;
    } devices[] = {
        // Devices the list doesn't show come first: once the last ones show,
        // the copy holds these too.
        {"11:22:33:44:55:03", "Stranger", false, 0x002540},  // not paired
        {"11:22:33:44:55:04", "", true, 0x002580},           // a mouse without a name
        {"11:22:33:44:55:01", "Keys\tPro", true, 0x002540},  // keyboard: peripheral major class 5
        {"11:22:33:44:55:02", "Phones", true, 0x240404},     // headphones: audio major class 4
    };
    for (const auto& d : devices) {
        const QDBusMessage added = call(bus, kBluez, "/", "org.bluez.Mock", "AddDevice",
                                        {QString("hci0"), QString(d.address), QString::fromUtf8(d.name)});
        if (d.paired)
            call(bus, kBluez, "/", "org.bluez.Mock", "PairDevice", {QString("hci0"), QString(d.address), 0});
        set_prop(bus, kBluez, added.arguments().value(0).toString(), "org.bluez.Device1", "Class", d.device_class);
    }
    EXPECT_TRUE(wait_for([] {
        return take(tl_bluetooth_devices()) == "11:22:33:44:55:01\tKeys Pro\t0\n11:22:33:44:55:02\tPhones\t0";
    })) << take(tl_bluetooth_devices());
    EXPECT_EQ(take(tl_bluetooth_inputs()), "") << "nothing is connected yet";

    for (const char* address : {"11:22:33:44:55:01", "11:22:33:44:55:02", "11:22:33:44:55:04"})
        tl_bluetooth_connect(address, 1);
    tl_bluetooth_connect("11:22:33:44:55:03", 1);  // not paired: nothing happens
    tl_bluetooth_connect("aa:bb:cc:dd:ee:ff", 1);  // unknown: nothing happens
    EXPECT_TRUE(wait_for([] { return tl_bluetooth_connected("11:22:33:44:55:01") == 1; }));
    EXPECT_TRUE(wait_for([] { return tl_bluetooth_connected("11:22:33:44:55:04") == 1; }));
    EXPECT_EQ(tl_bluetooth_connected("11:22:33:44:55:03"), 0);
    EXPECT_EQ(tl_bluetooth_connected("aa:bb:cc:dd:ee:ff"), 0);
    EXPECT_TRUE(wait_for([] {
        return take(tl_bluetooth_devices()) == "11:22:33:44:55:01\tKeys Pro\t1\n11:22:33:44:55:02\tPhones\t1";
    })) << take(tl_bluetooth_devices());
    EXPECT_TRUE(wait_for([] { return take(tl_bluetooth_inputs()) == "Keys\tPro\nA Bluetooth device"; }))
        << take(tl_bluetooth_inputs());

    tl_bluetooth_connect("11:22:33:44:55:01", 0);
    EXPECT_TRUE(wait_for([] { return tl_bluetooth_connected("11:22:33:44:55:01") == 0; }));
    EXPECT_TRUE(wait_for([] { return take(tl_bluetooth_inputs()) == "A Bluetooth device"; }));

    stop(bluez);
    EXPECT_TRUE(wait_for([] { return tl_bluetooth_allowed() == -1 && take(tl_bluetooth_devices()).empty(); }));
}

// A device that connects and learns its new name in two signals, one right
// after the other, as BlueZ sends them: a reader asking all the while sees
// it only as it was or as it became, never connected under its old name or
// renamed while still disconnected.
TEST_F(DeviceServices, BluetoothDeviceIsSeenWholeBetweenItsSignals) {
    QProcess& bluez = start_template(BLUEZ_TEMPLATE, kBluez);
    auto bus = system_bus();
    call(bus, kBluez, "/", "org.bluez.Mock", "AddAdapter", {QString("hci0"), QString("Desk")});
    const QString device = call(bus, kBluez, "/", "org.bluez.Mock", "AddDevice",
                                {QString("hci0"), QString("11:22:33:44:55:21"), QString("Before")})
                               .arguments()
                               .value(0)
                               .toString();
    call(bus, kBluez, "/", "org.bluez.Mock", "PairDevice", {QString("hci0"), QString("11:22:33:44:55:21"), 0});
    // Two properties, two PropertiesChanged signals, sent back to back.
    call(bus, kBluez, device, kMock, "AddMethod",
         {QString("org.bluez.Test"), QString("Change"), QString("bs"), QString(""),
          QString("import dbus\n"
                  "self.Set('org.bluez.Device1', 'Connected', dbus.Boolean(args[0]))\n"
                  "self.Set('org.bluez.Device1', 'Alias', dbus.String(args[1]))")});
    const std::string before = "11:22:33:44:55:21\tBefore\t0", after = "11:22:33:44:55:21\tAfter\t1";
    ASSERT_TRUE(wait_for([&] { return take(tl_bluetooth_devices()) == before; })) << take(tl_bluetooth_devices());

    std::atomic<bool> done{false};
    std::set<std::string> seen;
    std::thread reader([&] {
        while (!done)
            seen.insert(take(tl_bluetooth_devices()));
    });
    for (int round = 0; round < 20; ++round) {
        const bool on = round % 2 == 0;
        call(bus, kBluez, device, "org.bluez.Test", "Change", {on, QString(on ? "After" : "Before")});
        const std::string want = on ? after : before;
        if (!wait_for([&] { return take(tl_bluetooth_devices()) == want; })) {
            ADD_FAILURE() << "round " << round << " never showed " << want;
            break;
        }
    }
    done = true;
    reader.join();
    EXPECT_EQ(seen, (std::set<std::string>{before, after}));
    stop(bluez);
}

// Keep-awake holds one logind idle inhibitor and one screen-saver
// inhibition however often it is switched on, and one switch off releases both.
TEST_F(DeviceServices, KeepAwakeHoldsOneInhibitor) {
    start_template("logind", kLogin);
    start_session_mock("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver");
    auto session = QDBusConnection::sessionBus();
    const QString saver = "org.freedesktop.ScreenSaver", saver_path = "/org/freedesktop/ScreenSaver";
    call(session, saver, saver_path, kMock, "AddMethod",
         {QString(""), QString("Inhibit"), QString("ss"), QString("u"), QString("ret = 7")});
    call(session, saver, saver_path, kMock, "AddMethod",
         {QString(""), QString("UnInhibit"), QString("u"), QString(""), QString("")});
    auto inhibitors = [] {
        auto message = QDBusMessage::createMethodCall(kLogin, "/org/freedesktop/login1",
                                                      "org.freedesktop.login1.Manager", "ListInhibitors");
        const QDBusMessage reply = system_bus().call(message, QDBus::Block, 30000);
        QStringList found;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return found;
        const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            arg.beginStructure();
            arg >> what >> who >> why >> mode >> uid >> pid;
            arg.endStructure();
            found << what + "|" + who + "|" + why + "|" + mode;
        }
        arg.endArray();
        return found;
    };

    EXPECT_TRUE(wait_for([] { return tl_keep_awake(1) == 1; }));
    EXPECT_EQ(tl_keep_awake(1), 1);
    EXPECT_TRUE(wait_for([&] { return inhibitors() == QStringList{"idle|Tolvane|Tolvane: Keep Awake|block"}; }))
        << inhibitors().join(", ").toStdString();
    EXPECT_EQ(count_calls(mock_calls(session, saver, saver_path), "Inhibit"), 1);

    EXPECT_EQ(tl_keep_awake(0), 0);
    EXPECT_TRUE(wait_for([&] { return inhibitors().isEmpty(); })) << "the inhibitor wasn't released";
    EXPECT_TRUE(wait_for([&] {
        const auto calls = mock_calls(session, saver, saver_path);
        return count_calls(calls, "UnInhibit") == 1;
    }));
    const auto calls = mock_calls(session, saver, saver_path);
    EXPECT_EQ(calls.back(), (std::pair<std::string, std::string>{"UnInhibit", "7"})) << "released with its cookie";
    EXPECT_EQ(tl_keep_awake(0), 0) << "releasing again is harmless";
}

// Locking asks logind to lock this login's session. logind takes the request
// whether or not a locker listens, so the screen counts as locked only once
// a locker shows it has it: the session's locked hint set a moment later (as
// GNOME's and KDE's lockers do, also after a slow answer from logind), or the
// session screen saver active. A request nothing takes is no lock; then the
// session screen saver's own Lock is the last resort.
TEST_F(DeviceServices, LockScreenCountsOnlyALockerThatTookIt) {
    start_template("logind", kLogin);
    const QString manager = "/org/freedesktop/login1", session = manager + "/session/c7";
    call(system_bus(), kLogin, manager, kMock, "AddSession",
         {QString("c7"), QString("seat0"), 1000u, QString("ann"), true});
    testing_support::EnvGuard id("XDG_SESSION_ID", "c7");
    // logind's LockSession, preceded by `first`; with `locker`, a locker sets
    // the session's locked hint 300 ms after the request.
    auto lock_session = [&](const QString& first, bool locker) {
        QString code = first;
        if (locker)
            code +=
                "from gi.repository import GLib\n"
                "p = '/org/freedesktop/login1/session/' + args[0]\n"
                "GLib.timeout_add(300, lambda p=p: objects[p].UpdateProperties("
                "'org.freedesktop.login1.Session', {'LockedHint': dbus.Boolean(True)}) and False)";
        call(system_bus(), kLogin, manager, kMock, "AddMethod",
             {kLogin + ".Manager", QString("LockSession"), QString("s"), QString(""), code});
    };
    auto session_bus = QDBusConnection::sessionBus();
    const QString saver = "org.freedesktop.ScreenSaver", saver_path = "/org/freedesktop/ScreenSaver";
    // The screen saver, from the first case that has one on: its Lock
    // answers; GetActive says `active`.
    bool saver_up = false;
    auto saver_says = [&](bool active) {
        if (!std::exchange(saver_up, true)) {
            start_session_mock(saver, saver_path, saver);
            call(session_bus, saver, saver_path, kMock, "AddMethod",
                 {QString(""), QString("Lock"), QString(""), QString(""), QString("")});
        }
        call(session_bus, saver, saver_path, kMock, "AddMethod",
             {QString(""), QString("GetActive"), QString(""), QString("b"),
              QString(active ? "ret = True" : "ret = False")});
    };
    auto saver_locks = [&] { return saver_up ? count_calls(mock_calls(session_bus, saver, saver_path), "Lock") : 0; };
    const struct Case {
        const char* name;
        QString first;
        bool locker;
        int saver;  // -1 none (so far), 0 inactive, 1 active
        int locked;
        int saver_locks;  // Lock calls the screen saver gets
    } cases[] = {
        {"no locker anywhere", "", false, -1, 0, 0},
        {"a locker sets the hint", "", true, -1, 1, 0},
        {"logind answers slowly", "import time\ntime.sleep(0.4)\n", true, -1, 1, 0},
        {"the screen saver went active", "", false, 1, 1, 0},
        {"only the screen saver locks", "", false, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call(system_bus(), kLogin, session, "org.freedesktop.login1.Session", "SetLockedHint", {false});
        lock_session(c.first, c.locker);
        if (c.saver >= 0)
            saver_says(c.saver == 1);
        const int locks_before = saver_locks();
        const auto asked_before = mock_calls(system_bus(), kLogin, manager).size();
        EXPECT_EQ(tl_lock_screen(), c.locked);
        auto asked = mock_calls(system_bus(), kLogin, manager);
        asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(asked_before));
        std::erase_if(asked, [](const auto& m) { return m.first != "LockSession"; });
        EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"LockSession", "c7"}}));
        EXPECT_EQ(saver_locks() - locks_before, c.saver_locks);
    }
}

// The media-key rows of the catalogue, chosen with no player open, say so
// (never nothing); with players open they go to the one that is playing,
// not merely the first one, and say nothing.
TEST_F(DeviceServices, MediaKeysReachThePlayingPlayer) {
    auto session = QDBusConnection::sessionBus();
    auto chosen = [](const std::string& key) {
        const auto command = commands::by_key(key);
        EXPECT_TRUE(command) << key;
        return command ? devices::run(command->run) : std::nullopt;
    };
    const devices::Note none{"No Media Player", "Nothing open here plays music or video Tolvane can control."};
    for (const char* key : {"media:play", "media:next", "media:previous"})
        EXPECT_EQ(chosen(key), none) << key << " with no player open";

    const QString path = "/org/mpris/MediaPlayer2", player = "org.mpris.MediaPlayer2.Player";
    for (const char* name : {"org.mpris.MediaPlayer2.alpha", "org.mpris.MediaPlayer2.beta"}) {
        start_session_mock(name, path, player);
        for (const char* method : {"PlayPause", "Next", "Previous"})
            call(session, name, path, kMock, "AddMethod",
                 {QString(""), QString(method), QString(""), QString(""), QString("")});
        const bool playing = QString(name).endsWith("beta");
        call(session, name, path, kMock, "AddProperty",
             {player, QString("PlaybackStatus"), QString(playing ? "Playing" : "Paused")});
    }
    for (const char* key : {"media:play", "media:next", "media:previous"})
        EXPECT_EQ(chosen(key), std::nullopt) << key << " reached a player";
    EXPECT_EQ(tl_media_key(99), 0) << "no such key: nothing";
    EXPECT_TRUE(wait_for([&] { return mock_calls(session, "org.mpris.MediaPlayer2.beta", path).size() >= 3; }));
    const auto beta = mock_calls(session, "org.mpris.MediaPlayer2.beta", path);
    ASSERT_GE(beta.size(), 3u);
    EXPECT_EQ(beta[beta.size() - 3].first, "PlayPause");
    EXPECT_EQ(beta[beta.size() - 2].first, "Next");
    EXPECT_EQ(beta[beta.size() - 1].first, "Previous");
    const auto alpha = mock_calls(session, "org.mpris.MediaPlayer2.alpha", path);
    EXPECT_EQ(count_calls(alpha, "PlayPause") + count_calls(alpha, "Next"), 0) << "the paused player got the key";
}

// ---- the launcher's device sections and commands against the same stand-ins

std::vector<std::string> section_rows(const quick_panel::Output& out, std::string_view section) {
    std::vector<std::string> rows;
    std::string current;
    for (std::size_t i = 0; i < out.items.size(); ++i) {
        for (const auto& s : out.sections)
            if (s.start == i)
                current = std::string(s.title.view());
        if (current != section)
            continue;
        if (const auto* c = out.items[i].as<quick_panel::Item::Command>())
            rows.push_back(c->command.title + " | " + c->command.subtitle);
        else if (const auto* card = out.items[i].as<quick_panel::Item::Card>())
            rows.push_back("card " + card->card.heading + " | " + card->card.title);
    }
    return rows;
}

quick_panel::Output launcher(std::string_view query) {
    return quick_panel::results(query, quick_panel::Mode::Normal, nullptr, {}, ui::StopFlag());
}

// The Battery and Bluetooth sections follow UPower and BlueZ: the computer's
// battery and a connected device's level appear, change and go with the
// services' signals, and a Connect row connects through BlueZ.
TEST_F(DeviceServices, LauncherBatteryAndBluetoothSections) {
    EXPECT_TRUE(wait_for([] { return battery().ok == 0; }));
    QProcess& upower = start_template("upower", kUpower);
    auto bus = system_bus();
    const QString upath = "/org/freedesktop/UPower";
    set_prop(bus, kUpower, upath, kUpower, "OnBattery", true);
    call(bus, kUpower, upath, kMock, "SetupDisplayDevice",
         {2u, 2u, 64.0, 40.0, 90.0, 10.0, qint64(7500), qint64(0), true, QString("battery-good"), 1u});
    std::vector<std::string> rows;
    EXPECT_TRUE(wait_for([&] {
        rows = section_rows(launcher("battery"), "Battery");
        return rows == std::vector<std::string>{"This Computer: 64% | On battery · 2 h 5 min left"};
    })) << (rows.empty() ? "" : rows.front());

    QProcess& bluez = start_template(BLUEZ_TEMPLATE, kBluez);
    call(bus, kBluez, "/", "org.bluez.Mock", "AddAdapter", {QString("hci0"), QString("Desk")});
    const QDBusMessage added = call(bus, kBluez, "/", "org.bluez.Mock", "AddDevice",
                                    {QString("hci0"), QString("11:22:33:44:55:09"), QString("Studio Phones")});
    const QString device = added.arguments().value(0).toString();
    call(bus, kBluez, "/", "org.bluez.Mock", "PairDevice", {QString("hci0"), QString("11:22:33:44:55:09"), 0});
    set_prop(bus, kBluez, device, "org.bluez.Device1", "Icon", QString("audio-headphones"));
    EXPECT_TRUE(wait_for([&] {
        rows = section_rows(launcher("connect phones"), "Bluetooth");
        return rows == std::vector<std::string>{"Connect Studio Phones | Headphones"};
    })) << (rows.empty() ? "" : rows.front());

    // Choosing the row: the command runs through BlueZ and reports the outcome.
    const auto out = launcher("connect phones");
    const commands::Command* chosen = nullptr;
    for (const auto& item : out.items)
        if (const auto* c = item.as<quick_panel::Item::Command>(); c && c->command.kind == "Bluetooth")
            chosen = &c->command;
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(devices::handles(chosen->run));
    const auto said = devices::run(chosen->run);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->title, "Connected to Studio Phones");
    EXPECT_EQ(tl_bluetooth_connected("11:22:33:44:55:09"), 1);

    // The level arrives with Battery1: the device joins the Battery section.
    call(bus, kBluez, device, kMock, "AddProperties",
         {QString("org.bluez.Battery1"),
          QVariant::fromValue(QVariantMap{{"Percentage", QVariant::fromValue(uchar(55))}})});
    set_prop(bus, kBluez, device, "org.bluez.Battery1", "Percentage", QVariant::fromValue(uchar(54)));
    EXPECT_TRUE(wait_for([&] {
        rows = section_rows(launcher("battery"), "Battery");
        return rows ==
               std::vector<std::string>{"This Computer: 64% | On battery · 2 h 5 min left", "Studio Phones | 54%"};
    })) << rows.size();
    EXPECT_TRUE(wait_for([&] {
        rows = section_rows(launcher("headphones battery"), "Battery");
        return rows == std::vector<std::string>{"Studio Phones | 54%"};
    })) << rows.size();
    EXPECT_TRUE(wait_for([&] {
        rows = section_rows(launcher("disconnect"), "Bluetooth");
        return rows == std::vector<std::string>{"Disconnect Studio Phones | 54%"};
    }));

    // Charging now: the computer's row follows UPower's change.
    set_prop(bus, kUpower, upath, kUpower, "OnBattery", false);
    call(bus, kUpower, upath, kMock, "SetupDisplayDevice",
         {2u, 1u, 70.0, 40.0, 90.0, 10.0, qint64(0), qint64(1800), true, QString("battery-good"), 1u});
    EXPECT_TRUE(wait_for([&] {
        rows = section_rows(launcher("computer battery"), "Battery");
        return rows == std::vector<std::string>{"This Computer: 70% | Charging · full in 30 min"};
    })) << (rows.empty() ? "" : rows.front());

    stop(bluez);
    stop(upower);
    // Without the services the device's row goes (the computer's own may stay,
    // read from the machine's power supplies).
    EXPECT_TRUE(wait_for([&] {
        rows = section_rows(launcher("battery"), "Battery");
        return rows.size() == 1 && !rows.front().starts_with("Studio Phones");
    })) << rows.size();
}

// A media player on the session bus: the now-playing question resolves
// (through the launcher's own fetch port) into its track, the card follows a
// track change, and the control rows reach the player.
TEST_F(DeviceServices, LauncherNowPlayingAndControls) {
    auto session = QDBusConnection::sessionBus();
    const QString name = "org.mpris.MediaPlayer2.tolvanetest", path = "/org/mpris/MediaPlayer2",
                  player = "org.mpris.MediaPlayer2.Player";
    start_session_mock(name, path, player);
    for (const char* method : {"PlayPause", "Play", "Next", "Previous"})
        call(session, name, path, kMock, "AddMethod",
             {QString(""), QString(method), QString(""), QString(""), QString("")});
    auto metadata = [](const QString& title) {
        return QVariantMap{{"xesam:title", title},
                           {"xesam:artist", QStringList{"Miles Davis"}},
                           {"xesam:album", QString("Kind of Blue")},
                           {"mpris:length", QVariant::fromValue(qint64(337) * 1000000)}};
    };
    call(session, name, path, kMock, "AddProperty", {player, QString("PlaybackStatus"), QString("Playing")});
    call(session, name, path, kMock, "AddProperty",
         {player, QString("Position"), QVariant::fromValue(qint64(83000000))});
    call(session, name, path, kMock, "AddProperty",
         {player, QString("Metadata"), QVariant::fromValue(metadata("Blue in Green"))});

    quick_panel::Ports ports;
    quick_panel::set_producer_ports(ports);
    ASSERT_TRUE(ports.fetch);
    auto now_playing = [&] {
        const auto out = launcher("what's playing?");
        for (const auto& item : out.items)
            if (const auto* p = item.as<quick_panel::Item::Pending>())
                return ports.fetch(p->fetch);
        return quick_panel::Items{};
    };
    auto heading = [](const quick_panel::Items& rows) {
        const auto* card = rows.empty() ? nullptr : rows.front().as<quick_panel::Item::Card>();
        return card ? card->card.heading + " | " + card->card.title + " | " + card->card.under : std::string();
    };
    quick_panel::Items rows;
    EXPECT_TRUE(wait_for([&] {
        rows = now_playing();
        return heading(rows) == "Playing · Music | Blue in Green | Miles Davis\nKind of Blue\n1:23 of 5:37";
    })) << heading(rows);

    set_prop(session, name, path, player, "Metadata", QVariant::fromValue(metadata("So What")));
    set_prop(session, name, path, player, "PlaybackStatus", QString("Paused"));
    EXPECT_TRUE(wait_for([&] {
        rows = now_playing();
        return heading(rows).starts_with("Paused · Music | So What");
    })) << heading(rows);

    // "Play" (paused) and "Next Track" go to the player.
    for (std::size_t i = 1; i < rows.size() && i < 3; ++i) {
        const auto* c = rows[i].as<quick_panel::Item::Command>();
        ASSERT_TRUE(c);
        EXPECT_EQ(devices::run(c->command.run), std::nullopt) << "a control that worked says nothing";
    }
    EXPECT_TRUE(wait_for([&] {
        const auto calls = mock_calls(session, name, path);
        return count_calls(calls, "PlayPause") == 1 && count_calls(calls, "Next") == 1;
    }));

    // The resume command of the Music section goes to the same player.
    const auto out = launcher("play music");
    const auto music_rows = section_rows(out, "Music");
    EXPECT_EQ(music_rows, std::vector<std::string>{"Play in Music | What was playing, or what's next"});
    for (const auto& item : out.items)
        if (const auto* c = item.as<quick_panel::Item::Command>(); c && c->command.kind == "Music") {
            EXPECT_EQ(devices::run(c->command.run), std::nullopt);
        }
    EXPECT_TRUE(wait_for([&] { return count_calls(mock_calls(session, name, path), "Play") == 1; }));

    // Playing by name finds the player's playlist whose name the words give.
    const QString playlists = "org.mpris.MediaPlayer2.Playlists";
    call(session, name, path, kMock, "AddMethod",
         {playlists, QString("GetPlaylists"), QString("uusb"), QString("a(oss)"),
          QString("ret = [(dbus.ObjectPath('/list/1'), 'Road Trip', ''), (dbus.ObjectPath('/list/2'), 'Chill', '')]")});
    call(session, name, path, kMock, "AddMethod",
         {playlists, QString("ActivatePlaylist"), QString("o"), QString(""), QString("")});
    auto play_named = [](const std::string& text) {
        return devices::run(commands::Run::Music{music::Player::Music, {music::Do::PlayNamed{text}}});
    };
    EXPECT_EQ(play_named("my CHILL playlist"), (devices::Note{"Playing “Chill”", "Your playlist, in Music"}));
    const auto calls = mock_calls(session, name, path);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (std::pair<std::string, std::string>{"ActivatePlaylist", "/list/2"}));
    EXPECT_EQ(play_named("the \"jazz\" playlist"),
              (devices::Note{"Nothing Called “the \"jazz\" playlist”", "Music has no playlist of that name."}));
    EXPECT_EQ(devices::run(commands::Run::Music{music::Player::Spotify, {music::Do::Next{}}}),
              (devices::Note{"Couldn't Ask Spotify", "Spotify isn't open."}));
}

// A private PulseAudio server with two null outputs: the list, switching the
// default, volume (clamped, read back), mute, and a change made by another
// client showing in the answers.
TEST(AudioOutputs, ListSwitchVolumeAndMute) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
        GTEST_SKIP() << "needs pulseaudio and pactl";
    testing_support::TempDir dir;
    QProcess server;
    die_with_parent(server);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path()));
    env.insert("HOME", QString::fromStdString(dir.path()));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    server.setProcessEnvironment(env);
    server.start("pulseaudio",
                 {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                  "--load=module-native-protocol-unix auth-anonymous=1",
                  "--load=module-null-sink sink_name=desk sink_properties='device.description=\"Desk Speakers\"'",
                  "--load=module-null-sink sink_name=room sink_properties=device.description=Room"});
    ASSERT_TRUE(server.waitForStarted(30000));
    const std::string socket = dir.path() + "/pulse/native";
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(socket) || server.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(std::filesystem::exists(socket)) << "pulseaudio didn't start";
    testing_support::EnvGuard pulse("PULSE_SERVER", "unix:" + socket);
    auto pactl = [&](const QStringList& args) {
        QProcess p;
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("PULSE_SERVER", QString::fromStdString("unix:" + socket));
        p.setProcessEnvironment(e);
        p.start("pactl", args);
        p.waitForFinished(30000);
        return p.exitCode() == 0;
    };
    ASSERT_TRUE(wait_for([&] { return pactl({"set-default-sink", "desk"}); }));

    std::string lines;
    EXPECT_TRUE(wait_for([&] {
        lines = take(tl_audio_outputs());
        return lines == "0\tDesk Speakers\tother\t1\n1\tRoom\tother\t0";
    })) << lines;

    EXPECT_EQ(tl_set_audio_output(42), 0) << "no such output";
    EXPECT_EQ(tl_set_audio_output(1), 1);
    EXPECT_TRUE(wait_for([&] { return take(tl_audio_outputs()) == "0\tDesk Speakers\tother\t0\n1\tRoom\tother\t1"; }));

    EXPECT_TRUE(wait_for([] { return tl_volume(1.5f) == 1.0f; })) << "a level above 1 is clamped";
    EXPECT_TRUE(wait_for([] { return std::abs(tl_volume(0.25f) - 0.25f) < 0.01f; }));
    EXPECT_NEAR(tl_volume(-1), 0.25f, 0.01f) << "reading doesn't change it";
    EXPECT_TRUE(wait_for([] { return tl_muted(1) == 1; }));
    EXPECT_TRUE(wait_for([] { return tl_muted(-1) == 1; }));
    EXPECT_TRUE(wait_for([] { return tl_muted(0) == 0; }));

    // A server busy for a moment (stopped for 0.4 s) answers late: each
    // change still answers the state it reached.
    auto while_busy = [&](auto change) {
        const pid_t pid = static_cast<pid_t>(server.processId());
        ::kill(pid, SIGSTOP);
        std::thread resume([pid] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ::kill(pid, SIGCONT);
        });
        const auto answer = change();
        resume.join();
        return answer;
    };
    EXPECT_EQ(while_busy([] { return tl_muted(1); }), 1);
    EXPECT_NEAR(while_busy([] { return tl_volume(0.75f); }), 0.75f, 0.01f);
    EXPECT_EQ(while_busy([] { return tl_set_audio_output(0); }), 1);
    EXPECT_EQ(while_busy([] { return tl_set_audio_output(1); }), 1);
    EXPECT_EQ(while_busy([] { return tl_muted(0); }), 0);
    EXPECT_NEAR(tl_volume(-1), 0.75f, 0.01f) << "Room keeps the level set while the server was busy";

    // Another client turns the volume up: the copy follows the server's events.
    ASSERT_TRUE(pactl({"set-sink-volume", "room", "50%"}));
    EXPECT_TRUE(wait_for([] { return std::abs(tl_volume(-1) - 0.5f) < 0.01f; })) << tl_volume(-1);
    tl_media_key(7);
    EXPECT_TRUE(wait_for([] { return tl_muted(-1) == 1; })) << "the mute key didn't mute";
    tl_media_key(0);
    EXPECT_TRUE(wait_for([] { return tl_volume(-1) > 0.55f; })) << "the volume-up key didn't raise it";

    // The launcher's Sound Output rows list the server's outputs, the default
    // first; choosing one switches the sound to it, and the Sound & Screen
    // rows set the new default's volume and mute it.
    std::vector<std::string> rows;
    EXPECT_TRUE(wait_for([&] {
        rows = section_rows(launcher("speakers"), "Sound Output");
        return rows == std::vector<std::string>{"Play Sound on Room | Output · playing now",
                                                "Play Sound on Desk Speakers | Output"};
    })) << rows.size();
    auto run_first = [](std::string_view query, std::string_view kind) -> std::optional<devices::Note> {
        for (const auto& item : launcher(query).items)
            if (const auto* c = item.as<quick_panel::Item::Command>(); c && c->command.kind == kind)
                return devices::run(c->command.run);
        ADD_FAILURE() << "no " << kind << " row for " << query;
        return std::nullopt;
    };
    EXPECT_EQ(run_first("play sound on desk", "Sound Output"), (devices::Note{"Sound on Desk Speakers", ""}));
    EXPECT_TRUE(wait_for([] { return take(tl_audio_outputs()) == "0\tDesk Speakers\tother\t1\n1\tRoom\tother\t0"; }));
    EXPECT_TRUE(wait_for([] { return tl_volume(-1) >= 0 && std::abs(tl_volume(-1) - 1.0f) < 0.01f; }));
    EXPECT_EQ(run_first("volume 30", "Sound"), (devices::Note{"Volume 30%", ""}));
    EXPECT_TRUE(wait_for([] { return std::abs(tl_volume(-1) - 0.3f) < 0.01f; })) << tl_volume(-1);
    EXPECT_EQ(run_first("mute", "Sound"), (devices::Note{"Muted", ""}));
    EXPECT_TRUE(wait_for([] { return tl_muted(-1) == 1; }));
    EXPECT_TRUE(wait_for([&] {
        rows = section_rows(launcher("volume"), "Sound & Screen");
        return rows.size() == 3 && rows[2] == "Unmute | Now 30% (muted)";
    })) << (rows.size() == 3 ? rows[2] : "");

    stop(server);
    EXPECT_TRUE(wait_for([] { return tl_volume(-1) == -1 && take(tl_audio_outputs()).empty(); }));
}

}  // namespace

int main_environment = (::testing::AddGlobalTestEnvironment(new PrivateSystemBus), 0);
