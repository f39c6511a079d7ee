// Window snapping as the application wires it (a press of a place's hot key
// through the dispatcher), under openbox on a private X server: another
// client's window goes to its place, and Restore brings it back, whether or
// not the client's window was created with a border.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include "hotkeys/hotkeys.h"
#include "native/tl_screens.h"
#include "native/tl_windows.h"
#include "settings/global.h"
#include "support/wait_for.h"
#include "support/x_server.h"
#include "windows/snapping.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;
using windows::Frame;
using windows::Place;

Frame front() {
    double x = 0, y = 0, w = 0, h = 0;
    int32_t pid = 0;
    uint64_t key = 0;
    tl_window_get(&x, &y, &w, &h, &pid, &key);
    return {float(x), float(y), float(w), float(h)};
}

std::string show(const Frame& f) {
    return std::to_string(int(f.x)) + "," + std::to_string(int(f.y)) + " " + std::to_string(int(f.width)) + "x" +
           std::to_string(int(f.height));
}

// The parameter: the border width the other client's window is created with.
class X11Snapping : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool";
        if (!settings::installed()) {
            settings::Settings s;
            s.window_gap = 6;
            settings::install(s);
        }
        windows::init();
        other_.start(X_WINDOW_HELPER, {"other-app", "300", "200", QString::number(GetParam())});
        ASSERT_TRUE(other_.waitForStarted(10000));
        ASSERT_TRUE(wait_for(
            [&] {
                XServer::run("xdotool", {"search", "--name", "^other-app$", "windowactivate"});
                int32_t pid = 0;
                double d = 0;
                uint64_t key = 0;
                tl_window_get(&d, &d, &d, &d, &pid, &key);
                return pid == other_.processId();
            },
            20000));
    }
    void TearDown() override {
        other_.kill();
        other_.waitForFinished(5000);
    }
    static windows::Frame visible() {
        double s[8] = {};
        EXPECT_GE(tl_screens(s, 1), 1);
        return {float(s[0]), float(s[1]), float(s[2]), float(s[3])};
    }
    QProcess other_;
};

TEST_P(X11Snapping, HotKeysMoveTheActiveWindowToEachPlaceAndRestoreIt) {
    const Frame before = front();
    for (Place place : {Place::LeftHalf, Place::BottomRight, Place::RightTwoThirds, Place::Maximize}) {
        SCOPED_TRACE(std::string(windows::info(place).key));
        const auto expected = windows::target(place, front(), visible(), 6);
        ASSERT_TRUE(expected);
        hotkeys::dispatch(hotkeys::kFirstPlace + static_cast<uint32_t>(place));
        EXPECT_TRUE(wait_for([&] { return show(front()) == show(*expected); }, 20000))
            << show(front()) << " instead of " << show(*expected);
    }
    hotkeys::dispatch(hotkeys::kFirstPlace + static_cast<uint32_t>(Place::Restore));
    EXPECT_TRUE(wait_for([&] { return show(front()) == show(before); }, 20000))
        << show(front()) << " instead of " << show(before);
}

INSTANTIATE_TEST_SUITE_P(Border, X11Snapping, ::testing::Values(0, 2),
                         [](const auto& info) { return info.param == 0 ? "Borderless" : "Bordered"; });

}  // namespace
