// Running applications, quitting them and Show Desktop on a private X server
// with openbox: the real program, found through a desktop entry in the test's
// private data folder, is listed, closed gracefully or killed; processes
// without a window and this process are never touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "macos/devices.h"
#include "native/tl_devices.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;

std::string take(char* s) {
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

class X11Apps : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xdotool", "xprop"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs xdotool and xprop";
        if (!x_.start(true))
            GTEST_SKIP() << x_.why();
        ASSERT_TRUE(wait_for(
            [&] {
                return tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
            },
            60000));
        const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
        std::filesystem::create_directories(apps);
        entry_ = apps + "/org.tolvane.Tolvane.desktop";
        std::ofstream(entry_) << "[Desktop Entry]\nType=Application\nName=Tolvane Under Test\nExec="
                              << std::filesystem::canonical(TOLVANE_BINARY).string() << " %U\n";
    }
    void TearDown() override {
        for (QProcess* p : {&app_, &idle_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->kill();
            p->waitForFinished(10000);
        }
    }

    QString tool(const QString& program, const QStringList& args) {
        QProcess t;
        t.start(program, args);
        t.waitForFinished(30000);
        return QString::fromUtf8(t.readAllStandardOutput()).trimmed();
    }

    void start_app() {
        dir_.write("data/settings.json", "{\"onboarded\": true}\n");
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("TOLVANE_SETTINGS", QString::fromStdString(dir_ / "data"));
        app_.setProcessEnvironment(env);
        testing_support::die_with_parent(app_);
        app_.start(TOLVANE_BINARY, {QString::fromStdString(dir_.mkdir("shown"))});
        ASSERT_TRUE(app_.waitForStarted(30000));
        ASSERT_TRUE(wait_for(
            [&] {
                return !tool("xdotool", {"search", "--onlyvisible", "--name", "^shown$"}).isEmpty();
            },
            60000));
    }

    testing_support::XServer x_;
    testing_support::TempDir dir_{testing_support::home_base()};
    std::string entry_;
    QProcess app_, idle_;
};

TEST_F(X11Apps, ListedThenClosedThenKilled) {
    start_app();
    const auto pid = int32_t(app_.processId());
    const macos::RunningApp want{pid, "Tolvane Under Test", entry_};
    EXPECT_TRUE(wait_for([&] {
        const auto apps = macos::running_apps();
        return std::find(apps.begin(), apps.end(), want) != apps.end();
    })) << take(tl_running_apps());
    const std::string lines = take(tl_running_apps());
    EXPECT_EQ(lines.back(), '\n') << "every line ends with a newline";

    // Not applications of the window manager: refused, left alone.
    idle_.start("sleep", {"600"});
    ASSERT_TRUE(idle_.waitForStarted(30000));
    EXPECT_EQ(tl_quit_app(int32_t(idle_.processId()), 1), 0);
    EXPECT_EQ(tl_quit_app(int32_t(::getpid()), 1), 0);
    EXPECT_EQ(tl_quit_app(0, 1), 0);
    EXPECT_EQ(idle_.state(), QProcess::Running);

    // Graceful: its window closes.
    EXPECT_EQ(tl_quit_app(pid, 0), 1);
    EXPECT_TRUE(wait_for(
        [&] {
            return tool("xdotool", {"search", "--onlyvisible", "--name", "^shown$"}).isEmpty();
        },
        60000))
        << "the window stayed";
    // Forced: the process ends (a program without windows isn't listed: open one first).
    if (app_.state() == QProcess::Running) {
        app_.kill();
        app_.waitForFinished(30000);
    }
    start_app();
    const auto second = int32_t(app_.processId());
    EXPECT_TRUE(wait_for([&] { return take(tl_running_apps()).find(std::to_string(second) + "\t") == 0; }));
    EXPECT_EQ(tl_quit_app(second, 1), 1);
    EXPECT_TRUE(app_.waitForFinished(60000));
    EXPECT_EQ(app_.exitStatus(), QProcess::CrashExit) << "killed";
}

TEST_F(X11Apps, ShowDesktopToggles) {
    auto showing = [&] { return tool("xprop", {"-root", "_NET_SHOWING_DESKTOP"}); };
    EXPECT_EQ(tl_show_desktop(), 1);
    EXPECT_TRUE(wait_for([&] { return showing().endsWith("= 1"); })) << showing().toStdString();
    EXPECT_EQ(tl_show_desktop(), 1);
    EXPECT_TRUE(wait_for([&] { return showing().endsWith("= 0"); })) << showing().toStdString();
}

}  // namespace
