// The Wi-Fi section and the password action against python3-dbusmock's
// NetworkManager on a private bus (playing the system bus): the fetched rows
// for the joined and saved networks, and choosing "Show Password for …"
// through the application's command port, after which the rows show the
// network's join card.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QInputDialog>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <cstdlib>

#include "macos/bridge.h"
#include "native/media/tl_media.h"
#include "native/tl_devices.h"
#include "net/net.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "support/dbus_mock.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

// The mock's own GetSecrets answers in another shape than NetworkManager's:
// the test's connections answer as NetworkManager does.
const char* kNetworks = R"py(
import dbus
bus = dbus.SystemBus()
nm = bus.get_object('org.freedesktop.NetworkManager', '/org/freedesktop/NetworkManager')
mock = dbus.Interface(nm, 'org.freedesktop.DBus.Mock')
dev = mock.AddWiFiDevice('wlan0', 'wlp2s0', 100)
mock.AddAccessPoint(dev, 'ap0', 'Home', '00:11:22:33:44:55', 2, 2437, 54000, 80, 0x100)
conn = mock.AddWiFiConnection(dev, 'home', 'Home', 'wpa-psk')
mock.AddActiveConnection([dev], conn, '/org/freedesktop/NetworkManager/AccessPoint/ap0', 'active0', 2)
dbus.Interface(bus.get_object('org.freedesktop.NetworkManager', dev), 'org.freedesktop.DBus.Mock').AddProperty(
    'org.freedesktop.NetworkManager.Device.Wireless', 'ActiveAccessPoint',
    dbus.ObjectPath('/org/freedesktop/NetworkManager/AccessPoint/ap0'))
mock.SetProperty(dev, 'org.freedesktop.NetworkManager.Device.Wireless', 'ActiveAccessPoint',
                 dbus.ObjectPath('/org/freedesktop/NetworkManager/AccessPoint/ap0', variant_level=1))
settings = bus.get_object('org.freedesktop.NetworkManager', '/org/freedesktop/NetworkManager/Settings')
def add(ssid, security):
    s = {'connection': {'id': ssid, 'type': '802-11-wireless'},
         '802-11-wireless': {'ssid': dbus.ByteArray(ssid.encode())}}
    if security:
        s['802-11-wireless-security'] = {'key-mgmt': 'wpa-psk'}
    return settings.AddConnection(s, dbus_interface='org.freedesktop.NetworkManager.Settings')
add('Office', True)
add('Library', False)
def secrets(path, psk):
    o = bus.get_object('org.freedesktop.NetworkManager', path)
    code = "ret = {'802-11-wireless-security': {'psk': '%s'}}" % psk if psk else \
        "raise dbus.exceptions.DBusException('no secrets', name='org.freedesktop.NetworkManager.Settings.Connection.NoSecrets')"
    dbus.Interface(o, 'org.freedesktop.DBus.Mock').AddMethod(
        'org.freedesktop.NetworkManager.Settings.Connection', 'GetSecrets', 's', 'a{sa{sv}}', code)
mock.AddAccessPoint(dev, 'ap1', 'Lab', '00:11:22:33:44:66', 2, 2462, 54000, 60, 0x100)
mock.AddAccessPoint(dev, 'ap2', 'Cafe', '00:11:22:33:44:77', 2, 2412, 54000, 40, 0)
secrets(conn, 'hunter2;x')
secrets('/org/freedesktop/NetworkManager/Settings/0', None)
)py";

class Wifi : public ::testing::Test {
protected:
    void SetUp() override {
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!session)
            GTEST_SKIP() << "needs a private bus (dbus-run-session)";
        if (!testing_support::has_dbusmock())
            GTEST_SKIP() << "needs python3-dbusmock";
        env.set("DBUS_SYSTEM_BUS_ADDRESS", session);
        env.set("XDG_RUNTIME_DIR", tmp.runtime_dir("run"));
        mock.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start("/usr/bin/python3", {"-m", "dbusmock", "--template", "networkmanager"});
        ASSERT_TRUE(mock.waitForStarted(30000));
        QDBusConnection bus = QDBusConnection::systemBus();
        ASSERT_TRUE(testing_support::wait_for(
            [&] { return bus.interface()->isServiceRegistered("org.freedesktop.NetworkManager").value(); }));
        QProcess add;
        add.start("/usr/bin/python3", {"-c", kNetworks});
        ASSERT_TRUE(add.waitForFinished(60000));
        ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();
        set_producer_ports(producer);
        // The device state follows NetworkManager's change signals.
        ASSERT_TRUE(testing_support::wait_for([] { return macos::take(tl_wifi_network(nullptr)) == "Home"; }));
    }
    void TearDown() override {
        mock.terminate();
        mock.waitForFinished(10000);
    }
    std::vector<std::string> titles() {
        std::vector<std::string> v;
        for (const auto& r : producer.fetch(Fetch{Fetch::Wifi{}})) {
            if (const auto* c = r.as<Item::Command>())
                v.push_back(c->command.title);
            else if (const auto* card = r.as<Item::Card>())
                v.push_back("card:" + card->card.heading);
        }
        return v;
    }

    testing_support::TempDir tmp;
    testing_support::EnvGuard env;
    QProcess mock;
    Ports producer;
};

TEST_F(Wifi, SavedPasswordsAsNetworkManagerKeepsThem) {
    EXPECT_EQ(net::saved_password("Home").password, "hunter2;x");
    EXPECT_EQ(net::saved_password("Library").password, "") << "an open network";
    const net::Secret office = net::saved_password("Office");
    EXPECT_EQ(office.password, std::nullopt);
    EXPECT_EQ(office.error, "This computer doesn't keep a password for “Office”.");
    EXPECT_EQ(net::saved_password("Nowhere").password, std::nullopt);
}

TEST_F(Wifi, ChoosingShowPasswordTurnsTheRowIntoAJoinCard) {
    ASSERT_EQ(titles(), (std::vector<std::string>{"Show Password for “Home”", "Show Password for “Office”",
                                                  "Show Password for “Library”"}));
    std::vector<std::string> notes;
    Ports app = app_ports(nullptr, [&](const std::string& t, const std::string& d) { notes.push_back(t + " | " + d); });
    app.run_command(commands::Run::WifiPassword{"Office"});
    ASSERT_TRUE(testing_support::wait_for([&] { return !notes.empty(); }));
    EXPECT_EQ(notes, std::vector<std::string>{
                         "No Password for “Office” | This computer doesn't keep a password for “Office”."});

    app.run_command(commands::Run::WifiPassword{"Home"});
    ASSERT_TRUE(testing_support::wait_for([] { return net::known("Home").has_value(); }));
    EXPECT_EQ(net::known("Home"), "hunter2;x");
    const Items rows = producer.fetch(Fetch{Fetch::Wifi{}});
    ASSERT_EQ(rows.size(), 3u);
    const auto* card = rows[0].as<Item::Card>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->card.title, "hunter2;x");
    ASSERT_TRUE(card->card.image);
    EXPECT_EQ(macos::take(tl_read_qr(card->card.image->c_str())), "WIFI:T:WPA;S:Home;P:hunter2\\;x;;");
    EXPECT_EQ(notes.size(), 1u) << "a found password says nothing: the launcher shows it";
}

// The arguments NetworkManager's stand-in was called with, as Python prints them.
std::string calls_of(const char* method) {
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c", QString("import dbus\n"
                            "nm = dbus.SystemBus().get_object('org.freedesktop.NetworkManager', "
                            "'/org/freedesktop/NetworkManager')\n"
                            "for t, args in nm.GetMethodCalls('%1', dbus_interface='org.freedesktop.DBus.Mock'):\n"
                            "    print(repr(args))\n")
                        .arg(method)});
    py.waitForFinished(60000);
    return py.readAllStandardOutput().toStdString();
}

TEST_F(Wifi, NetworksInRangeAreJoinedWithThePasswordTypedInTheDialog) {
    EXPECT_EQ(
        net::visible_networks(),
        (std::vector<net::Visible>{{"Home", 80, true, true}, {"Lab", 60, true, false}, {"Cafe", 40, false, false}}));
    std::vector<std::string> rows;
    for (const auto& r : producer.fetch(Fetch{Fetch::WifiInRange{}}))
        rows.push_back(r.as<Item::Command>()->command.title);
    EXPECT_EQ(rows, (std::vector<std::string>{"Join “Lab”", "Join “Cafe”"})) << "the joined network is left out";

    std::vector<std::string> notes;
    Ports app = app_ports(nullptr, [&](const std::string& t, const std::string& d) { notes.push_back(t + " | " + d); });
    // The dialog's field hides what is typed; the user types and presses Join.
    QTimer typist;
    bool asked_hidden = false;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "wifi-password")
            return;
        asked_hidden = dialog->textEchoMode() == QLineEdit::Password;
        dialog->setTextValue("open sesame");
        dialog->accept();
    });
    typist.start(20);
    app.run_command(commands::Run::JoinWifi{"Lab", true});
    typist.stop();
    EXPECT_TRUE(asked_hidden);
    ASSERT_TRUE(testing_support::wait_for([&] { return !notes.empty(); }));
    EXPECT_EQ(notes[0], "Joining “Lab” | NetworkManager is connecting.");
    const std::string added = calls_of("AddAndActivateConnection");
    EXPECT_NE(added.find("dbus.String('psk'): dbus.String('open sesame'"), std::string::npos) << added;
    EXPECT_NE(added.find("AccessPoint/ap1"), std::string::npos) << added;

    // A saved network joins with what NetworkManager keeps: no question.
    app.run_command(commands::Run::JoinWifi{"Home", false});
    ASSERT_TRUE(testing_support::wait_for([&] { return notes.size() >= 2; }));
    EXPECT_EQ(notes[1], "Joining “Home” | NetworkManager is connecting.");
    EXPECT_NE(calls_of("ActivateConnection").find("Settings/home"), std::string::npos);

    app.run_command(commands::Run::JoinWifi{"Nowhere", false});
    ASSERT_TRUE(testing_support::wait_for([&] { return notes.size() >= 3; }));
    EXPECT_EQ(notes[2], "Couldn't Join “Nowhere” | “Nowhere” isn't in range.");
}

}  // namespace
}  // namespace quick_panel
