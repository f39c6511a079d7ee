// Keyboard-cleaning mode on a private X server with openbox: keys and clicks
// are swallowed while the panel counts down, Done and the countdown end it,
// and the grabs go at the deadline even when the main thread hangs. CTest
// runs the clicks once more at twice the scale.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "native/tl_clean.h"
#include "native/tl_x11.h"
#include "support/wait_for.h"
#include "support/x_placed.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

// Whether another client could take the keyboard now (it lets go at once).
bool keyboard_free() {
    int n = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &n);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* r = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool free = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_disconnect(c);
    return free;
}

// Where xdotool is to click for a point of a widget: the server's pixels,
// Qt's coordinates scaled about the screen's top left corner.
QPoint in_pixels(const QWidget& w, QPoint at) {
    const QPoint global = w.mapToGlobal(at);
    const QScreen* screen = w.screen();
    const QPoint origin = screen->geometry().topLeft();
    return origin + (global - origin) * screen->devicePixelRatio();
}

QWidget* panel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "CleaningPanel" && w->isVisible())
            return w;
    return nullptr;
}

class X11Clean : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool";
        edit_.setWindowTitle("cleaning-target");
        edit_.resize(300, 40);
        edit_.show();
        edit_.activateWindow();
        ASSERT_TRUE(wait_for([&] { return edit_.hasFocus() && testing_support::placed(edit_); }, 20000));
    }
    void TearDown() override { tl_clean_stop(); }
    void type(const char* text) { XServer::run("xdotool", {"type", "--delay", "20", text}); }

    QLineEdit edit_;
};

TEST_F(X11Clean, SwallowsKeysAndClicksUntilDone) {
    EXPECT_EQ(tl_clean_keyboard(0), 0);
    ASSERT_EQ(tl_clean_keyboard(30), 1);
    EXPECT_EQ(tl_clean_keyboard(30), 0);  // already on
    ASSERT_TRUE(wait_for([] { return panel() != nullptr; }));
    EXPECT_EQ(panel()->size(), QSize(340, 220));
    EXPECT_EQ(panel()->findChild<QLabel*>("Countdown")->text(), "Keys and clicks are off · 30 s");
    type("abc");
    const QPoint in_edit = in_pixels(edit_, QPoint(20, 20));
    XServer::run("xdotool", {"mousemove", QString::number(in_edit.x()), QString::number(in_edit.y()), "click", "1"});
    EXPECT_TRUE(wait_for([] { return tl_clean_swallowed() >= 4; }, 20000));
    EXPECT_EQ(edit_.text(), "");
    EXPECT_FALSE(keyboard_free());

    // Done still works: the click ends the mode at once.
    // Clicked where Qt has the panel: once the window manager placed it.
    ASSERT_TRUE(wait_for([] { return panel() && testing_support::placed(*panel()); }));
    auto* done = panel()->findChild<QPushButton*>();
    const QPoint centre = in_pixels(*done, done->rect().center());
    XServer::run("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(wait_for([] { return panel() == nullptr && !tl_clean_grabbed(); }, 20000));
    EXPECT_TRUE(keyboard_free());
    edit_.activateWindow();
    ASSERT_TRUE(wait_for([&] { return edit_.hasFocus(); }, 20000));
    type("ok");
    EXPECT_TRUE(wait_for([&] { return edit_.text() == "ok"; }, 20000));
}

TEST_F(X11Clean, CountdownEndsTheModeOnTime) {
    ASSERT_EQ(tl_clean_keyboard(2), 1);
    ASSERT_TRUE(wait_for([] { return panel() != nullptr; }));
    auto* label = panel()->findChild<QLabel*>("Countdown");
    EXPECT_TRUE(wait_for([&] { return label->text() == "Keys and clicks are off · 1 s"; }, 20000));
    EXPECT_TRUE(wait_for([] { return panel() == nullptr; }, 20000));
    EXPECT_FALSE(tl_clean_grabbed());
    EXPECT_TRUE(keyboard_free());
}

TEST_F(X11Clean, WatchdogLetsGoWhileTheMainThreadHangs) {
    ASSERT_EQ(tl_clean_keyboard(1), 1);
    ASSERT_FALSE(keyboard_free());
    // The main thread never returns to its event loop here, so neither the
    // countdown nor the safety-net timer can run: only the watchdog can let go
    // (at 1 + 3 s).
    const auto start = std::chrono::steady_clock::now();
    bool freed = false;
    while (!freed && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        freed = !tl_clean_grabbed() && keyboard_free();
        if (!freed)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(freed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
}

}  // namespace
