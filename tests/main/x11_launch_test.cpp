// The real program on a private X server and session bus (started by the
// test under dbus-run-session): the first launch opens a window on its
// folder, a second launch hands its folder over and exits, and the first
// process opens the second window; a launch without a folder brings back a
// minimized window.
#include <gtest/gtest.h>

#include <QFile>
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
        set_up_x(window_manager());
        if (IsSkipped() || HasFatalFailure())
            return;
        testing_support::mark_onboarded(data_dir());
    }

    virtual bool window_manager() const { return false; }

    // Whether a window with exactly this title is mapped.
    static bool window_named(const QString& title) { return !testing_support::visible_window(title).isEmpty(); }

    // Launches the program again with `args`; true when it handed them over and exited.
    bool launch_again(const QStringList& args) {
        QProcess second;
        second.setProcessEnvironment(env_);
        testing_support::die_with_parent(second);
        second.start(TOLVANE_BINARY, args);
        return second.waitForFinished(20000) && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    }
};

// With openbox, which minimizes windows.
class X11LaunchManaged : public X11Launch {
protected:
    bool window_manager() const override { return true; }
};

TEST_F(X11Launch, SecondLaunchReachesTheFirstProcess) {
    const std::string alpha = dir_.mkdir("alpha-folder"), beta = dir_.mkdir("beta-folder");
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(alpha)}));
    ASSERT_TRUE(wait_for([&] { return window_named("alpha-folder"); }));

    EXPECT_TRUE(launch_again({QString::fromStdString(beta)}));
    EXPECT_TRUE(wait_for([&] { return window_named("beta-folder"); }));
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// The calendar's data-server client libraries (and the thirty-odd below
// them) are a module loaded when the calendar is first asked: a start, which
// never asks, doesn't load and relocate them before its first window.
TEST_F(X11Launch, StartsWithoutTheCalendarLibraries) {
    const std::string folder = dir_.mkdir("gamma-folder");
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(folder)}));
    ASSERT_TRUE(wait_for([&] { return window_named("gamma-folder"); }));
    QFile maps(QString("/proc/%1/maps").arg(app_.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Widgets")) << "the program's libraries are listed";
    for (const char* library : {"libedataserver", "libecal", "libebook", "libtolvane-eds"})
        EXPECT_FALSE(mapped.contains(library)) << library;
}

// A launch without a folder while the only window is minimized brings that
// window back, in front and active, and opens no other.
TEST_F(X11LaunchManaged, ASecondLaunchBringsBackAMinimizedWindow) {
    const std::string folder = dir_.mkdir("delta-folder");
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(folder)}));
    const QString id = testing_support::wait_shown_and_focused("delta-folder");
    ASSERT_FALSE(id.isEmpty()) << "the first window didn't show";
    testing_support::xdotool({"windowminimize", id});
    ASSERT_TRUE(wait_for([&] { return !window_named("delta-folder"); })) << "the window wasn't minimized";

    EXPECT_TRUE(launch_again({}));
    EXPECT_TRUE(wait_for([&] { return window_named("delta-folder") && testing_support::active_window() == id; }))
        << "in front: " << testing_support::active_title();
    EXPECT_EQ(testing_support::xdotool({"search", "--onlyvisible", "--pid", QString::number(app_.processId())})
                  .split('\n', Qt::SkipEmptyParts)
                  .size(),
              1);
}

}  // namespace
