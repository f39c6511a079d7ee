#pragma once
// A private X server (Xvfb) for one test process, optionally with openbox as
// its window manager. It picks the first free display of a small range, points
// DISPLAY at it (and clears WAYLAND_DISPLAY) and stops everything it started
// when it goes away. TOLVANE_TEST_X_DISPLAYS="FIRST-LAST" moves the range
// (default 101-109), so that runs side by side don't contend for numbers.
//
//   testing_support::XServer x;
//   if (!x.start()) GTEST_SKIP() << x.why();
//
// start_two_screens() gives two 1280x800 monitors side by side instead. Xvfb
// keeps one monitor whatever xrandr asks, so that server is Xorg with the
// dummy video driver, no input devices of the machine and no VT switch.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "support/wait_for.h"

namespace testing_support {

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { end({&wm_, &xvfb_}); }

    // Starts Xvfb (and openbox when asked) with a screen of `size` pixels
    // ("WIDTHxHEIGHTxDEPTH"). False with why() set when a needed program is
    // missing; a server that can't start fails the test.
    bool start(bool window_manager = false, const QString& size = QStringLiteral("1280x800x24")) {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            return why_ = "needs Xvfb", false;
        return start_server(window_manager, [size](int n) {
            return std::pair<QString, QStringList>{
                "Xvfb", {QStringLiteral(":%1").arg(n), "-screen", "0", size, "-nolisten", "tcp", "-noreset"}};
        });
    }

    // Two monitors, left and right, each 1280x800. False with why() set when
    // Xorg or its dummy driver is missing or can't run here.
    bool start_two_screens(bool window_manager = false) {
        const QString xorg = QFile::exists("/usr/lib/xorg/Xorg") ? "/usr/lib/xorg/Xorg"
                                                                   : QStandardPaths::findExecutable("Xorg");
        if (xorg.isEmpty() || !QFile::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"))
            return why_ = "needs Xorg and its dummy video driver (xserver-xorg-video-dummy)", false;
        if (!conf_dir_.isValid())
            return why_ = "no temporary folder for the Xorg configuration", false;
        const QString conf = conf_dir_.filePath("xorg.conf");
        {
            QFile f(conf);
            if (!f.open(QIODevice::WriteOnly))
                return why_ = "can't write the Xorg configuration", false;
            f.write(R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "2560x800" 166.92 2560 2688 2960 3360 800 801 804 828 -HSync +Vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "2560x800"
    Virtual 2560 800
  EndSubSection
EndSection
)");
        }
        const QString log = conf_dir_.filePath("xorg.log");
        if (!start_server(false, [&](int n) {
                return std::pair<QString, QStringList>{xorg,
                                                       {QStringLiteral(":%1").arg(n), "-config", conf, "-logfile", log,
                                                        "-nolisten", "tcp", "-noreset", "-novtswitch", "-sharevts"}};
            }))
            return false;
        // One output spans both monitors (the pointer stays inside outputs);
        // the left monitor takes it.
        run("xrandr", {"--setmonitor", "left", "1280/338x800/211+0+0", "DUMMY0"});
        run("xrandr", {"--setmonitor", "right", "1280/338x800/211+1280+0", "none"});
        if (!run("xrandr", {"--listmonitors"}).contains("Monitors: 2"))
            return why_ = "Xorg didn't take the two monitors", false;
        return !window_manager || start_window_manager();
    }
    // Whether the window manager asked of start() manages the screen.
    bool managed() const { return managed_; }

    // Stops the window manager, for a test that takes its part;
    // start_window_manager() brings it back.
    void stop_window_manager() {
        end({&wm_});
        managed_ = false;
    }

    // One server for the whole test process, started on first use (tests of
    // one process share it; CTest runs each test in a process of its own).
    static XServer& shared(bool window_manager = false) {
        static XServer server;  // stopped when the process exits
        static const bool started = server.start(window_manager);
        (void)started;
        return server;
    }
    bool running() const { return !display_.empty(); }

    const std::string& display() const { return display_; }
    const std::string& why() const { return why_; }

    // Runs a program on this display and answers its standard output.
    static QString run(const QString& program, const QStringList& args, int timeout_ms = 20000) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(timeout_ms))
            p.kill(), p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    // Starts the server `command` gives for a display number on the first
    // free one, then the window manager when asked.
    template <typename Command>
    bool start_server(bool window_manager, Command command) {
        // A test that crashes takes its server and window manager with it.
        wm_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        if (window_manager && QStandardPaths::findExecutable("openbox").isEmpty())
            return why_ = "needs openbox", false;
        int first = 101, last = 109;
        if (const char* range = std::getenv("TOLVANE_TEST_X_DISPLAYS")) {
            int a = 0, b = 0;
            if (std::sscanf(range, "%d-%d", &a, &b) == 2 && 0 < a && a <= b)
                first = a, last = b;
        }
        for (int n = first; n <= last && display_.empty(); ++n) {
            if (taken(n))
                continue;
            // The server writes its display number to -displayfd once it takes
            // clients. Two processes can race for one number: the loser exits
            // without writing, which closes the pipe.
            int ready[2];
            if (::pipe2(ready, O_CLOEXEC) != 0)
                return why_ = "no pipe for the server's start", false;
            const int write_end = ready[1];
            xvfb_.setChildProcessModifier([write_end] {
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                ::fcntl(write_end, F_SETFD, 0);
            });
            auto [program, args] = command(n);
            xvfb_.start(program, args << "-displayfd" << QString::number(write_end));
            ::close(write_end);
            const bool started = xvfb_.waitForStarted(5000);
            const bool ours = started && read_line(ready[0], 20000) == std::to_string(n);
            ::close(ready[0]);
            if (ours)
                display_ = ":" + std::to_string(n);
            else
                end({&xvfb_});
        }
        if (display_.empty())
            return why_ = "no free display between :" + std::to_string(first) + " and :" + std::to_string(last), false;
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("XDG_SESSION_TYPE", "x11", 1);
        // The server takes clients once it wrote its number; its keyboard
        // rules show it answers ours.
        if (!wait_for([] { return !run("xprop", {"-root", "_XKB_RULES_NAMES"}).isEmpty(); }, 20000))
            return why_ = "the X server doesn't answer", false;
        return !window_manager || start_window_manager();
    }

public:
    // Starts openbox on the server; true also when it doesn't manage the
    // screen in time (managed() tells).
    bool start_window_manager() {
        if (QStandardPaths::findExecutable("openbox").isEmpty())
            return why_ = "needs openbox", false;
        wm_.start("openbox", {"--sm-disable"});
        // openbox announces itself through _NET_SUPPORTING_WM_CHECK; a
        // window mapped before it manages the screen is never activated.
        managed_ = wm_.waitForStarted(10000) &&
                   wait_for([] { return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); },
                            60000) &&
                   answers_root_messages();
        return true;
    }

private:
    // openbox announces itself before its event loop runs, and a window
    // mapped in between can stay unmanaged: a changed desktop count seen on
    // the root window shows the loop is running. Messages sent before it are
    // lost, so each try sends again.
    static bool answers_root_messages() {
        auto count_becomes = [](const char* n) {
            // The first message usually comes too early: the next goes soon,
            // later ones less often, so as not to flood a slow openbox.
            int patience_ms = 50;
            return wait_for(
                [n, &patience_ms] {
                    run("xdotool", {"set_num_desktops", n});
                    const bool seen = wait_for(
                        [n] {
                            return run("xprop", {"-root", "_NET_NUMBER_OF_DESKTOPS"}).trimmed().endsWith(n);
                        },
                        patience_ms);
                    patience_ms = std::min(2 * patience_ms, 2000);
                    return seen;
                },
                60000);
        };
        return count_becomes("5") && count_becomes("4");
    }

    // The first line written to `fd` (without its end), or empty when the
    // writer closes it or `timeout_ms` passes first.
    static std::string read_line(int fd, int timeout_ms) {
        std::string line;
        QDeadlineTimer deadline(timeout_ms);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int polled = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0)
                return {};
            char c;
            const ssize_t got = ::read(fd, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return {};
            if (c == '\n')
                return line;
            line += c;
        }
    }

    // Asks each process to end, all at once, and kills those that are still
    // there after a short grace. Waiting on a process that already ended
    // returns at once, with or without an event loop.
    static void end(std::initializer_list<QProcess*> processes) {
        for (QProcess* p : processes)
            if (p->state() != QProcess::NotRunning)
                p->terminate();
        for (QProcess* p : processes)
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(2000))
                p->kill(), p->waitForFinished(5000);
    }

    // A display is taken while its lock file names a live process; Xvfb
    // itself replaces a lock left by a server that was killed.
    static bool taken(int n) {
        QFile f(QString::fromStdString("/tmp/.X" + std::to_string(n) + "-lock"));
        if (!f.open(QIODevice::ReadOnly))
            return f.exists();
        const long long pid = f.readAll().trimmed().toLongLong();
        return pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
    }

    QProcess xvfb_, wm_;
    QTemporaryDir conf_dir_;
    std::string display_, why_;
    bool managed_ = false;
};

}  // namespace testing_support
