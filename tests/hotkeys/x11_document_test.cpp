// The front window's document, read from the accessibility tree: a stand-in
// application (a11y_app.py) on a private accessibility bus owns the active
// X window (a plain client whose _NET_WM_PID names the stand-in).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>

#include "native/tl_x11.h"
#include "support/bus_config.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

std::optional<std::string> document() {
    char* d = tl_front_document();
    if (!d)
        return std::nullopt;
    std::string out = d;
    std::free(d);
    return out;
}

class X11Document : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server";
        for (const char* tool : {"xdotool", "xprop", "dbus-daemon"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        const std::string conf = testing_support::write_bus_config(
            std::string(std::getenv("HOME")) + "/accessibility-bus", "session", {});
        bus_.start("dbus-daemon", {QString::fromStdString("--config-file=" + conf), "--nofork", "--print-address"});
        ASSERT_TRUE(wait_for([&] { return bus_.canReadLine(); }, 20000)) << "no accessibility bus";
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        ::setenv("AT_SPI_BUS_ADDRESS", address_.toUtf8().constData(), 1);
        window_.start(X_WINDOW_HELPER, {"document-app"});
        ASSERT_TRUE(window_.waitForStarted(10000));
        ASSERT_TRUE(wait_for(
            [&] {
                XServer::run("xdotool", {"search", "--name", "^document-app$", "windowactivate"});
                return tl_front_pid() == window_.processId();
            },
            20000));
        id_ = XServer::run("xdotool", {"search", "--name", "^document-app$"}).trimmed().section('\n', 0, 0);
    }
    void TearDown() override {
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        for (QProcess* p : {&app_, &window_, &bus_})
            if (p->state() != QProcess::NotRunning)
                p->kill(), p->waitForFinished(5000);
    }

    // Starts the stand-in application with this document and gives it the window.
    void open(const QString& url) {
        if (app_.state() != QProcess::NotRunning)
            app_.kill(), app_.waitForFinished(5000);
        app_.start("/usr/bin/python3", {A11Y_APP, address_, url});
        bool ready = false;
        ASSERT_TRUE(wait_for(
            [&] {
                ready = ready || (app_.canReadLine() && app_.readLine().startsWith("ready"));
                return ready;
            },
            20000))
            << app_.readAllStandardError().toStdString();
        const QString pid = QString::number(app_.processId());
        XServer::run("xprop", {"-id", id_, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", pid});
        ASSERT_TRUE(wait_for([&] { return tl_front_pid() == app_.processId(); }, 20000));
    }

    QProcess bus_, window_, app_;
    QString address_, id_;
};

TEST_F(X11Document, TheActiveWindowsDocument) {
    struct Case {
        const char* url;
        std::optional<std::string> document;
    };
    const Case cases[] = {
        // A file URL gives its path, decoded; other URLs stand as they are.
        {"file:///tmp/a%20b/n%C3%A4me.txt", "/tmp/a b/näme.txt"},
        {"https://example.org/page?q=1", "https://example.org/page?q=1"},
        // No document, or one on another host, is no path here.
        {"", std::nullopt},
        {"file://elsewhere/tmp/x.txt", std::nullopt},
        {"file://localhost/tmp/x.txt", "/tmp/x.txt"},
        {"file:///tmp/nul%00.txt", std::nullopt},
        // Bytes that aren't UTF-8 stay as they are.
        {"file:///tmp/caf%E9.txt", "/tmp/caf\xE9.txt"},
    };
    for (const Case& c : cases) {
        open(c.url);
        EXPECT_EQ(document(), c.document) << c.url;
    }
}

TEST_F(X11Document, NothingWithoutTheApplicationOrForOurOwnWindow) {
    // The window's process isn't on the accessibility bus.
    EXPECT_EQ(document(), std::nullopt);

    open("file:///tmp/doc.txt");
    ASSERT_EQ(document(), "/tmp/doc.txt");
    // Our own window in front: nothing, whatever the tree holds.
    QWidget own;
    own.setWindowTitle("own-window");
    own.resize(200, 100);
    own.show();
    ASSERT_TRUE(wait_for(
        [&] {
            XServer::run("xdotool", {"search", "--name", "^own-window$", "windowactivate"});
            return tl_front_pid() == ::getpid();
        },
        20000));
    EXPECT_EQ(document(), std::nullopt);
}

}  // namespace
