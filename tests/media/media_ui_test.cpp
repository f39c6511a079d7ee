// The media functions that need the application's GUI: text marks (fonts),
// recognising text the renderer drew, pixel buffers as images, and copying an
// image to the clipboard. Qt's offscreen platform.

#include "macos/media_ui.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "macos/media.h"
#include "media/media_fixtures.h"
#include "native/media/tl_media.h"
#include "support/temp_dir.h"

namespace {

using json = nlohmann::json;
using testing_support::TempDir;

using media_test::text_or_none;

// A white screenshot of the given size.
std::string white_shot(const TempDir& dir, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return media_test::write_file(dir / "shot.png", media_test::png(image));
}

// The bounding box of the pixels that are not white.
QRect ink(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(RenderText, AnchorsAtTheCornerOrTheCentre) {
    TempDir dir;
    const std::string shot = white_shot(dir, 400, 200);
    const std::string out = dir / "out.png";
    auto draw = [&](json mark) {
        mark["kind"] = "text";
        mark["text"] = "Marked";
        mark["size"] = 40;
        mark["color"] = "#102030";
        const json spec = {{"image", shot}, {"out", out}, {"marks", {mark}}};
        EXPECT_EQ(text_or_none(tl_render_shot(spec.dump().c_str())), "<none>");
        return QImage(QString::fromStdString(out));
    };
    const QRect corner = ink(draw({{"x", 50}, {"y", 60}}));
    ASSERT_FALSE(corner.isEmpty());
    EXPECT_GE(corner.left(), 50);
    EXPECT_LT(corner.left(), 60);
    EXPECT_GE(corner.top(), 60);
    EXPECT_GT(corner.width(), 80);

    const QRect centred = ink(draw({{"x", 200}, {"y", 100}, {"center", true}, {"bold", true}}));
    ASSERT_FALSE(centred.isEmpty());
    EXPECT_NEAR(centred.center().x(), 200, 12);
    EXPECT_NEAR(centred.center().y(), 100, 12);

    // The text's own colour, fully opaque.
    const QImage image = draw({{"x", 50}, {"y", 60}});
    bool found = false;
    for (int y = 60; y < 120 && !found; ++y)
        for (int x = 50; x < 250 && !found; ++x)
            found = image.pixel(x, y) == qRgb(0x10, 0x20, 0x30);
    EXPECT_TRUE(found);
}

TEST(RenderText, DrawnWordsAreRecognisedInReadingOrder) {
    TempDir dir;
    const std::string shot = white_shot(dir, 900, 420);
    const std::string out = dir / "marked.png";
    auto word = [](const char* text, int x, int y) {
        return json{{"kind", "text"}, {"text", text}, {"size", 40}, {"color", "#000000"}, {"x", x}, {"y", y}};
    };
    // Listed out of order; the right column's first line is the highest.
    const json spec = {{"image", shot},
                       {"out", out},
                       {"marks",
                        {word("Silver river", 480, 300), word("Quiet morning", 40, 200),
                         word("Harbour lights", 40, 110), word("North wind", 480, 20)}}};
    ASSERT_EQ(text_or_none(tl_render_shot(spec.dump().c_str())), "<none>");
    EXPECT_EQ(macos::recognize_text(out),
              std::optional<std::string>("North wind\nHarbour lights\nQuiet morning\nSilver river"));
}

TEST(IntoImage, StraightColourFromPremultipliedBytes) {
    const std::uint8_t pixels[] = {64, 64, 64, 128, 10, 20, 30, 255, 5, 6, 7, 0, 0, 0, 0, 0};
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(sizeof pixels));
    std::memcpy(buffer, pixels, sizeof pixels);
    const auto image = macos::into_image(buffer, 2, 2);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(2, 2));
    EXPECT_EQ(image->pixel(0, 0), qRgba(127, 127, 127, 128));
    EXPECT_EQ(image->pixel(1, 0), qRgba(30, 20, 10, 255));
    EXPECT_EQ(image->pixel(0, 1), qRgba(7, 6, 5, 0));

    EXPECT_FALSE(macos::into_image(nullptr, 2, 2));
    const auto empty = macos::into_image(static_cast<std::uint8_t*>(std::malloc(1)), 0, 5);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isNull());
}

TEST(CopyImage, FileBytesGoToTheClipboard) {
    TempDir dir;
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 180));
    const std::string bytes = media_test::png(image);
    const std::string path = media_test::write_file(dir / "copy.png", bytes);
    ASSERT_TRUE(tl_copy_image(path.c_str()));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data("image/png").toStdString(), bytes);
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(30, 20));

    const std::string junk = media_test::write_file(dir / "junk.png", bytes.substr(0, 30));
    EXPECT_FALSE(tl_copy_image(junk.c_str()));
    EXPECT_FALSE(tl_copy_image((dir / "absent.png").c_str()));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/png").toStdString(), bytes)
        << "a failed copy leaves the clipboard alone";
}

}  // namespace
