// The real program on a private X server and session bus (started by the
// test under dbus-run-session): the first launch opens a window on its
// folder, a second launch hands its folder over and exits, and the first
// process opens the second window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <memory>

#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using testing_support::wait_for;

class X11Launch : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs Xvfb and xdotool";
        for (int n = 140; n < 200 && display_.isEmpty(); ++n) {
            if (::access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
                continue;
            xvfb_.start("Xvfb", {QStringLiteral(":%1").arg(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (xvfb_.waitForStarted(5000) && wait_for([&] {
                    return ::access(socket.c_str(), F_OK) == 0 || xvfb_.state() == QProcess::NotRunning;
                }) &&
                xvfb_.state() == QProcess::Running)
                display_ = QStringLiteral(":%1").arg(n);
        }
        ASSERT_FALSE(display_.isEmpty()) << "no X server could be started";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", display_);
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("TOLVANE_SETTINGS", QString::fromStdString(dir_ / "data"));
    }

    void TearDown() override {
        if (first_.state() != QProcess::NotRunning) {
            first_.kill();
            first_.waitForFinished(5000);
        }
        if (xvfb_.state() != QProcess::NotRunning) {
            xvfb_.terminate();
            xvfb_.waitForFinished(5000);
        }
    }

    // Whether a window with exactly this title is mapped.
    bool window_named(const QString& title) {
        QProcess search;
        search.setProcessEnvironment(env_);
        search.start("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
        search.waitForFinished(5000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    }

    testing_support::TempDir dir_;
    QProcess xvfb_, first_;
    QString display_;
    QProcessEnvironment env_;
};

TEST_F(X11Launch, SecondLaunchReachesTheFirstProcess) {
    const std::string alpha = dir_.mkdir("alpha-folder"), beta = dir_.mkdir("beta-folder");
    first_.setProcessEnvironment(env_);
    first_.start(TOLVANE_BINARY, {QString::fromStdString(alpha)});
    ASSERT_TRUE(first_.waitForStarted(10000));
    ASSERT_TRUE(wait_for([&] { return window_named("alpha-folder"); }));

    QProcess second;
    second.setProcessEnvironment(env_);
    second.start(TOLVANE_BINARY, {QString::fromStdString(beta)});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(wait_for([&] { return window_named("beta-folder"); }));
    EXPECT_EQ(first_.state(), QProcess::Running);
}

}  // namespace
