// The real program on a private X server (openbox) and session bus, started
// on a fresh data folder without a folder to open: the welcome guide comes up
// by itself, is clicked through to its end, hands over to a file-manager
// window, and doesn't come up again on the next start; the launcher's Welcome
// command and the application menu's entry bring it back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;

class X11Onboarding : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool";
        if (!x_.start(true))
            GTEST_SKIP() << x_.why();
        ASSERT_TRUE(x_.managed()) << "openbox didn't start managing the screen";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", QString::fromStdString(x_.display()));
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("TOLVANE_SETTINGS", QString::fromStdString(dir_ / "data"));
        env_.insert("HOME", QString::fromStdString(dir_.mkdir("home")));
        env_.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_ / "home/.config"));
    }
    void TearDown() override { stop(); }

    void start() {
        app_.setProcessEnvironment(env_);
        app_.start(TOLVANE_BINARY, {});
        ASSERT_TRUE(app_.waitForStarted(10000));
    }
    void stop() {
        if (app_.state() == QProcess::NotRunning)
            return;
        app_.terminate();
        if (!app_.waitForFinished(10000))
            app_.kill(), app_.waitForFinished(5000);
    }

    QString tool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString window_named(const QString& title) {
        return tool({"search", "--onlyvisible", "--name", "^" + title + "$"}).section('\n', 0, 0);
    }
    QJsonObject saved() {
        QFile f(QString::fromStdString(dir_ / "data/settings.json"));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject{};
    }

    testing_support::TempDir dir_;
    testing_support::XServer x_;
    QProcess app_;
    QProcessEnvironment env_;
};

TEST_F(X11Onboarding, FirstStartShowsTheGuideOnceAndFinishingOpensAWindow) {
    start();
    QString guide;
    ASSERT_TRUE(wait_for([&] { return !(guide = window_named("Welcome to Tolvane")).isEmpty(); }))
        << "no welcome window";
    // Marked before anything is clicked: leaving the guide any way is enough.
    ASSERT_TRUE(wait_for([&] { return saved()["onboarded"].toBool(); }));
    EXPECT_TRUE(window_named("home").isEmpty()) << "the guide comes alone on a first start";

    // The next button sits at the footer's right end on every step: Get
    // Started, three times Continue, then Start Using Tolvane.
    for (int i = 0; i < 5; ++i)
        tool({"mousemove", "--window", guide, "860", "598", "click", "1"});
    EXPECT_TRUE(wait_for([&] { return window_named("Welcome to Tolvane").isEmpty(); })) << "the guide stayed";
    EXPECT_TRUE(wait_for([&] { return !window_named("home").isEmpty(); })) << "no file-manager window after it";

    stop();
    start();
    ASSERT_TRUE(wait_for([&] { return !window_named("home").isEmpty(); })) << "no window on the second start";
    EXPECT_TRUE(window_named("Welcome to Tolvane").isEmpty());
}

TEST_F(X11Onboarding, LauncherCommandAndMenuEntryOpenTheGuide) {
    QDir().mkpath(QString::fromStdString(dir_ / "data"));
    QFile seed(QString::fromStdString(dir_ / "data/settings.json"));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("{\"onboarded\": true}\n");
    seed.close();
    start();
    QString home;
    ASSERT_TRUE(wait_for([&] { return !(home = window_named("home")).isEmpty(); }));

    // "welcome" in Quick Open, from a second launch, and Return.
    QProcess second;
    second.setProcessEnvironment(env_);
    second.start(TOLVANE_BINARY, {"--quick-open", "welcome"});
    ASSERT_TRUE(second.waitForFinished(20000));
    auto panel = [&] { return tool({"search", "--name", "^Quick Open$"}).section('\n', 0, 0); };
    ASSERT_TRUE(wait_for([&] { return !panel().isEmpty() && tool({"getactivewindow"}) == panel(); }))
        << "the launcher didn't come to the front";
    tool({"key", "--clearmodifiers", "Return"});
    QString guide;
    ASSERT_TRUE(wait_for([&] { return !(guide = window_named("Welcome to Tolvane")).isEmpty(); }))
        << "the Welcome command opened no guide";

    // Closed through the window manager: a file-manager window is open, so none is added.
    ASSERT_TRUE(wait_for([&] { return tool({"getactivewindow"}) == guide; }));
    tool({"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(wait_for([&] { return window_named("Welcome to Tolvane").isEmpty(); }));
    EXPECT_EQ(tool({"search", "--onlyvisible", "--name", "^home$"}).split('\n').size(), 1);

    // The application menu's third entry, from the keyboard.
    ASSERT_TRUE(wait_for([&] {
        tool({"windowactivate", home});
        return tool({"getactivewindow"}) == home;
    }));
    tool({"key", "--clearmodifiers", "--delay", "100", "alt+t"});
    tool({"key", "--clearmodifiers", "--delay", "100", "Down", "Down", "Return"});
    EXPECT_TRUE(wait_for([&] { return !window_named("Welcome to Tolvane").isEmpty(); }))
        << "the menu entry opened no guide";
}

// Step 3's Ctrl+Alt+Space pill is written to the settings and grabbed at
// once: the key opens Quick Open while the guide is still up.
TEST_F(X11Onboarding, QuickOpenChoiceIsGrabbedAtOnce) {
    start();
    QString guide;
    ASSERT_TRUE(wait_for([&] { return !(guide = window_named("Welcome to Tolvane")).isEmpty(); }));
    // The fourth page dot, then the third choice pill of the Quick Open row;
    // again while the content is still rising into place (both clicks are
    // harmless to repeat).
    ASSERT_TRUE(wait_for([&] {
        tool({"mousemove", "--window", guide, "99", "598", "click", "1"});
        tool({"mousemove", "--window", guide, "437", "256", "click", "1"});
        return wait_for([&] { return saved()["quick_open_shortcut"].toString() == "ctrl-alt-space"; }, 2000);
    })) << saved()["quick_open_shortcut"].toString().toStdString();
    auto panel = [&] { return tool({"search", "--onlyvisible", "--name", "^Quick Open$"}).section('\n', 0, 0); };
    ASSERT_TRUE(wait_for([&] {
        if (!panel().isEmpty())
            return true;
        tool({"key", "--clearmodifiers", "ctrl+alt+space"});
        return wait_for([&] { return !panel().isEmpty(); }, 2000);
    })) << "Ctrl+Alt+Space didn't open Quick Open";
}

}  // namespace
