#pragma once
// Stand-ins for desktop and system services: python3-dbusmock objects and
// templates, and a private system bus for the whole test program.
//
//   const int env = (::testing::AddGlobalTestEnvironment(new PrivateSystemBus), 0);
//   Mocks mocks;
//   mocks.start({"--system", "--template", "logind"}, QDBusConnection::systemBus(), kLogin);

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/bus_config.h"
#include "support/process.h"
#include "support/wait_for.h"

namespace testing_support {

inline bool on_bus(const QDBusConnection& bus, const QString& name) {
    return bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

// The system python's dbusmock (the python3 on PATH can be another one).
inline bool has_dbusmock() {
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import dbusmock"});
    return probe.waitForFinished(30000) && probe.exitCode() == 0;
}

// The method calls a dbusmock object received: (method name, first argument as text).
inline std::vector<std::pair<std::string, std::string>> mock_calls(const QDBusConnection& bus, const QString& service,
                                                                   const QString& path) {
    auto message = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Mock", "GetCalls");
    const QDBusMessage reply = bus.call(message, QDBus::Block, 30000);
    std::vector<std::pair<std::string, std::string>> calls;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        quint64 when = 0;
        QString method;
        QVariantList args;
        arg.beginStructure();
        arg >> when >> method;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant v;
            arg >> v;
            args << v.variant();
        }
        arg.endArray();
        arg.endStructure();
        std::string first;
        if (!args.isEmpty())
            first = args.first().userType() == qMetaTypeId<QDBusObjectPath>()
                        ? args.first().value<QDBusObjectPath>().path().toStdString()
                        : args.first().toString().toStdString();
        calls.emplace_back(method.toStdString(), first);
    }
    arg.endArray();
    return calls;
}

// A private system bus for the whole test program, set up before anything
// uses the system bus; `ready` once DBUS_SYSTEM_BUS_ADDRESS points at it.
// It activates nothing: its services are the test's stand-ins.
class PrivateSystemBus : public ::testing::Environment {
public:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            return;
        die_with_parent(daemon_);
        const char* home = std::getenv("HOME");
        const std::string conf = write_bus_config(std::string(home ? home : "/tmp") + "/system-bus", "system", {});
        daemon_.start("dbus-daemon",
                      {QString::fromStdString("--config-file=" + conf), "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(10000))
            return;
        QByteArray address;
        wait_for([&] {
            address += daemon_.readAllStandardOutput();
            return address.contains('\n') || daemon_.state() == QProcess::NotRunning;
        });
        address = address.trimmed();
        if (address.isEmpty())
            return;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.constData(), 1);
        ready = true;
    }
    void TearDown() override { stop(daemon_); }
    static inline bool ready = false;

private:
    QProcess daemon_;
};

// dbusmock processes, stopped when this goes away.
class Mocks {
public:
    Mocks() = default;
    Mocks(const Mocks&) = delete;
    Mocks& operator=(const Mocks&) = delete;
    ~Mocks() { stop_all(); }

    // Runs `python3 -m dbusmock ARGS` and waits for `name` on `bus`; a mock
    // that doesn't appear fails the test.
    QProcess& start(const QStringList& args, const QDBusConnection& bus, const QString& name) {
        auto& p = *processes_.emplace_back(std::make_unique<QProcess>());
        die_with_parent(p);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start("/usr/bin/python3", QStringList{"-m", "dbusmock"} + args);
        EXPECT_TRUE(p.waitForStarted(30000));
        EXPECT_TRUE(wait_for([&] { return on_bus(bus, name) || p.state() == QProcess::NotRunning; }));
        EXPECT_TRUE(on_bus(bus, name)) << name.toStdString() << " didn't start";
        return p;
    }
    void stop_all() {
        for (auto& p : processes_)
            stop(*p);
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

}  // namespace testing_support
