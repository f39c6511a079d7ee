// Window snapping as the application wires it (a press of a place's hot key
// through the dispatcher), under openbox on a private X server: another
// client's window goes to its place, and Restore brings it back, whether or
// not the client's window was created with a border; a window with a least
// size larger than its place stays on the screen.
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

// Another client's window, active, with the snapping hot keys wired and
// a gap of 6.
class OtherWindow {
protected:
    // Skips without X or xdotool.
    void prepare() {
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
    }
    void start_other(const QStringList& args) {
        other_.start(X_WINDOW_HELPER, args);
        ASSERT_TRUE(other_.waitForStarted(10000));
        ASSERT_TRUE(wait_for(
            [&] {
                XServer::run("xdotool", {"search", "--name", "^" + args[0] + "$", "windowactivate"});
                int32_t pid = 0;
                double d = 0;
                uint64_t key = 0;
                tl_window_get(&d, &d, &d, &d, &pid, &key);
                return pid == other_.processId();
            },
            20000));
    }
    void stop_other() {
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

// The parameter: the border width the other client's window is created with.
class X11Snapping : public ::testing::TestWithParam<int>, protected OtherWindow {
protected:
    void SetUp() override {
        prepare();
        if (!IsSkipped())
            start_other({"other-app", "300", "200", QString::number(GetParam())});
    }
    void TearDown() override { stop_other(); }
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

// A window that takes no less than 800 x 500 (more than half the screen)
// keeps that size in a smaller place and stays on the screen: a place at the
// right or bottom keeps its edge there, one at the left or top that edge.
class X11SnappingLeast : public ::testing::Test, protected OtherWindow {
protected:
    void SetUp() override {
        prepare();
        if (!IsSkipped())
            start_other({"least-app", "300", "200", "0", "800", "500"});
    }
    void TearDown() override { stop_other(); }
};

TEST_F(X11SnappingLeast, AWindowLargerThanItsPlaceStaysOnTheScreen) {
    const Frame v = visible();
    ASSERT_LT(v.width / 2, 800);
    const struct {
        Place place;
        bool right, bottom;  // the edge the place keeps
    } cases[] = {
        {Place::RightHalf, true, false},
        {Place::BottomRight, true, true},
        {Place::LeftThird, false, false},
        {Place::BottomLeft, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(windows::info(c.place).key));
        const auto place = windows::target(c.place, front(), v, 6);
        ASSERT_TRUE(place);
        hotkeys::dispatch(hotkeys::kFirstPlace + static_cast<uint32_t>(c.place));
        auto kept = [&](const Frame& f) {
            const float x = c.right ? f.x + f.width : f.x, want_x = c.right ? place->x + place->width : place->x;
            const float y = c.bottom ? f.y + f.height : f.y, want_y = c.bottom ? place->y + place->height : place->y;
            return f.width >= 800 && x == want_x && y == want_y && f.x >= v.x && f.x + f.width <= v.x + v.width &&
                   f.y >= v.y && f.y + f.height <= v.y + v.height;
        };
        EXPECT_TRUE(wait_for([&] { return kept(front()); }, 20000))
            << show(front()) << " for the place " << show(*place) << " on " << show(v);
    }
}

// A maximised window has no borders; snapped, it gets them back, and its
// place counts them: the frame fits the place as from a window that wasn't
// maximised. Restore gives it the maximised frame again.
class X11SnappingMaximised : public ::testing::Test, protected OtherWindow {
protected:
    void SetUp() override {
        prepare();
        if (!IsSkipped())
            start_other({"maximised-app", "300", "200", "0", "0", "0", "maximized"});
    }
    void TearDown() override { stop_other(); }
};

TEST_F(X11SnappingMaximised, ASnappedMaximisedWindowFitsItsPlace) {
    const Frame v = visible();
    ASSERT_TRUE(wait_for([&] { return front().width >= v.width - 1; }, 20000)) << show(front());
    const Frame before = front();
    const auto expected = windows::target(Place::BottomRight, front(), v, 6);
    ASSERT_TRUE(expected);
    hotkeys::dispatch(hotkeys::kFirstPlace + static_cast<uint32_t>(Place::BottomRight));
    EXPECT_TRUE(wait_for([&] { return show(front()) == show(*expected); }, 20000))
        << show(front()) << " instead of " << show(*expected);
    hotkeys::dispatch(hotkeys::kFirstPlace + static_cast<uint32_t>(Place::Restore));
    EXPECT_TRUE(wait_for([&] { return show(front()) == show(before); }, 20000))
        << show(front()) << " instead of " << show(before);
}

}  // namespace
