// Global hot keys on a private X server: an XTest press (xdotool) of a
// registered combination delivers its id, a combination another client holds
// is "taken", and suspension really gives the grabs back to the server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "hotkeys/hotkeys.h"
#include "native/tl_x11.h"
#include "support/wait_for.h"
#include "support/x_key_grabber.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::KeyGrabber;
using testing_support::XServer;

std::mutex pressed_mutex;
std::vector<uint32_t> pressed;

void record(uint32_t id) {
    std::lock_guard lock(pressed_mutex);
    pressed.push_back(id);
}

bool was_pressed(uint32_t id) {
    std::lock_guard lock(pressed_mutex);
    for (auto p : pressed)
        if (p == id)
            return true;
    return false;
}

class X11HotKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool";
        if (!XServer::shared().running())
            GTEST_SKIP() << XServer::shared().why();
        ASSERT_TRUE(tl_x11_available());
        tl_hot_keys_listen(&record);
        hotkeys::reset_for_tests();
        // The grabs an earlier test of this process made are still held.
        for (uint32_t id = 0; id < 128; ++id)
            tl_hot_key_set(id, -1, 0);
    }
    void press(const char* keys) { XServer::run("xdotool", {"key", keys}); }
};

TEST_F(X11HotKeys, SuperSpacePressDeliversItsIdAndTakenCombinationsFail) {
    ASSERT_TRUE(hotkeys::set(1, "cmd-space"));
    press("super+space");
    EXPECT_TRUE(wait_for([] { return was_pressed(1); }, 20000));

    // Ctrl+Alt+K held by another client: registering it reports "taken".
    KeyGrabber other;
    ASSERT_TRUE(other.hold(XKB_KEY_k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    EXPECT_FALSE(hotkeys::set(5, "ctrl-alt-k"));
    // The failed id holds nothing: once the other client lets go, it can grab
    // again and our registration succeeds.
    other.ungrab_all();
    EXPECT_TRUE(hotkeys::set(5, "ctrl-alt-k"));
    EXPECT_FALSE(other.hold(XKB_KEY_k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    press("ctrl+alt+k");
    EXPECT_TRUE(wait_for([] { return was_pressed(5); }, 20000));

    // Out-of-range ids never reach the server.
    EXPECT_FALSE(tl_hot_key_set(128, 49, 256));
}

TEST_F(X11HotKeys, SuspendGivesTheGrabsBackAndResumeTakesThemAgain) {
    ASSERT_TRUE(hotkeys::set(1, "cmd-space"));
    ASSERT_TRUE(hotkeys::set(11, "shift-cmd-4"));
    KeyGrabber other;
    EXPECT_FALSE(other.hold(XKB_KEY_space, XCB_MOD_MASK_4));
    hotkeys::suspend(true);
    // Released: another client may grab both combinations now.
    EXPECT_TRUE(other.hold(XKB_KEY_space, XCB_MOD_MASK_4));
    EXPECT_TRUE(other.hold(XKB_KEY_4, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
    other.ungrab_all();
    hotkeys::suspend(false);
    EXPECT_FALSE(other.hold(XKB_KEY_space, XCB_MOD_MASK_4));
    EXPECT_FALSE(other.hold(XKB_KEY_4, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
    press("super+shift+4");
    EXPECT_TRUE(wait_for([] { return was_pressed(11); }, 20000));
}

TEST_F(X11HotKeys, SystemShortcutsAreThoseOtherClientsHold) {
    EXPECT_EQ(tl_system_screenshot_keys(), 0u);
    KeyGrabber desktop;
    ASSERT_TRUE(desktop.hold(XKB_KEY_4, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
    ASSERT_TRUE(desktop.hold(XKB_KEY_5, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
    EXPECT_EQ(tl_system_screenshot_keys(), (1u << 2) | (1u << 4));
    // Our own Quick Open key isn't a clash with the system.
    ASSERT_TRUE(hotkeys::set(1, "cmd-space"));
    EXPECT_FALSE(tl_symbolic_hotkey_on(64));
    ASSERT_TRUE(desktop.hold(XKB_KEY_space, XCB_MOD_MASK_CONTROL));
    EXPECT_TRUE(tl_symbolic_hotkey_on(60));
    EXPECT_FALSE(tl_symbolic_hotkey_on(12345));
    desktop.ungrab_all();
    EXPECT_EQ(tl_system_screenshot_keys(), 0u);
}

TEST_F(X11HotKeys, SelectedTextComesFromThePrimarySelection) {
    if (QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "needs xclip";
    EXPECT_EQ(tl_selected_text(), nullptr);  // nothing selected: none, within the time limit
    QProcess owner;
    owner.start("xclip", {"-selection", "primary", "-quiet"});
    ASSERT_TRUE(owner.waitForStarted(10000));
    owner.write("picked text");
    owner.closeWriteChannel();
    char* text = nullptr;
    ASSERT_TRUE(wait_for(
        [&] {
            if (!text)
                text = tl_selected_text();
            return text != nullptr;
        },
        20000));
    EXPECT_STREQ(text, "picked text");
    std::free(text);
    owner.kill();
    owner.waitForFinished(10000);
}

TEST(WaylandSession, EveryX11FacilityAnswersUnavailable) {
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_FALSE(tl_x11_available());
    EXPECT_FALSE(tl_hot_key_set(30, 49, 256));
    EXPECT_TRUE(tl_hot_key_set(30, -1, 0));  // removal alone is always fine
    EXPECT_FALSE(tl_post_left(1, 0));
    EXPECT_FALSE(tl_type_backspaces(1));
    EXPECT_EQ(tl_selected_text(), nullptr);
    EXPECT_EQ(tl_front_pid(), -1);
    EXPECT_FALSE(tl_typed_keys_watch([](const char*) {}));
    EXPECT_FALSE(tl_clean_grab(1000, nullptr));
    ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
