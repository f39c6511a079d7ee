#include "windows/place.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using windows::Frame;
using windows::Place;

constexpr Frame kScreen{0, 25, 1440, 875};
constexpr Frame kElsewhere{300, 300, 500, 400};

std::string show(const std::optional<Frame>& f) {
    if (!f)
        return "none";
    return std::to_string(f->x) + "," + std::to_string(f->y) + "," + std::to_string(f->width) + "," +
           std::to_string(f->height);
}

TEST(WindowPlaces, Geometry) {
    const struct {
        const char* name;
        Place place;
        Frame window;
        Frame visible;
        float gap;
        std::optional<Frame> out;
    } cases[] = {
        {"left half", Place::LeftHalf, kElsewhere, kScreen, 0, Frame{0, 25, 720, 875}},
        {"left half again: two thirds", Place::LeftHalf, {0, 25, 720, 875}, kScreen, 0, Frame{0, 25, 960, 875}},
        {"then one third", Place::LeftHalf, {0, 25, 960, 875}, kScreen, 0, Frame{0, 25, 480, 875}},
        {"then a half again", Place::LeftHalf, {0, 25, 480, 875}, kScreen, 0, Frame{0, 25, 720, 875}},
        {"gap: whole on the border, half inside", Place::LeftHalf, kElsewhere, kScreen, 10, Frame{10, 35, 705, 855}},
        {"within 4 counts as there", Place::LeftHalf, {2, 27, 718, 873}, kScreen, 0, Frame{0, 25, 960, 875}},
        {"4 off is not there", Place::LeftHalf, {4, 25, 720, 875}, kScreen, 0, Frame{0, 25, 720, 875}},
        {"right half", Place::RightHalf, kElsewhere, kScreen, 0, Frame{720, 25, 720, 875}},
        {"right two thirds keep the right edge",
         Place::RightHalf,
         {720, 25, 720, 875},
         kScreen,
         0,
         Frame{480, 25, 960, 875}},
        {"right third", Place::RightHalf, {480, 25, 960, 875}, kScreen, 0, Frame{960, 25, 480, 875}},
        {"bottom half", Place::BottomHalf, kElsewhere, kScreen, 0, Frame{0, 463, 1440, 438}},
        {"top right quarter", Place::TopRight, kElsewhere, kScreen, 0, Frame{720, 25, 720, 438}},
        {"center third in float", Place::CenterThird, kElsewhere, kScreen, 0, Frame{480, 25, 480, 875}},
        {"maximize with gap", Place::Maximize, kElsewhere, kScreen, 8, Frame{8, 33, 1424, 859}},
        {"almost maximize", Place::AlmostMaximize, kElsewhere, kScreen, 0, Frame{72, 69, 1296, 788}},
        {"maximize height keeps x and width",
         Place::MaximizeHeight,
         {300.4f, 300, 500.5f, 400},
         kScreen,
         4,
         Frame{300.4f, 29, 500.5f, 867}},
        {"center", Place::Center, kElsewhere, kScreen, 30, Frame{470, 263, 500, 400}},
        {"center of a too large window", Place::Center, {-50, 0, 2000, 1000}, kScreen, 0, Frame{0, 25, 1440, 875}},
        {"smaller stops at the minimum", Place::Smaller, {300, 300, 300, 200}, kScreen, 0, Frame{330, 320, 240, 160}},
        {"larger stops at the screen", Place::Larger, {0, 25, 1440, 875}, kScreen, 0, Frame{0, 25, 1440, 875}},
        {"larger stays on the screen", Place::Larger, {1200, 25, 200, 200}, kScreen, 0, Frame{1096, 25, 344, 288}},
        {"smaller on a tiny screen leaves it", Place::Smaller, {0, 0, 100, 100}, {0, 0, 200, 150}, 0, std::nullopt},
        {"next display has no target", Place::NextDisplay, kElsewhere, kScreen, 0, std::nullopt},
        {"restore has no target", Place::Restore, kElsewhere, kScreen, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(windows::target(c.place, c.window, c.visible, c.gap)), show(c.out));
    }
}

TEST(WindowPlaces, Across) {
    EXPECT_EQ(show(windows::across({100, 100, 720, 450}, {0, 0, 1440, 900}, {1440, 0, 2560, 1440})),
              show(Frame{1618, 160, 1280, 720}));
    // Larger than the target: its size, at its origin.
    EXPECT_EQ(show(windows::across({0, 0, 1440, 900}, {0, 0, 1440, 900}, {1440, 0, 800, 600})),
              show(Frame{1440, 0, 800, 600}));
    EXPECT_EQ(windows::across({0, 0, 10, 10}, {0, 0, 0, 900}, {1440, 0, 800, 600}), std::nullopt);
}

TEST(WindowPlaces, TableAgreesWithItself) {
    std::set<std::string_view> keys, rectangle;
    for (Place p : windows::all_places()) {
        const auto& i = windows::info(p);
        EXPECT_TRUE(keys.insert(i.key).second) << i.key;
        EXPECT_EQ(windows::from_key(i.key), p);
        if (i.rectangle) {
            EXPECT_TRUE(rectangle.insert(*i.rectangle).second) << *i.rectangle;
        }
    }
    EXPECT_EQ(windows::from_key("nowhere"), std::nullopt);
    EXPECT_EQ(windows::info(Place::FullScreen).title, "Toggle Full Screen");
    EXPECT_EQ(windows::info(Place::Smaller).rectangle, "ctrl-alt--");
    EXPECT_EQ(windows::info(Place::AlmostMaximize).spectacle, std::nullopt);
}

}  // namespace

#include "windows/apply.h"

namespace {

using windows::FrontWindow;
using windows::Screen;

// A desk with screens and one front window whose frame follows set().
struct FakeDesk {
    std::vector<Screen> screens;
    std::optional<FrontWindow> window;
    std::set<std::uint64_t> living;
    float gap = 0;
    int full_screens = 0;

    windows::Desk desk() {
        windows::Desk d;
        d.front = [this] { return window; };
        d.screens = [this] { return screens; };
        d.set = [this](const Frame& f) { window->frame = f; };
        d.full_screen = [this] { ++full_screens; };
        d.gap = [this] { return gap; };
        d.alive = [this](std::uint64_t key) { return living.contains(key); };
        return d;
    }
};

TEST(WindowSnapping, RestoreReturnsToTheFrameBeforeTheFirstSnap) {
    FakeDesk fake;
    fake.screens = {{kScreen, {0, 0, 1440, 900}}};
    fake.window = FrontWindow{kElsewhere, 7};
    fake.living = {7};
    windows::Snapper s(fake.desk());
    ASSERT_TRUE(s.apply(Place::LeftHalf));
    ASSERT_TRUE(s.apply(Place::Maximize));
    EXPECT_EQ(show(fake.window->frame), show(Frame{0, 25, 1440, 875}));
    ASSERT_TRUE(s.apply(Place::Restore));
    EXPECT_EQ(show(fake.window->frame), show(kElsewhere));
    EXPECT_FALSE(s.apply(Place::Restore)) << "a second Restore does nothing";
    EXPECT_EQ(show(fake.window->frame), show(kElsewhere));
}

TEST(WindowSnapping, RestoreForgetsWindowsThatWentAway) {
    FakeDesk fake;
    fake.screens = {{kScreen, {0, 0, 1440, 900}}};
    fake.window = FrontWindow{kElsewhere, 7};
    fake.living = {7};
    windows::Snapper s(fake.desk());
    s.apply(Place::LeftHalf);
    EXPECT_EQ(s.remembered(), 1u);
    // The window closes; a new one of another process gets the same id.
    fake.living = {9};
    fake.window = FrontWindow{{5, 30, 400, 300}, 9};
    EXPECT_FALSE(s.apply(Place::Restore));
    EXPECT_EQ(s.remembered(), 0u);
    EXPECT_EQ(show(fake.window->frame), show(Frame{5, 30, 400, 300}));
}

TEST(WindowSnapping, DisplaysInLeftEdgeOrderWrapAround) {
    FakeDesk fake;
    // Bridge order: 1440, 0, -1920.
    fake.screens = {{{1440, 0, 1440, 900}, {1440, 0, 1440, 900}},
                    {{0, 0, 1440, 900}, {0, 0, 1440, 900}},
                    {{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1080}}};
    fake.window = FrontWindow{{1540, 100, 720, 450}, 1};
    windows::Snapper s(fake.desk());
    ASSERT_TRUE(s.apply(Place::NextDisplay));
    EXPECT_EQ(show(fake.window->frame),
              show(windows::across({1540, 100, 720, 450}, fake.screens[0].visible, fake.screens[2].visible)));
    ASSERT_TRUE(s.apply(Place::PreviousDisplay));
    EXPECT_EQ(fake.window->frame.x, 1540) << "back on the screen it came from";
    fake.screens.resize(1);
    EXPECT_FALSE(s.apply(Place::NextDisplay)) << "one screen: nothing moves";
}

TEST(WindowSnapping, ScreenPickGapLimitsAndFullScreen) {
    const std::vector<Screen> two = {{{0, 0, 1000, 800}, {0, 0, 1000, 800}},
                                     {{1000, 0, 800, 600}, {1000, 0, 800, 600}}};
    EXPECT_EQ(windows::screen_of({900, 0, 300, 100}, two), 1u) << "centre at x 1050";
    EXPECT_EQ(windows::screen_of({850, 0, 300, 100}, two), 1u) << "a left edge belongs to its screen";
    EXPECT_EQ(windows::screen_of({5000, 5000, 10, 10}, two), 0u) << "off every screen: the first";

    const struct {
        float gap;
        float x;
    } gaps[] = {{100, 64}, {-5, 0}, {12, 12}};
    for (const auto& g : gaps) {
        SCOPED_TRACE(g.gap);
        FakeDesk fake;
        fake.screens = {{{0, 0, 1000, 800}, {0, 0, 1000, 800}}};
        fake.window = FrontWindow{kElsewhere, 1};
        fake.gap = g.gap;
        windows::Snapper s(fake.desk());
        s.apply(Place::Maximize);
        EXPECT_EQ(fake.window->frame.x, g.x);
    }
    FakeDesk fake;
    windows::Snapper s(fake.desk());
    EXPECT_TRUE(s.apply(Place::FullScreen));
    EXPECT_EQ(fake.full_screens, 1);
    EXPECT_FALSE(s.apply(Place::LeftHalf)) << "no front window: nothing";
}

}  // namespace
