// The real program on a private X server and session bus: its status item
// registers with the desktop's tray (a stand-in watcher) showing the fixed
// rows, and Quick Open's hot key (Super+Space by default) is registered at
// start-up; its press opens the launcher panel.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include "support/onboarded.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

TEST(X11App, StatusItemAndQuickOpenHotKeyAreThereAtStartUp) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs xdotool";
    auto& x = XServer::shared(true);
    if (!x.running())
        GTEST_SKIP() << x.why();
    testing_support::TempDir dir(testing_support::home_base());
    QProcess watcher;
    watcher.start("/usr/bin/python3", {SNI_WATCHER, "watch"});
    QString watched;
    auto watcher_says = [&](const char* what) {
        watched += QString::fromUtf8(watcher.readAllStandardOutput());
        return watched.contains(what);
    };
    ASSERT_TRUE(wait_for([&] { return watcher_says("ready"); }, 20000));

    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("TOLVANE_SETTINGS", QString::fromStdString(dir / "data"));
    testing_support::mark_onboarded(dir / "data");
    QProcess app;
    app.setProcessEnvironment(env);
    testing_support::die_with_parent(app);
    app.start(TOLVANE_BINARY, {QString::fromStdString(dir.mkdir("folder"))});
    ASSERT_TRUE(app.waitForStarted(10000));
    // A whole "item SERVICE PATH" line: the pipe may hand it over in pieces.
    const QRegularExpression item_line("^item (\\S+) (/\\S*)$", QRegularExpression::MultilineOption);
    QRegularExpressionMatch registered;
    ASSERT_TRUE(wait_for(
        [&] {
            watcher_says("");
            registered = item_line.match(watched);
            return registered.hasMatch();
        },
        30000))
        << "no status item: " << watched.toStdString();

    const QStringList item = {registered.captured(1), registered.captured(2)};
    // The item registers before its menu is exported: read until the menu is there.
    QStringList menu;
    QString errors;
    ASSERT_TRUE(wait_for(
        [&] {
            QProcess reader;
            reader.start("/usr/bin/python3", {SNI_WATCHER, "dump", item.value(0), item.value(1)});
            if (!reader.waitForFinished(30000))
                return false;
            errors = QString::fromUtf8(reader.readAllStandardError());
            menu = QString::fromUtf8(reader.readAllStandardOutput()).trimmed().split('\n');
            return menu.size() > 2;
        },
        60000))
        << errors.toStdString();
    EXPECT_EQ(menu.value(0), "title: Tolvane");
    EXPECT_EQ(menu.value(1), "New Tolvane Window");
    EXPECT_TRUE(menu.contains("Open at Login"));
    EXPECT_EQ(menu.value(menu.size() - 1), "Quit Tolvane");

    // The hot key is grabbed by the program: its press opens the launcher panel.
    auto panel_open = [] { return !XServer::run("xdotool", {"search", "--name", "^Quick Open$"}).trimmed().isEmpty(); };
    EXPECT_TRUE(wait_for(
        [&] {
            if (panel_open())
                return true;
            XServer::run("xdotool", {"key", "super+space"});
            return wait_for(panel_open, 3000);
        },
        30000))
        << "program " << (app.state() == QProcess::Running ? "running" : "ended") << ", exit code " << app.exitCode();
    app.kill();
    app.waitForFinished(5000);
    watcher.kill();
    watcher.waitForFinished(5000);
}

}  // namespace
