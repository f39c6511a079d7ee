// The real program on a private X server and session bus (started by the
// test under dbus-run-session): the first launch opens a window on its
// folder, a second launch hands its folder over and exits, and the first
// process opens the second window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <memory>

#include "support/onboarded.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;

class X11Launch : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool";
        if (!x_.start())
            GTEST_SKIP() << x_.why();
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", QString::fromStdString(x_.display()));
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("TOLVANE_SETTINGS", QString::fromStdString(dir_ / "data"));
        testing_support::mark_onboarded(dir_ / "data");
    }

    void TearDown() override {
        if (first_.state() != QProcess::NotRunning) {
            first_.kill();
            first_.waitForFinished(5000);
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
    testing_support::XServer x_;
    QProcess first_;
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
