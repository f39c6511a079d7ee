// The Settings window on a private X server: a shortcut recorded on the
// Windows page is grabbed from the X server and its press snaps (the grab it
// replaced is given back), the Clipboard page's switch stops and restarts
// the clipboard watcher's recording of other clients' copies, and its count
// is how many clips the next recording keeps.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "clips/history.h"
#include "clips/recording.h"
#include "clips/watch.h"
#include "hotkeys/hotkeys.h"
#include "hotkeys/slots.h"
#include "kestrin/fs.h"
#include "main/hooks.h"
#include "native/tl_pasteboard.h"
#include "settings/global.h"
#include "settings_window/window_ui.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_key_grabber.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::KeyGrabber;
using testing_support::XServer;

std::vector<int> snapped;

class X11SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::shared(true).running())
            GTEST_SKIP() << XServer::shared(true).why();
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "Qt isn't on the X server";
        if (QStandardPaths::findExecutable("xdotool").isEmpty() || QStandardPaths::findExecutable("xclip").isEmpty())
            GTEST_SKIP() << "needs xdotool and xclip";
        if (!settings::installed())
            settings::install(settings::Settings{});
        static bool started = [] {
            // As the application starts them: the hot-key service with the
            // window places registered from the settings and re-registered on
            // every change, and the clipboard watcher.
            hotkeys::init();
            hotkeys::handlers().snap = [](int place) { snapped.push_back(place); };
            static hotkeys::Registrations registrations;
            registrations.places(settings::current());
            settings::observe([] { registrations.places(settings::current()); });
            clips::init();
            return true;
        }();
        (void)started;
    }
    void TearDown() override {
        if (auto* w = settings_window::window())
            w->close();
        wait_for([] { return settings_window::window() == nullptr; });
        for (auto& p : owners_)
            if (p->state() != QProcess::NotRunning)
                p->kill(), p->waitForFinished(5000);
    }

    static void click(const char* id) {
        QWidget* c = settings_window::window()->findChild<QWidget*>(id);
        ASSERT_NE(c, nullptr) << id;
        QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    }

    void copy_elsewhere(const QByteArray& bytes) {
        auto& p = owners_.emplace_back(std::make_unique<QProcess>());
        p->start("xclip", {"-quiet", "-selection", "clipboard"});
        ASSERT_TRUE(p->waitForStarted(10000));
        p->write(bytes);
        p->closeWriteChannel();
    }
    static bool newest_is(const std::string& text) {
        auto list = clips::list();
        return !list.empty() && list.front().what == clips::What{clips::What::Text{text}};
    }

    std::vector<std::unique_ptr<QProcess>> owners_;
};

TEST_F(X11SettingsWindow, ARecordedPlaceShortcutIsGrabbedAndSnaps) {
    settings::update([](settings::Settings& s) {
        s.window_shortcuts.clear();
        s.window_shortcuts["left-half"] = "ctrl-alt-h";
    });
    KeyGrabber other;
    ASSERT_TRUE(wait_for([&] { return !other.can_grab(XKB_KEY_h, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1); }))
        << "the stored shortcut is ours";

    settings_window::open_on(5)->render();
    click("record200");
    // While recording, every hot key is given back to the server.
    EXPECT_TRUE(other.can_grab(XKB_KEY_h, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    QTest::keyClick(settings_window::window(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(settings::current().window_shortcuts.at("left-half"), "ctrl-alt-j");

    ASSERT_TRUE(wait_for([&] { return !other.can_grab(XKB_KEY_j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1); }))
        << "the recorded shortcut is grabbed";
    EXPECT_TRUE(wait_for([&] { return other.can_grab(XKB_KEY_h, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1); }))
        << "the one it replaced is let go";
    snapped.clear();
    XServer::run("xdotool", {"key", "ctrl+alt+j"});
    EXPECT_TRUE(wait_for([] { return !snapped.empty() && snapped.back() == 0; }));
}

TEST_F(X11SettingsWindow, ScreenshotKeysTheDesktopHoldsAreNamedWithAWayToChangeThem) {
    settings::update([](settings::Settings& s) { s.shots = settings::Shots{}; });
    auto* w = settings_window::open_on(6);
    w->render();
    auto warned = [w] {
        for (auto* l : w->findChildren<QLabel*>())
            if (l->text().contains("still take Shift+Super+4."))
                return true;
        return false;
    };
    EXPECT_FALSE(warned());
    KeyGrabber desktop;
    ASSERT_TRUE(desktop.hold(XKB_KEY_4, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));

    // No settings program for keyboard shortcuts: the warning, without a button to nowhere.
    const std::string path = qgetenv("PATH").toStdString();
    testing_support::TempDir bin;
    testing_support::EnvGuard env("PATH", bin.path());
    w->render();
    EXPECT_TRUE(warned()) << "the area capture's default key, held by the desktop";
    EXPECT_EQ(w->findChild<QWidget*>("keyboard-shortcuts"), nullptr);

    // A desktop with one: the button starts it on its keyboard page, as an argument vector.
    const std::string said = bin / "said";
    const std::string program = bin.write("gnome-control-center", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + said + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    env.set("PATH", bin.path() + ":" + path);
    env.set("XDG_CURRENT_DESKTOP", "GNOME");
    w->render();
    std::vector<std::string> told;
    const auto saved_notice = startup::hooks().notice;
    startup::hooks().notice = [&](const std::string& title, const std::string& detail) {
        told.push_back(title + " | " + detail);
    };
    click("keyboard-shortcuts");
    EXPECT_TRUE(wait_for([&] {
        auto text = kestrin::fs::read_file(said);
        return text.ok() && *text == "keyboard\n";
    }));
    EXPECT_TRUE(told.empty());
    // The program gone since the page was drawn: the failed start is told.
    std::filesystem::remove(program);
    click("keyboard-shortcuts");
    EXPECT_EQ(told, std::vector<std::string>{"Couldn't Open It | The desktop's keyboard settings didn't start."});
    startup::hooks().notice = saved_notice;
}

// A Quick Open shortcut another client holds is named on the Quick Open
// page; picking a free one takes the line away.
TEST_F(X11SettingsWindow, AQuickOpenShortcutAnotherClientHoldsIsNamed) {
    static hotkeys::Registrations launcher;
    KeyGrabber desktop;
    ASSERT_TRUE(desktop.hold(XKB_KEY_space, XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL));
    settings::update([](settings::Settings& s) { s.quick_open_shortcut = "ctrl-alt-space"; });
    launcher.launcher(settings::current());
    auto* w = settings_window::open_on(1);
    w->render();
    EXPECT_NE(w->findChild<QWidget*>("quick-open-taken"), nullptr);

    click("shift-cmd-space");
    launcher.launcher(settings::current());
    w->render();
    EXPECT_EQ(settings::current().quick_open_shortcut, "shift-cmd-space");
    EXPECT_EQ(w->findChild<QWidget*>("quick-open-taken"), nullptr);
    settings::update([](settings::Settings& s) { s.quick_open_shortcut = "off"; });
    launcher.launcher(settings::current());
}

TEST_F(X11SettingsWindow, TheHistorySwitchStopsAndRestartsRecording) {
    settings::update([](settings::Settings& s) { s.clipboard_history = true; });
    ASSERT_TRUE(wait_for([] { return clips::ENABLED.load(); }));
    copy_elsewhere("before the switch");
    ASSERT_TRUE(wait_for([] { return newest_is("before the switch"); }));

    settings_window::open_on(4)->render();
    click("clip-history");
    ASSERT_FALSE(settings::current().clipboard_history);
    ASSERT_TRUE(wait_for([] { return !clips::ENABLED.load(); }));
    const std::int64_t changes = tl_pasteboard_count();
    copy_elsewhere("while off");
    ASSERT_TRUE(wait_for([&] { return tl_pasteboard_count() > changes; }));
    // Give the watcher a pass it could record in, had it been on.
    clips::wake();
    QTest::qWait(0);
    EXPECT_TRUE(newest_is("before the switch")) << "nothing is recorded while history is off";

    ASSERT_TRUE(wait_for([] { return settings_window::window()->findChild<QWidget*>("clip-history") != nullptr; }));
    click("clip-history");
    ASSERT_TRUE(settings::current().clipboard_history);
    copy_elsewhere("after the switch");
    EXPECT_TRUE(wait_for([] { return newest_is("after the switch"); }));
}

// "Keep the last" on the Clipboard page is how many clips the history keeps
// once the next copy is recorded: the oldest unpinned ones go, pinned stay.
TEST_F(X11SettingsWindow, TheKeepCountTrimsTheHistoryAtTheNextCopy) {
    settings::update([](settings::Settings& s) {
        s.clipboard_history = true;
        s.clipboard_keep = 200;
    });
    ASSERT_TRUE(wait_for([] { return clips::ENABLED.load(); }));
    clips::history().change([](std::vector<clips::Clip>& list) {
        list.clear();
        for (std::uint64_t i = 0; i < 60; ++i) {
            clips::Clip c;
            c.id = 1000 + i;
            c.pinned = i == 59;  // the oldest
            c.what = clips::What{clips::What::Text{"old " + std::to_string(i)}};
            list.push_back(c);
        }
        return true;
    });
    settings_window::open_on(4)->render();
    click("keep0");
    ASSERT_EQ(settings::current().clipboard_keep, 50u);
    copy_elsewhere("the newest copy");
    ASSERT_TRUE(wait_for([] { return newest_is("the newest copy"); }));
    const auto list = clips::list();
    ASSERT_EQ(list.size(), 51u) << "50 unpinned and the pinned one";
    EXPECT_EQ(list[49].what, (clips::What{clips::What::Text{"old 48"}}));
    EXPECT_TRUE(list.back().pinned);
}

}  // namespace
