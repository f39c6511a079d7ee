#pragma once
// One private session bus for the whole test process, started on first use
// and left running until the process ends (a bus that closes under a GDBus
// connection ends the process). Services it starts on demand, such as
// Evolution Data Server, run with the test's private home folder; nothing
// else installed on the machine answers on it (support/bus_config.h).
// GSettings keeps its values in memory.
//
//   const std::string& address = testing_support::private_session_bus();
//   ASSERT_FALSE(address.empty()) << "dbus-daemon didn't start";

#include <stdlib.h>

#include <QProcess>
#include <cstdlib>
#include <string>

#include "support/bus_config.h"
#include "support/process.h"

namespace testing_support {

// The bus's address, also set as DBUS_SESSION_BUS_ADDRESS; empty when
// dbus-daemon didn't start.
inline const std::string& private_session_bus() {
    static const std::string address = [] {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        static QProcess* bus = new QProcess;  // lives as long as the process
        die_with_parent(*bus);
        const char* home = std::getenv("HOME");
        const std::string conf =
            write_bus_config(std::string(home ? home : "/tmp") + "/session-bus", "session", kDesktopServices);
        bus->start("dbus-daemon", {QString::fromStdString("--config-file=" + conf), "--nofork", "--print-address=1"});
        if (!bus->waitForStarted(10000) || !bus->waitForReadyRead(20000))
            return std::string();
        return bus->readLine().trimmed().toStdString();
    }();
    if (!address.empty())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return address;
}

}  // namespace testing_support
