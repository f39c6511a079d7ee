#include "shots_editor/marks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shots::marks {
namespace {

TEST(MarkBounds, EachKind) {
    struct Case {
        const char* name;
        Mark mark;
        Rect want;
    };
    const Case cases[] = {
        {"arrow reversed", {Kind::two_point(Kind::Arrow, {30, 40}, {10, 5}), 0, 9}, {10, 5, 20, 35}},
        {"blur", {Kind::two_point(Kind::Blur, {1, 2}, {3, 7}), 0, 5}, {1, 2, 2, 5}},
        {"pen", {Kind::pen({{5, 9}, {-1, 4}, {3, 12}}), 0, 5}, {-1, 4, 6, 8}},
        // fs = 26: 0.58 × 26 × 5 wide, one line 1.25 × 26 high
        {"text one line", {Kind::text_at("hello", {10, 20}), 0, 5}, {10, 20, 0.58f * 26 * 5, 1.25f * 26}},
        // CRLF counts as one break, a trailing LF adds no line, "é" is one character
        {"text lines", {Kind::text_at("ab\r\ncdé\n", {0, 0}), 0, 5}, {0, 0, 0.58f * 26 * 3, 1.25f * 26 * 2}},
        {"text empty", {Kind::text_at("", {0, 0}), 0, 5}, {0, 0, 0.58f * 26, 1.25f * 26}},
        // r = 3 × 1.6 + 10
        {"step", {Kind::step({50, 50}, 1), 0, 3}, {50 - 14.8f, 50 - 14.8f, 29.6f, 29.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect got = c.mark.bounds();
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        EXPECT_FLOAT_EQ(got.w, c.want.w);
        EXPECT_FLOAT_EQ(got.h, c.want.h);
    }
}

TEST(MarkPrims, ArrowHeadShrinksOnShortArrowsAndVanishesBelowOnePixel) {
    EXPECT_TRUE(prims(Mark{Kind::two_point(Kind::Arrow, {10, 10}, {10.5f, 10.5f}), 0, 5}).empty());

    // Length 10, width 5: head min(26, 6) = 6.
    auto p = prims(Mark{Kind::two_point(Kind::Arrow, {0, 0}, {10, 0}), 0xFF3B30, 5});
    ASSERT_EQ(p.size(), 2u);
    ASSERT_EQ(p[0].type, Prim::Stroke);
    EXPECT_FALSE(p[0].closed);
    EXPECT_FLOAT_EQ(p[0].points[1].x, 10 - 4.5f);  // shaft ends 0.75 heads before the tip
    ASSERT_EQ(p[1].type, Prim::Fill);
    EXPECT_EQ(p[1].points[0], (Point{10, 0}));
    EXPECT_FLOAT_EQ(p[1].points[1].x, 4);
    EXPECT_NEAR(p[1].points[1].y - p[1].points[2].y, 6.6f, 1e-5);

    // Length 100: head 26.
    p = prims(Mark{Kind::two_point(Kind::Arrow, {0, 0}, {0, 100}), 0, 5});
    EXPECT_FLOAT_EQ(p[1].points[1].y, 74);
}

TEST(MarkPrims, BoxesKeepTheirCornerOrderWhateverTheDrag) {
    const auto forward = prims(Mark{Kind::two_point(Kind::Rectangle, {1, 2}, {11, 22}), 0, 3});
    const auto backward = prims(Mark{Kind::two_point(Kind::Rectangle, {11, 22}, {1, 2}), 0, 3});
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(forward[0].points, backward[0].points);
    EXPECT_EQ(forward[0].points, (std::vector<Point>{{1, 2}, {11, 2}, {11, 22}, {1, 22}}));
    EXPECT_TRUE(forward[0].closed);

    const auto highlight = prims(Mark{Kind::two_point(Kind::Highlight, {11, 22}, {1, 2}), 0xFFCC00, 3});
    ASSERT_EQ(highlight.size(), 1u);
    EXPECT_EQ(highlight[0].type, Prim::Fill);
    EXPECT_FLOAT_EQ(highlight[0].alpha, 0.35f);
    EXPECT_EQ(highlight[0].points, forward[0].points);

    // Degenerate boxes still convert; the model drops them on release.
    EXPECT_EQ(prims(Mark{Kind::two_point(Kind::Ellipse, {5, 5}, {5, 20}), 0, 3}).size(), 1u);
}

TEST(MarkPrims, EllipseStartsRightAndRunsDownwards) {
    const auto p = prims(Mark{Kind::two_point(Kind::Ellipse, {0, 0}, {200, 100}), 0, 3});
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].points.size(), 72u);
    EXPECT_FLOAT_EQ(p[0].points[0].x, 200);
    EXPECT_FLOAT_EQ(p[0].points[0].y, 50);
    EXPECT_GT(p[0].points[1].y, 50);
    EXPECT_NEAR(p[0].points[18].x, 100, 1e-3);  // a quarter turn: the bottom
    EXPECT_NEAR(p[0].points[18].y, 100, 1e-3);
}

TEST(MarkPrims, StepNumberTextColourAndSize) {
    struct Case {
        std::uint32_t disc;
        std::uint32_t number;
    };
    const Case cases[] = {{0xFFCC00, 0x000000}, {0xFFFFFF, 0x000000}, {0x000000, 0xFFFFFF}, {0xFF3B30, 0xFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        const auto p = prims(Mark{Kind::step({5, 6}, 1234), c.disc, 3});
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].type, Prim::Disc);
        EXPECT_FLOAT_EQ(p[0].r, 14.8f);
        EXPECT_EQ(p[1].text, "1234");
        EXPECT_TRUE(p[1].centered);
        EXPECT_FLOAT_EQ(p[1].size, 14.8f * 1.15f);
        EXPECT_EQ(p[1].color, c.number);
    }
    EXPECT_EQ(prims(Mark{Kind::step({0, 0}, 0), 0, 3})[1].text, "0");

    const auto text = prims(Mark{Kind::text_at("Hi", {3, 4}), 0x007AFF, 5});
    ASSERT_EQ(text.size(), 1u);
    EXPECT_FLOAT_EQ(text[0].size, 26);
    EXPECT_FALSE(text[0].centered);
}

TEST(MarkPrims, ListKeepsMarkOrderAndCopiesPoints) {
    std::vector<Mark> marks = {{Kind::two_point(Kind::Blur, {0, 0}, {10, 10}), 0, 5},
                               {Kind::pen({{1, 1}, {2, 2}}), 0, 5},
                               {Kind::two_point(Kind::Arrow, {0, 0}, {50, 0}), 0, 5}};
    const auto p = prims(marks);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].type, Prim::Pixelate);
    EXPECT_EQ(p[1].type, Prim::Stroke);
    EXPECT_EQ(p[2].type, Prim::Stroke);
    EXPECT_EQ(p[3].type, Prim::Fill);
    marks[1].kind.points[0] = {99, 99};
    EXPECT_EQ(p[1].points[0], (Point{1, 1}));
}

}  // namespace
}  // namespace shots::marks
