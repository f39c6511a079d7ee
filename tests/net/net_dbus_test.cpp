// The saved Wi-Fi networks read from a NetworkManager stand-in
// (python3-dbusmock's template) on a private bus.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <csignal>
#include <cstdlib>

#include "net/net.h"
#include "support/dbus_mock.h"
#include "support/wait_for.h"

namespace {

TEST(SavedWifi, ConnectionsInOrderWiFiOnly) {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session)
        GTEST_SKIP() << "needs a private bus (dbus-run-session)";
    if (!testing_support::has_dbusmock())
        GTEST_SKIP() << "needs python3-dbusmock";
    // The private session bus plays the system bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);

    EXPECT_TRUE(net::saved_wifi().empty()) << "no NetworkManager: nothing";

    QProcess mock;
    mock.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock.start("/usr/bin/python3", {"-m", "dbusmock", "--template", "networkmanager"});
    ASSERT_TRUE(mock.waitForStarted(30000));
    QDBusConnection bus = QDBusConnection::systemBus();
    ASSERT_TRUE(testing_support::wait_for(
        [&] { return bus.interface()->isServiceRegistered("org.freedesktop.NetworkManager").value(); }));

    const char* script = R"(
import dbus
s = dbus.SystemBus().get_object('org.freedesktop.NetworkManager', '/org/freedesktop/NetworkManager/Settings')
def add(name, kind, ssid=None):
    settings = {'connection': {'id': name, 'type': kind}}
    if ssid is not None:
        settings['802-11-wireless'] = {'ssid': dbus.ByteArray(ssid.encode())}
    s.AddConnection(settings, dbus_interface='org.freedesktop.NetworkManager.Settings')
add('Home', '802-11-wireless', 'Home')
add('Wired', '802-3-ethernet')
for n in ['Café', 'Office', 'Library', 'Airport', 'Hotel', 'Train']:
    add(n, '802-11-wireless', n)
)";
    QProcess add;
    add.start("/usr/bin/python3", {"-c", script});
    ASSERT_TRUE(add.waitForFinished(60000));
    ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();

    const auto saved = net::saved_wifi();
    EXPECT_EQ(saved, (std::vector<std::string>{"Home", "Café", "Office", "Library", "Airport", "Hotel", "Train"}));
    EXPECT_EQ(net::preferred(std::string("Home"), saved),
              (std::vector<std::string>{"Café", "Office", "Library", "Airport", "Hotel"}));
    mock.terminate();
    mock.waitForFinished(10000);
}

}  // namespace
