// The real program's first start on a fresh profile while the desktop's
// services on its session bus take every call and never answer (the portal,
// the tray watcher, the notification server: a desktop still starting
// them): the first window shows all the same, long before any of those
// calls could time out.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include "support/process.h"
#include "support/wait_for.h"
#include "support/x_program.h"

namespace {

using testing_support::wait_for;

// Far below the 25 s a call without its own timeout waits, and above what a
// start takes on a busy machine.
constexpr int kShownWithinMs = 12000;

class X11StalledBus : public testing_support::XProgramTest {
protected:
    void SetUp() override {
        set_up_x(true);
        if (IsSkipped() || HasFatalFailure())
            return;
        if (QProcess::execute("/usr/bin/python3", {"-c", "import dbus, gi"}) != 0)
            GTEST_SKIP() << "needs python3-dbus and python3-gi";
        testing_support::die_with_parent(services_);
        services_.start(STALLED_SERVICES, {"org.freedesktop.portal.Desktop", "org.kde.StatusNotifierWatcher",
                                           "org.freedesktop.Notifications", "org.freedesktop.ScreenSaver"});
        ASSERT_TRUE(services_.waitForStarted(10000));
        ASSERT_TRUE(wait_for([&] {
            services_.waitForReadyRead(200);
            ready_ += services_.readAllStandardOutput();
            return ready_.contains("ready");
        })) << ready_.toStdString();
    }
    void TearDown() override {
        XProgramTest::TearDown();
        testing_support::stop(services_);
    }

    // The program's mapped windows.
    QStringList windows() const {
        const QString pid = QString::number(app_.processId());
        return testing_support::xdotool({"search", "--onlyvisible", "--pid", pid}).split('\n', Qt::SkipEmptyParts);
    }

    QProcess services_;
    QByteArray ready_;
};

TEST_F(X11StalledBus, TheFirstWindowShowsWhileServicesNeverAnswer) {
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(start());
    // A fresh profile: the welcome guide is the first window.
    ASSERT_TRUE(wait_for([&] { return !windows().isEmpty(); }, kShownWithinMs + 5000));
    EXPECT_LT(clock.elapsed(), kShownWithinMs);
    // And the program still answers: a second launch hands over to it.
    QProcess second;
    second.setProcessEnvironment(env_);
    second.start(program_, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app_.state(), QProcess::Running);
}

}  // namespace
