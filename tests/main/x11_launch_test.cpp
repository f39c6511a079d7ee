// The real program on a private X server and session bus (started by the
// test under dbus-run-session): the first launch opens a window on its
// folder, a second launch hands its folder over and exits, and the first
// process opens the second window.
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

}  // namespace
