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

#include "support/process.h"
#include "support/wait_for.h"
#include "support/x_geometry.h"
#include "support/x_program.h"

namespace {

using testing_support::active_window;
using testing_support::visible_window;
using testing_support::wait_for;
using testing_support::wait_shown_and_focused;
using testing_support::xdotool;

class X11Onboarding : public testing_support::XProgramTest {
protected:
    void SetUp() override {
        set_up_x(true, {"xdotool", "import"});
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.insert("HOME", QString::fromStdString(dir_.mkdir("home")));
        env_.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_ / "home/.config"));
    }

    QJsonObject saved() {
        QFile f(QString::fromStdString(dir_ / "data/settings.json"));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject{};
    }

    // A point of the guide's footer, `from_right` (else from the left) and
    // 42 pixels above its bottom edge, on the screen: the footer keeps to
    // the bottom as the guide grows to hold a taller step. Null while the
    // guide isn't there.
    static QPoint footer_point(const QString& guide, int x, bool from_right) {
        const QRect r = testing_support::client_rect(guide);
        if (r.isEmpty())
            return {};
        return {from_right ? r.x() + r.width() - x : r.x() + x, r.y() + r.height() - 42};
    }
    static void click_at(QPoint at) {
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
    // Whether the guide shows step `step`: its page dot, three times as
    // wide as the others (8 pixels, 7 apart, from 34 on), is lit white.
    static bool shows_step(const QString& guide, int step) {
        const QPoint dot = footer_point(guide, 46 + 15 * step, false);
        return !dot.isNull() && testing_support::screen_pixel(dot) == "#FFFFFF";
    }
};

TEST_F(X11Onboarding, FirstStartShowsTheGuideOnceAndFinishingOpensAWindow) {
    start();
    QString guide;
    ASSERT_TRUE(wait_for([&] { return !(guide = visible_window("Welcome to Tolvane")).isEmpty(); }))
        << "no welcome window";
    // Marked before anything is clicked: leaving the guide any way is enough.
    ASSERT_TRUE(wait_for([&] { return saved()["onboarded"].toBool(); }));
    EXPECT_TRUE(visible_window("home").isEmpty()) << "the guide comes alone on a first start";

    // The next button sits at the footer's right end on every step: Get
    // Started, three times Continue, then Start Using Tolvane. Each click
    // waits for the step it leads to; one the guide missed while it grew to
    // hold a taller step is made again.
    ASSERT_TRUE(wait_for([&] { return shows_step(guide, 0); })) << "the guide's first step isn't drawn";
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        auto arrived = [&] {
            return step < 5 ? shows_step(guide, step) : visible_window("Welcome to Tolvane").isEmpty();
        };
        ASSERT_TRUE(wait_for([&] {
            if (const QPoint next = footer_point(guide, 60, true); !next.isNull())
                click_at(next);
            return wait_for(arrived, 30000);
        })) << "the guide stayed";
    }
    EXPECT_TRUE(wait_for([&] { return !visible_window("home").isEmpty(); })) << "no file-manager window after it";

    stop();
    start();
    ASSERT_TRUE(wait_for([&] { return !visible_window("home").isEmpty(); })) << "no window on the second start";
    EXPECT_TRUE(visible_window("Welcome to Tolvane").isEmpty());
}

TEST_F(X11Onboarding, LauncherCommandAndMenuEntryOpenTheGuide) {
    QDir().mkpath(QString::fromStdString(dir_ / "data"));
    QFile seed(QString::fromStdString(dir_ / "data/settings.json"));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("{\"onboarded\": true}\n");
    seed.close();
    start();
    QString home;
    ASSERT_TRUE(wait_for([&] { return !(home = visible_window("home")).isEmpty(); }));

    // "welcome" in Quick Open, from a second launch, and Return.
    QProcess second;
    second.setProcessEnvironment(env_);
    testing_support::die_with_parent(second);
    second.start(TOLVANE_BINARY, {"--quick-open", "welcome"});
    ASSERT_TRUE(second.waitForFinished(20000));
    ASSERT_FALSE(wait_shown_and_focused("Quick Open").isEmpty()) << "the launcher didn't come to the front";
    xdotool({"key", "--clearmodifiers", "Return"});
    QString guide;
    ASSERT_TRUE(wait_for([&] { return !(guide = visible_window("Welcome to Tolvane")).isEmpty(); }))
        << "the Welcome command opened no guide";

    // Closed through the window manager: a file-manager window is open, so none is added.
    ASSERT_EQ(wait_shown_and_focused("Welcome to Tolvane"), guide);
    xdotool({"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(wait_for([&] { return visible_window("Welcome to Tolvane").isEmpty(); }));
    EXPECT_EQ(xdotool({"search", "--onlyvisible", "--name", "^home$"}).split('\n').size(), 1);

    // The application menu's entry after About (no updater here), from the keyboard.
    ASSERT_TRUE(wait_for([&] {
        xdotool({"windowactivate", home});
        return active_window() == home;
    }));
    xdotool({"key", "--clearmodifiers", "--delay", "100", "alt+t"});
    xdotool({"key", "--clearmodifiers", "--delay", "100", "Down", "Return"});
    EXPECT_TRUE(wait_for([&] { return !visible_window("Welcome to Tolvane").isEmpty(); }))
        << "the menu entry opened no guide";
}

// Step 3's Ctrl+Alt+Space pill is written to the settings and grabbed at
// once: the key opens Quick Open while the guide is still up.
TEST_F(X11Onboarding, QuickOpenChoiceIsGrabbedAtOnce) {
    start();
    QString guide;
    ASSERT_TRUE(wait_for([&] { return !(guide = visible_window("Welcome to Tolvane")).isEmpty(); }));
    // The fourth page dot, then the third choice pill of the Quick Open row;
    // again while the content is still rising into place (both clicks are
    // harmless to repeat).
    ASSERT_TRUE(wait_for([&] {
        if (const QPoint dot = footer_point(guide, 99, false); !dot.isNull())
            click_at(dot);
        xdotool({"mousemove", "--window", guide, "437", "256", "click", "1"});
        return wait_for([&] { return saved()["quick_open_shortcut"].toString() == "ctrl-alt-space"; }, 2000);
    })) << saved()["quick_open_shortcut"].toString().toStdString();
    auto panel = [] { return visible_window("Quick Open"); };
    ASSERT_TRUE(wait_for([&] {
        if (!panel().isEmpty())
            return true;
        xdotool({"key", "--clearmodifiers", "ctrl+alt+space"});
        return wait_for([&] { return !panel().isEmpty(); }, 2000);
    })) << "Ctrl+Alt+Space didn't open Quick Open";
}

}  // namespace
