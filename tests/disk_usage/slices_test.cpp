// The ring chart's slices, colours, geometry and hit testing.
#include "disk_usage/slices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace disk_usage {
namespace {

usage::Node file(std::string path, std::uint64_t bytes) {
    usage::Node n;
    n.path = std::move(path);
    n.bytes = bytes;
    return n;
}

usage::Node folder(std::string path, std::vector<usage::Node> children, std::uint64_t folded = 0) {
    usage::Node n;
    n.path = std::move(path);
    n.is_folder = true;
    n.folded_bytes = folded;
    n.bytes = folded;
    for (auto& c : children)
        n.bytes += c.bytes;
    n.children = std::move(children);
    return n;
}

// 10,000 bytes: A (a folder of 6,000), a tiny file of 0.0019 of the turn,
// B and C (files).
usage::Node fixture() {
    return folder("/r", {folder("/r/A", {file("/r/A/a1", 4000), folder("/r/A/a2", {file("/r/A/a2/f", 1500)})}, 500),
                         file("/r/t", 19), file("/r/B", 2981), file("/r/C", 1000)});
}

// A point at `distance` from the centre of a 400 x 300 chart, `turn` clockwise from twelve o'clock.
std::pair<float, float> at(float distance, float turn) {
    const float a = turn * 2 * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2;
    return {200 + std::cos(a) * distance, 150 + std::sin(a) * distance};
}

TEST(Slices, PreOrderWithGapsAndFoldedRest) {
    auto s = slices::of_tree(fixture(), false);
    ASSERT_EQ(s.size(), 6u);
    const std::vector<std::tuple<std::string, std::uint64_t, float, float>> want = {
        {"/r/A", 1, 0.0f, 0.6f},       {"/r/A/a1", 2, 0.0f, 0.4f}, {"/r/A/a2", 2, 0.4f, 0.55f},
        {"/r/A/a2/f", 3, 0.4f, 0.55f}, {"/r/B", 1, 0.6019f, 0.9f}, {"/r/C", 1, 0.9f, 1.0f}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(s[i].path, std::get<0>(want[i]));
        EXPECT_EQ(s[i].ring, std::get<1>(want[i]));
        EXPECT_NEAR(s[i].start, std::get<2>(want[i]), 1e-5) << s[i].path;
        EXPECT_NEAR(s[i].end, std::get<3>(want[i]), 1e-5) << s[i].path;
    }
    // A folder and everything coloured inside it share its hue; files are grey.
    EXPECT_FLOAT_EQ(s[0].color.h, 0.58f);
    EXPECT_GT(s[0].color.s, 0.0f);
    EXPECT_EQ(s[1].color.s, 0.0f);
    EXPECT_FLOAT_EQ(s[2].color.h, 0.58f);
    EXPECT_EQ(s[4].color.s, 0.0f);
}

TEST(Slices, ColoursByRingAndAppearance) {
    struct Case {
        std::uint64_t ring;
        bool coloured, dark;
        float s, l;
    };
    const Case cases[] = {{1, false, false, 0, 0.62f},   {1, false, true, 0, 0.42f},     {3, true, false, 0.58f, 0.65f},
                          {3, true, true, 0.58f, 0.62f}, {6, true, false, 0.37f, 0.80f}, {6, false, false, 0, 0.82f}};
    for (const auto& c : cases) {
        auto col = slices::color_of(c.ring, c.coloured, c.dark, 0.5f);
        EXPECT_NEAR(col.s, c.s, 1e-5) << c.ring;
        EXPECT_NEAR(col.l, c.l, 1e-5) << c.ring;
        EXPECT_EQ(col.a, 1.0f);
    }
    EXPECT_EQ(slices::hue_of(10), slices::hue_of(0));
    EXPECT_FLOAT_EQ(slices::hue_of(0), 0.58f);
    // The other appearance changes lightness, never positions.
    auto light = slices::of_tree(fixture(), false), dark = slices::of_tree(fixture(), true);
    ASSERT_EQ(light.size(), dark.size());
    for (std::size_t i = 0; i < light.size(); ++i) {
        EXPECT_EQ(light[i].start, dark[i].start);
        EXPECT_NE(light[i].color.l, dark[i].color.l);
    }
}

TEST(Geometry, OfA400By300Chart) {
    auto g = Geometry::of({0, 0, 400, 300});
    EXPECT_FLOAT_EQ(g.outer, 138);
    EXPECT_NEAR(g.hole, 41.4, 1e-4);
    EXPECT_NEAR(g.ring, 16.1, 1e-4);
    EXPECT_FLOAT_EQ(g.cx, 200);
    EXPECT_FLOAT_EQ(g.cy, 150);
    auto hole = hole_outline(g);
    ASSERT_EQ(hole.size(), 96u);
    EXPECT_NEAR(std::hypot(hole[0].first - 200, hole[0].second - 150), 38.4, 1e-3);
}

TEST(HitTest, Table) {
    const auto s = slices::of_tree(fixture(), false);
    const Bounds b{0, 0, 400, 300};
    const float r1 = 41.4f + 8, r2 = 41.4f + 16.1f + 8, r3 = 41.4f + 32.2f + 8;
    struct Case {
        const char* what;
        float distance, turn;
        Hit want;
    };
    const Case cases[] = {
        {"inside the hole", 41, 0, {Hit::Centre, 0}},
        {"ring 1 at twelve", 50, 0, {Hit::Slice, 0}},
        {"ring 1 at three", r1, 0.25f, {Hit::Slice, 0}},
        {"ring 1 in B", r1, 0.75f, {Hit::Slice, 4}},
        {"ring 1 in the tiny file's gap", r1, 0.601f, {Hit::Miss, s.size()}},
        {"ring 1 in C", r1, 0.95f, {Hit::Slice, 5}},
        {"ring 2 in a1", r2, 0.25f, {Hit::Slice, 1}},
        {"ring 2 in a2", r2, 0.5f, {Hit::Slice, 2}},
        {"ring 3 in f", r3, 0.5f, {Hit::Slice, 3}},
        {"ring 2 in A's folded rest", r2, 0.58f, {Hit::Miss, s.size()}},
        {"ring 2 outside B (a file)", r2, 0.75f, {Hit::Miss, s.size()}},
        {"beyond the outer ring", 145, 0.25f, {Hit::Miss, s.size()}},
    };
    for (const auto& c : cases) {
        auto [x, y] = at(c.distance, c.turn);
        EXPECT_EQ(hit_test(b, s, x, y), c.want) << c.what;
    }
    // Offsets of the bounds move the chart with them.
    auto [x, y] = at(r1, 0.75f);
    EXPECT_EQ(hit_test({100, 40, 400, 300}, s, x + 100, y + 40), (Hit{Hit::Slice, 4}));
}

TEST(HitTest, AnEmptyTreeHasOnlyACentre) {
    auto s = slices::of_tree(folder("/e", {}), false);
    EXPECT_TRUE(s.empty());
    const Bounds b{0, 0, 400, 300};
    EXPECT_EQ(hit_test(b, s, 200, 150).kind, Hit::Centre);
    EXPECT_EQ(hit_test(b, s, 200, 60).kind, Hit::Miss);
    // A root of 0 bytes gives no slices either.
    EXPECT_TRUE(slices::of_tree(folder("/z", {file("/z/empty", 0)}), false).empty());
}

TEST(Outline, InsetsAndSteps) {
    auto g = Geometry::of({0, 0, 400, 300});
    Slice half{"/x", 2, {}, 0.0f, 0.5f};
    auto pts = outline(g, half);
    // 120 steps along each edge, both ends included.
    EXPECT_EQ(pts.size(), 2u * 121u);
    const float r_out = 41.4f + 2 * 16.1f - 1;
    EXPECT_NEAR(std::hypot(pts[0].first - 200, pts[0].second - 150), r_out, 1e-3);
    EXPECT_NEAR(std::hypot(pts.back().first - 200, pts.back().second - 150), 41.4f + 16.1f + 1, 1e-3);
    Slice thin{"/y", 1, {}, 0.1f, 0.1021f};
    EXPECT_EQ(outline(g, thin).size(), 2u * 3u);  // at least two steps
}

TEST(Paths, AtOrBelowByComponents) {
    EXPECT_TRUE(at_or_below("/a/b", "/a"));
    EXPECT_TRUE(at_or_below("/a", "/a/"));
    EXPECT_FALSE(at_or_below("/ab", "/a"));
    EXPECT_TRUE(at_or_below("/x", "/"));
    EXPECT_FALSE(at_or_below("/a", "/a/b"));
}

}  // namespace
}  // namespace disk_usage
