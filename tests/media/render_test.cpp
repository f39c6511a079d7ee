// The screenshot renderer, checked by pixel probes.

#include "native/media/render.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "media/media_fixtures.h"
#include "native/media/tl_media.h"
#include "support/temp_dir.h"

namespace {

using json = nlohmann::json;
using testing_support::TempDir;

using media_test::text_or_none;

// A 100 × 50 screenshot: left half red, right half blue, with a white
// 2 × 2 checker in the top-left 10 × 10 corner.
QImage screenshot() {
    QImage image(100, 50, QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            image.setPixel(x, y, x < 50 ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if ((x / 2 + y / 2) % 2 == 0)
                image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override { shot_ = media_test::write_file(dir_ / "shot.png", media_test::png(screenshot())); }

    // Renders the request (with "image" and "out" filled in); the written image.
    QImage render(json spec) {
        spec["image"] = shot_;
        spec["out"] = dir_ / "out.png";
        const std::string answer = text_or_none(tl_render_shot(spec.dump().c_str()));
        EXPECT_EQ(answer, "<none>") << spec.dump();
        return QImage(QString::fromStdString(dir_ / "out.png"));
    }

    TempDir dir_;
    std::string shot_;
};

TEST_F(Render, NoMarksKeepsThePixelsAndSetsTheResolution) {
    const QImage plain = render(json::object());
    ASSERT_EQ(plain.size(), QSize(100, 50));
    EXPECT_EQ(plain.convertToFormat(QImage::Format_RGB32), screenshot());
    EXPECT_NEAR(plain.dotsPerMeterX() * 0.0254, 72, 0.5);

    const QImage doubled = render({{"scale", 2}, {"crop", {1, 2, 3}}});
    EXPECT_EQ(doubled.size(), QSize(100, 50)) << "three crop numbers are ignored";
    EXPECT_NEAR(doubled.dotsPerMeterX() * 0.0254, 144, 0.5);
    EXPECT_NEAR(doubled.dotsPerMeterY() * 0.0254, 144, 0.5);
}

TEST_F(Render, MarksDrawInOrder) {
    const QImage out = render(
        {{"marks",
          {{{"kind", "stroke"}, {"color", "#00ff00"}, {"width", 4}, {"points", {0, 40, 100, 40}}},
           {{"kind", "stroke"}, {"color", "#00ff00"}, {"alpha", 1}, {"width", 4}, {"points", {0, 30, 100, 30, 7}}},
           {{"kind", "fill"}, {"color", "#ffff00"}, {"alpha", 0.5}, {"points", {60, 0, 90, 0, 90, 20, 60, 20}}},
           {{"kind", "disc"}, {"color", "#ffffff"}, {"x", 25}, {"y", 15}, {"r", 5}},
           {{"kind", "sparkle"}, {"color", "#00ffff"}, {"x", 75}, {"y", 45}, {"r", 5}}}}});
    ASSERT_EQ(out.size(), QSize(100, 50));
    // Without "alpha" a stroke is invisible.
    EXPECT_EQ(out.pixel(20, 40), qRgb(200, 0, 0));
    EXPECT_EQ(out.pixel(20, 30), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(80, 30), qRgb(0, 255, 0));
    // Half-transparent yellow over blue.
    const QRgb mixed = out.pixel(75, 10);
    EXPECT_NEAR(qRed(mixed), 128, 2);
    EXPECT_NEAR(qGreen(mixed), 128, 2);
    EXPECT_NEAR(qBlue(mixed), 100, 2);
    EXPECT_EQ(out.pixel(25, 15), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(25, 22), qRgb(200, 0, 0));
    // An unknown kind draws nothing.
    EXPECT_EQ(out.pixel(75, 45), qRgb(0, 0, 200));
}

TEST_F(Render, PixelateCoversEarlierMarksWithTheUnmarkedShot) {
    const QImage out =
        render({{"pixel", 10},
                {"marks",
                 {{{"kind", "stroke"}, {"color", "#00ff00"}, {"alpha", 1}, {"width", 6}, {"points", {0, 5, 100, 5}}},
                  {{"kind", "pixelate"}, {"rect", {0, 0, 20, 20}}},
                  {{"kind", "pixelate"}, {"rect", {60, 0, 20}}},
                  {{"kind", "pixelate"}, {"rect", {40, 30, 20, 20}}}}}});
    // The checker (52 white pixels, 48 red) averages to pink; no green is left.
    const QRgb block = out.pixel(3, 3);
    EXPECT_EQ(out.pixel(0, 0), block);
    EXPECT_EQ(out.pixel(9, 9), block);
    EXPECT_EQ(block, qRgb(229, 133, 133));
    EXPECT_EQ(out.pixel(15, 5), qRgb(200, 0, 0)) << "the block beside the checker is plain red";
    // Outside the rectangles the stroke stays; a rect of three numbers is ignored.
    EXPECT_EQ(out.pixel(30, 5), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(70, 5), qRgb(0, 255, 0));
    // The second region straddles the red/blue edge on the block grid.
    EXPECT_EQ(out.pixel(45, 35), qRgb(200, 0, 0));
    EXPECT_EQ(out.pixel(55, 35), qRgb(0, 0, 200));
}

TEST_F(Render, CropThenFrame) {
    const QImage cropped = render({{"crop", {50, 10, 30, 20}}});
    ASSERT_EQ(cropped.size(), QSize(30, 20));
    EXPECT_EQ(cropped.pixel(0, 0), qRgb(0, 0, 200));
    EXPECT_EQ(render({{"crop", {500, 500, 10, 10}}}).size(), QSize(100, 50)) << "a cut outside keeps the image";

    const QImage framed =
        render({{"background",
                 {{"padding", 32.7}, {"radius", 12}, {"from", "#ff0000"}, {"to", "#0000ff"}, {"shadow", true}}}});
    ASSERT_EQ(framed.size(), QSize(164, 114));
    // Gradient corners, the image inside, rounded corners showing the frame.
    EXPECT_GT(qRed(framed.pixel(1, 1)), 240);
    EXPECT_GT(qBlue(framed.pixel(162, 112)), 240);
    EXPECT_EQ(framed.pixel(32 + 20, 32 + 25), qRgb(200, 0, 0));
    EXPECT_EQ(framed.pixel(32 + 80, 32 + 25), qRgb(0, 0, 200));
    const QRgb corner = framed.pixel(32, 32);
    EXPECT_NE(corner, framed.pixel(33 + 12, 33 + 12)) << "the corner is cut round";
    // The shadow darkens the frame just below the image.
    const QImage flat =
        render({{"background", {{"padding", 32.7}, {"radius", 12}, {"from", "#ff0000"}, {"to", "#0000ff"}}}});
    EXPECT_LT(qGray(framed.pixel(82, 32 + 50 + 4)) + 10, qGray(flat.pixel(82, 32 + 50 + 4)));
    EXPECT_EQ(framed.pixel(1, 1), flat.pixel(1, 1)) << "far from the image there is no shadow";

    // A radius of 80 on a 100 × 50 image rounds with 50 and 25 (an ellipse):
    // 15 pixels in along the top edge is still frame, which radius 12 keeps.
    const QImage round =
        render({{"background", {{"padding", 10}, {"radius", 80}, {"from", "#00ff00"}, {"to", "#00ff00"}}}});
    EXPECT_EQ(round.pixel(10 + 50, 10 + 1), qRgb(0, 0, 200));
    EXPECT_EQ(round.pixel(10 + 2, 10 + 2), qRgb(0, 255, 0));
    EXPECT_EQ(round.pixel(10 + 2, 10 + 25), qRgb(200, 0, 0));
    EXPECT_EQ(round.pixel(10 + 15, 10 + 2), qRgb(0, 255, 0));
}

TEST_F(Render, Failures) {
    struct Case {
        std::string spec, answer;
    };
    const std::string out = dir_ / "x.png";
    const Case cases[] = {
        {"", "bad spec"},
        {"[1,2]", "bad spec"},
        {"{\"image\": ", "bad spec"},
        {json{{"out", out}}.dump(), "couldn't read the screenshot"},
        {json{{"image", dir_ / "absent.png"}, {"out", out}}.dump(), "couldn't read the screenshot"},
        {json{{"image", shot_}}.dump(), "couldn't write the image"},
        {json{{"image", shot_}, {"out", dir_ / "no/such/folder.png"}}.dump(), "couldn't write the image"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_or_none(tl_render_shot(c.spec.c_str())), c.answer) << c.spec;
    EXPECT_EQ(text_or_none(tl_render_shot(nullptr)), "bad spec");
}

TEST_F(Render, LenientValues) {
    // Wrong types read as zero, false or black; nothing fails.
    const QImage out = render({{"pixel", "big"},
                               {"scale", -3},
                               {"marks",
                                {"not a mark",
                                 {{"kind", "disc"}, {"color", "#zzzzzz"}, {"x", "1"}, {"y", 25}, {"r", 6}},
                                 {{"kind", "disc"}, {"color", "#ffffff"}, {"x", 90}, {"y", 25}, {"r", 1e300}},
                                 {{"kind", "stroke"}, {"alpha", 1}, {"points", {"a", "b"}}},
                                 {{"kind", "pixelate"}, {"rect", {0, 0, 1e9, 1e9}}}}}});
    EXPECT_EQ(out.size(), QSize(100, 50));
    EXPECT_NEAR(out.dotsPerMeterX() * 0.0254, 72, 0.5);
}

TEST(Pixelate, FileToFile) {
    TempDir dir;
    const std::string in = media_test::write_file(dir / "in.png", media_test::png(screenshot()));
    const std::string out = dir / "out.png";
    ASSERT_TRUE(tl_pixelate_file(in.c_str(), out.c_str(), 10));
    const QImage image(QString::fromStdString(out));
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(image.pixel(0, 0), image.pixel(9, 9));
    EXPECT_NE(image.pixel(0, 0), qRgb(255, 255, 255));
    // Block sizes below 2 count as 2.
    ASSERT_TRUE(tl_pixelate_file(in.c_str(), out.c_str(), 0.5));
    const QImage fine(QString::fromStdString(out));
    EXPECT_EQ(fine.pixel(0, 0), fine.pixel(1, 1));
    EXPECT_EQ(fine.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_FALSE(tl_pixelate_file((dir / "absent.png").c_str(), out.c_str(), 4));
}

TEST(Pixelate, EdgeBlocksAverageOnlyWhatTheyCover) {
    QImage image(5, 1, QImage::Format_RGB32);
    const int values[] = {0, 100, 200, 50, 150};
    for (int x = 0; x < 5; ++x)
        image.setPixel(x, 0, qRgb(values[x], values[x], values[x]));
    const QImage out = media::pixelate(image, 3);
    EXPECT_EQ(qRed(out.pixel(0, 0)), 100);
    EXPECT_EQ(qRed(out.pixel(2, 0)), 100);
    EXPECT_EQ(qRed(out.pixel(3, 0)), 100);
    EXPECT_EQ(qRed(out.pixel(4, 0)), 100);
}

}  // namespace
