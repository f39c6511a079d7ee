// The real program on a private X server and session bus (started by the
// test under dbus-run-session): the first launch opens a window on its
// folder, a second launch hands its folder over and exits, and the first
// process opens the second window.
#include <gtest/gtest.h>

#include <QProcess>

#include "support/onboarded.h"
#include "support/process.h"
#include "support/wait_for.h"
#include "support/x_program.h"

namespace {

using testing_support::wait_for;

class X11Launch : public testing_support::XProgramTest {
protected:
    void SetUp() override {
        set_up_x(false);
        if (IsSkipped() || HasFatalFailure())
            return;
        testing_support::mark_onboarded(data_dir());
    }

    // Whether a window with exactly this title is mapped.
    static bool window_named(const QString& title) { return !testing_support::visible_window(title).isEmpty(); }
};

TEST_F(X11Launch, SecondLaunchReachesTheFirstProcess) {
    const std::string alpha = dir_.mkdir("alpha-folder"), beta = dir_.mkdir("beta-folder");
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(alpha)}));
    ASSERT_TRUE(wait_for([&] { return window_named("alpha-folder"); }));

    QProcess second;
    second.setProcessEnvironment(env_);
    testing_support::die_with_parent(second);
    second.start(TOLVANE_BINARY, {QString::fromStdString(beta)});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(wait_for([&] { return window_named("beta-folder"); }));
    EXPECT_EQ(app_.state(), QProcess::Running);
}

}  // namespace
