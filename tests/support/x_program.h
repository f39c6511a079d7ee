#pragma once
// The real program on a private X server, driven with xdotool as a user
// would: the fixture starts the server (and openbox when asked), gives the
// program an environment of its own (DISPLAY, the xcb platform, a data folder
// in a temporary folder inside the test's home, which is all the program
// indexes), starts and stops it, and finds its windows.
//
//   class X11Thing : public testing_support::XProgramTest {
//       void SetUp() override {
//           set_up_x(true);
//           if (IsSkipped() || HasFatalFailure()) return;
//           ...
//       }
//   };
//
// Window ids and titles come from xdotool. A window found by name can exist
// before it is mapped, so every lookup here asks for mapped windows only.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace testing_support {

// xdotool's answer, trimmed. The X server has set DISPLAY for the process.
inline QString xdotool(const QStringList& args) {
    return XServer::run("xdotool", args).trimmed();
}

// The id of the first mapped window titled exactly `title`; empty when none.
inline QString visible_window(const QString& title) {
    return xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).section('\n', 0, 0);
}

// The id of the window that has the input focus.
inline QString active_window() {
    return xdotool({"getactivewindow"});
}

// The title of the window that has the input focus.
inline std::string active_title() {
    return xdotool({"getactivewindow", "getwindowname"}).toStdString();
}

// Waits until a window titled `title` is mapped and has the input focus;
// its id, or empty when that didn't happen in time.
inline QString wait_shown_and_focused(const QString& title, int timeout_ms = kPatienceMs) {
    QString id;
    const bool shown = wait_for(
        [&] {
            id = visible_window(title);
            return !id.isEmpty() && active_window() == id;
        },
        timeout_ms);
    return shown ? id : QString();
}

// Presses keys ("ctrl+shift+n", "Escape") on the focused window, one after
// another, without the modifiers held at the time.
inline void press_keys(const QStringList& presses) {
    xdotool(QStringList{"key", "--clearmodifiers", "--delay", "60"} + presses);
}

// Presses a global hot key until the window titled `title` is shown, then
// waits for it to have the focus: a program still starting may not have
// grabbed its keys yet. It presses only while the window isn't shown, and
// gives each press long enough to show it on a busy machine, since a second
// press that comes after it shows closes it again.
inline bool press_until_focused(const QString& key, const QString& title) {
    return wait_for([&] {
        QString id = visible_window(title);
        if (id.isEmpty()) {
            xdotool({"key", key});
            wait_for([&] { return !(id = visible_window(title)).isEmpty(); }, 10000);
        }
        return !id.isEmpty() && active_window() == id;
    });
}

// Starts tests/support/x_window_helper (`program`) as a plain window of
// another application titled `title`; its id once it is mapped, empty when
// it never was.
inline QString start_plain_window(QProcess& p, const QString& program, const QString& title, int width = 400,
                                  int height = 300) {
    die_with_parent(p);
    p.start(program, {title, QString::number(width), QString::number(height)});
    if (!p.waitForStarted(10000))
        return {};
    QString id;
    wait_for([&] { return !(id = visible_window(title)).isEmpty(); });
    return id;
}

class XProgramTest : public ::testing::Test {
protected:
    // Skips without one of `tools` or an X server (its screen `screen`
    // pixels); fails when the window manager asked for doesn't manage the
    // screen. Then env_ holds DISPLAY, QT_QPA_PLATFORM=xcb and
    // TOLVANE_SETTINGS=data_dir().
    void set_up_x(bool window_manager, std::initializer_list<const char*> tools = {"xdotool"},
                  const QString& screen = QStringLiteral("1280x800x24")) {
        set_up_server(window_manager, tools, [&] { return x_.start(window_manager, screen); });
    }
    // As set_up_x, with two 1280x800 monitors side by side
    // (XServer::start_two_screens) and openbox.
    void set_up_two_screens(std::initializer_list<const char*> tools = {"xdotool"}) {
        set_up_server(true, tools, [&] { return x_.start_two_screens(true); });
    }

    void TearDown() override { stop(); }

    // Starts the program with env_ and these arguments.
    void start(const QStringList& args = {}) {
        ASSERT_FALSE(program_.isEmpty()) << "no program: define TOLVANE_BINARY or set program_";
        die_with_parent(app_);
        app_.setProcessEnvironment(env_);
        app_.start(program_, args);
        ASSERT_TRUE(app_.waitForStarted(30000));
    }
    // Asks the program to quit, and kills it when it doesn't.
    void stop() { testing_support::stop(app_); }

    // Runs a program with env_ and answers its standard output, trimmed.
    QString run_tool(const QString& program, const QStringList& args, int timeout_ms = 30000) {
        QProcess tool;
        tool.setProcessEnvironment(env_);
        tool.start(program, args);
        if (!tool.waitForFinished(timeout_ms))
            tool.kill(), tool.waitForFinished(5000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    std::string data_dir() const { return dir_ / "data"; }

    // Skips without one of `tools` or when `start` can't start the server.
    template <typename Start>
    void set_up_server(bool window_manager, std::initializer_list<const char*> tools, Start start) {
        for (const char* tool : tools)
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        if (!start())
            GTEST_SKIP() << x_.why();
        if (window_manager) {
            ASSERT_TRUE(x_.managed()) << "openbox didn't start managing the screen";
        }
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", QString::fromStdString(x_.display()));
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("TOLVANE_SETTINGS", QString::fromStdString(data_dir()));
    }

    TempDir dir_{home_base()};
    XServer x_;
    QProcess app_;
    QProcessEnvironment env_;
#ifdef TOLVANE_BINARY
    QString program_ = TOLVANE_BINARY;
#else
    QString program_;
#endif
};

}  // namespace testing_support
