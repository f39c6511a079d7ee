// The arithmetic of cards and pins: sizes, the corner stack, icons of notice
// titles, recording lengths and the fit of pinned images.
#include "shots/cards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using shots::Box;

TEST(NoticeSize, HeightByDetailWidthByScreen) {
    EXPECT_EQ(shots::note_height("   \t "), 60);
    EXPECT_EQ(shots::note_height(""), 60);
    EXPECT_EQ(shots::note_height(" x "), 78);
    const struct { double visible, width; } widths[] = {{1512, 360}, {1920, 384}, {2560, 440}, {5120, 440}, {800, 360}};
    for (const auto& c : widths) {
        SCOPED_TRACE(c.visible);
        EXPECT_DOUBLE_EQ(shots::note_width(c.visible), c.width);
    }
}

TEST(CornerStack, NewCardsSitAboveOpenOnes) {
    const Box visible{0, 0, 1920, 1050};
    // The first notice keeps 14 from the right and bottom.
    EXPECT_EQ(shots::card_frame(visible, true, 60, shots::stack_offset({})),
              (Box{1920 - 384 - 14, 1050 - 60 - 14, 384, 60}));
    // A second one is lifted by 60 + 10; a 78-high one below adds 88.
    EXPECT_EQ(shots::card_frame(visible, true, 60, shots::stack_offset({60})).y, 1050 - 60 - 14 - 70);
    EXPECT_EQ(shots::card_frame(visible, true, 60, shots::stack_offset({78})).y, 1050 - 60 - 14 - 88);
    // A preview card's window carries a 14 margin: the visible card still keeps 14 from the edges.
    const Box shot = shots::card_frame(visible, false, 150, 0);
    EXPECT_EQ(shot, (Box{1920 - 268, 1050 - 178, 268, 178}));
    EXPECT_EQ(shot.x + shot.width - shots::kShotMargin, 1920 - 14);
    // A notice after a screenshot card is lifted by the card's content height + 10.
    EXPECT_EQ(shots::card_frame(visible, true, 60, shots::stack_offset({150})).y, 1050 - 60 - 14 - 160);
    // The visible area's origin counts (a second screen, a top panel).
    EXPECT_EQ(shots::card_frame(Box{1920, 30, 1280, 770}, true, 60, 0),
              (Box{1920 + 1280 - 360 - 14, 30 + 770 - 74, 360, 60}));
}

TEST(ThumbHeight, WithinNinetyAndOneSixty) {
    const struct {
        std::int64_t w, h;
        double fallback, height;
    } cases[] = {
        {1600, 1000, 160, 150}, {400, 1200, 160, 160}, {3000, 500, 160, 90}, {480, 270, 135, 135},
        {1000, 3000, 135, 160}, {3000, 1000, 135, 90}, {0, 500, 160, 160},   {0, 0, 135, 135},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_DOUBLE_EQ(shots::thumb_height(c.w, c.h, c.fallback), c.height);
    }
}

TEST(NoticeIcon, FirstMatchingRuleOfTheTitlesWords) {
    const struct {
        const char* title;
        bool link;
        const char* symbol;
        std::uint32_t tint;
    } cases[] = {
        {"No Screenshots Yet", false, "exclamationmark.triangle.fill", 0xff9f0a},
        {"Nothing Was Recorded", false, "info", 0x0a84ff},
        {"Copied the Text", false, "checkmark", 0x30d158},
        {"Timer Cancelled", false, "checkmark", 0x30d158},
        {"Alarm Set", false, "checkmark", 0x30d158},
        {"Time's Up", false, "bell.fill", 0xff453a},
        {"Open Settings", false, "checkmark", 0x30d158},  // "set" inside a word
        {"Copied the Link", true, "exclamationmark.triangle.fill", 0xff9f0a},
        {"Couldn't Record", false, "exclamationmark.triangle.fill", 0xff9f0a},
        {"ÜBER ALARM", false, "bell.fill", 0xff453a},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto icon = shots::note_icon(c.title, c.link);
        EXPECT_EQ(icon.symbol, c.symbol);
        EXPECT_EQ(icon.tint, c.tint);
    }
}

TEST(LengthLabel, MinutesThenHours) {
    const struct {
        std::uint64_t s;
        const char* text;
    } cases[] = {{0, "0:00"}, {59, "0:59"}, {247, "4:07"}, {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(shots::length_label(c.s), c.text);
    }
}

TEST(EaseOutQuint, StartsFastEndsAtOne) {
    EXPECT_DOUBLE_EQ(shots::ease_out_quint(0), 0);
    EXPECT_DOUBLE_EQ(shots::ease_out_quint(1), 1);
    EXPECT_DOUBLE_EQ(shots::ease_out_quint(0.5), 1 - std::pow(0.5, 5));
    EXPECT_DOUBLE_EQ(shots::ease_out_quint(2), 1);
}

TEST(PinFrame, FitsToSixTenthsCentred) {
    const Box display{0, 0, 1512, 982};
    const Box big = shots::pin_frame(display, 3024, 1964, 2);
    EXPECT_NEAR(big.width, 939.2, 1e-9);
    EXPECT_NEAR(big.height, 621.2, 1e-9);
    EXPECT_NEAR(big.x + big.width / 2, 756, 1e-9);
    EXPECT_NEAR(big.y + big.height / 2, 491, 1e-9);
    const struct {
        const char* name;
        std::int64_t w, h;
        double scale, width, height;
    } cases[] = {
        {"small at 2x", 400, 300, 2, 232, 182},
        {"scale below 1 raised", 400, 300, 0.5, 432, 332},
        {"scale not a number", 400, 300, std::numeric_limits<double>::quiet_NaN(), 432, 332},
        {"unreadable", 0, 0, 1, 432, 332},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Box b = shots::pin_frame(display, c.w, c.h, c.scale);
        EXPECT_DOUBLE_EQ(b.width, c.width);
        EXPECT_DOUBLE_EQ(b.height, c.height);
    }
    // On a second display the pin is centred there.
    const Box left = shots::pin_frame(Box{-1920, 0, 1920, 1080}, 400, 300, 1);
    EXPECT_DOUBLE_EQ(left.x + left.width / 2, -960);
}

}  // namespace

namespace {

TEST(CaptureNotices, LinesOfRecognisedText) {
    const struct {
        const char* text;
        const char* title;
    } cases[] = {
        {"one line", "Copied the Text"},      {"one line\n", "Copied the Text"}, {"first\nsecond\n", "Copied 2 Lines"},
        {"first\n\nthird", "Copied 3 Lines"}, {"a\nb\nc\nd", "Copied 4 Lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shots::copied_lines_title(c.text), c.title);
    }
}

TEST(CaptureNotices, SwatchOfAPickedColour) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> swatch;
    } cases[] = {
        {"#1E90FF", 0x1e90ff}, {"##00ff00", 0x00ff00},    {"FF0000", 0xff0000},         {"#", std::nullopt},
        {"", std::nullopt},    {"#12G456", std::nullopt}, {"#123456789", std::nullopt}, {"#FFFFFFFF", 0xffffffffu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shots::swatch_of(c.text), c.swatch);
    }
}

TEST(CaptureNotices, OnlyLowerCaseWebSchemesAreLinks) {
    const struct {
        const char* payload;
        const char* title;
        bool link;
    } cases[] = {
        {"https://example.org/x", "Copied the Link", true},
        {"http://example.org", "Copied the Link", true},
        {"HTTPS://EXAMPLE.ORG", "Copied What It Says", false},
        {"mailto:someone@example.org", "Copied What It Says", false},
        {" https://example.org", "Copied What It Says", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const auto n = shots::code_notice(c.payload);
        EXPECT_EQ(n.title, c.title);
        EXPECT_EQ(n.link, c.link);
    }
}

}  // namespace
