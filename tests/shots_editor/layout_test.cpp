#include "shots_editor/layout.h"

#include <gtest/gtest.h>

#include <array>

namespace shots::editor {
namespace {

TEST(WindowBounds, CappedRaisedAndCentred) {
    struct Case {
        const char* name;
        float w, h, scale;
        Bounds display;
        Bounds want;
    };
    const Case cases[] = {
        {"small image: the minimum", 400, 300, 2, {0, 0, 1512, 982}, {396, 251, 720, 480}},
        {"huge image: 90 % of the display", 6000, 4000, 1, {0, 0, 1512, 982}, {75.6f, 49.1f, 1360.8f, 883.8f}},
        {"second display", 800, 500, 1, {1920, 0, 1920, 1080}, {1920 + 528, 220, 864, 640}},
        {"tiny display: still the minimum", 6000, 4000, 1, {0, 0, 600, 400}, {-60, -40, 720, 480}},
        {"screen cap 1800 × 1200", 9000, 9000, 1, {0, 0, 5120, 2880}, {1660, 840, 1800, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bounds b = window_bounds(c.w, c.h, c.scale, c.display);
        EXPECT_NEAR(b.x, c.want.x, 0.01);
        EXPECT_NEAR(b.y, c.want.y, 0.01);
        EXPECT_NEAR(b.w, c.want.w, 0.01);
        EXPECT_NEAR(b.h, c.want.h, 0.01);
    }
}

TEST(WindowTitle, StemOrScreenshot) {
    struct Case {
        const char* path;
        const char* title;
    };
    const Case cases[] = {{"/a/Shot 1.png", "Shot 1"}, {"/a/README", "README"}, {"/a/.profile", ".profile"},
                          {"/a/x.tar.gz", "x.tar"},    {"/a/", "Screenshot"},   {"/a/..", ".."}};
    for (const Case& c : cases)
        EXPECT_EQ(window_title(c.path), c.title) << c.path;
}

TEST(Fit, NaturalSizeCentredAndNeverZero) {
    Editor ed(400, 200, 2, "a.png");
    Fit f = fit(ed, 1000, 800);
    EXPECT_FLOAT_EQ(f.z, 0.5f);  // 1 / density: the natural size
    EXPECT_FLOAT_EQ(f.ix, (1000 - 200) / 2.0f);
    EXPECT_FLOAT_EQ(f.iy, 48 + 32 + (800 - 48 - 64 - 100) / 2.0f);

    for (auto [W, H] : {std::pair{64.0f, 800.0f}, {1000.0f, 112.0f}, {10.0f, 10.0f}}) {
        f = fit(ed, W, H);
        EXPECT_FLOAT_EQ(f.z, 0.01f) << W << "x" << H;
    }
}

TEST(Fit, CropShowsOnlyItsPartExceptWhileCropping) {
    Editor ed(2000, 1000, 1, "a.png");
    ed.crop = Rect{100, 50, 200, 100};
    ed.background = Backdrop{0, 32, 12, true};
    Fit f = fit(ed, 1000, 800);
    EXPECT_FLOAT_EQ(f.C, 92);
    EXPECT_EQ((std::array{f.ox, f.oy, f.sw, f.sh}), (std::array{100.0f, 50.0f, 200.0f, 100.0f}));
    EXPECT_FLOAT_EQ(f.Tw, 264);
    EXPECT_FLOAT_EQ(f.z, 1);
    EXPECT_FLOAT_EQ(f.ix, f.x0 + 32);

    // Pointer mapping inverts the fitting and clamps to the whole image.
    const Point p = f.to_image(f.ix + 10, f.iy + 20, 2000, 1000);
    EXPECT_EQ(p, (Point{110, 70}));
    EXPECT_EQ(f.to_image(-5000, 99999, 2000, 1000), (Point{0, 1000}));

    ed.tool = Tool::Crop;
    f = fit(ed, 1000, 800);
    EXPECT_EQ((std::array{f.ox, f.oy, f.sw, f.sh}), (std::array{0.0f, 0.0f, 2000.0f, 1000.0f}));
}

}  // namespace
}  // namespace shots::editor
