// QR codes with libqrencode and zxing-cpp, image facts and pixel buffers.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "macos/media.h"
#include "media/media_fixtures.h"
#include "native/media/qr.h"
#include "native/media/tl_media.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

using media_test::text_or_none;

TEST(QrGeometry, ScaleAndBorder) {
    struct Case {
        int modules, target, scale, side;
    };
    const Case cases[] = {
        {25, 512, 15, 495},        // ⌊512 ÷ 33⌋
        {21, 512, 17, 493},        // the smallest code
        {177, 512, 2, 370},        // the largest code stays within 512
        {25, 33, 1, 33},           // exactly the code and its border
        {25, 20, 1, 33},           // below it: one pixel per module
        {25, 0, 1, 33},            // no target
        {25, -40, 1, 33},          // a negative target
        {25, 1 << 30, 248, 8184},  // capped at 8192
    };
    for (const Case& c : cases) {
        const media::QrGeometry g = media::qr_geometry(c.modules, c.target);
        EXPECT_EQ(g.scale, c.scale) << c.modules << " " << c.target;
        EXPECT_EQ(g.side, c.side) << c.modules << " " << c.target;
    }
}

TEST(Qr, WrittenCodeReadsBack) {
    TempDir dir;
    const std::string payloads[] = {"hello", "https://example.org/path?q=1&x=2", "Grüße, 東京 — emoji 🎉",
                                    std::string(600, 'x')};
    for (const std::string& text : payloads) {
        const std::string path = dir / "code.png";
        ASSERT_TRUE(macos::qr_png(text, path)) << text;
        QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
        EXPECT_LE(image.width(), 512);
        EXPECT_TRUE(image.isGrayscale());
        EXPECT_EQ(text_or_none(tl_read_qr(path.c_str())), text);
    }
}

TEST(Qr, CodeSitsInsideFourModulesOfWhite) {
    TempDir dir;
    const std::string path = dir / "code.png";
    // "hello" at level M is a version-1 code: 21 modules, scale ⌊512 ÷ 29⌋ = 17.
    ASSERT_TRUE(tl_qr_png("hello", path.c_str(), 512));
    QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.width(), 29 * 17);
    // The finder pattern's dark corner starts 4 modules in from each edge.
    EXPECT_EQ(qGray(image.pixel(4 * 17 - 1, 4 * 17 - 1)), 255);
    EXPECT_EQ(qGray(image.pixel(4 * 17, 4 * 17)), 0);
    for (int i = 0; i < image.width(); ++i) {
        EXPECT_EQ(qGray(image.pixel(i, 0)), 255);
        EXPECT_EQ(qGray(image.pixel(0, i)), 255);
    }
}

TEST(Qr, TwoEqualCodesGiveOneLineAndDifferentOnesBoth) {
    TempDir dir;
    ASSERT_TRUE(tl_qr_png("same", (dir / "same.png").c_str(), 200));
    ASSERT_TRUE(tl_qr_png("other", (dir / "other.png").c_str(), 200));
    const QImage same(QString::fromStdString(dir / "same.png"));
    const QImage other(QString::fromStdString(dir / "other.png"));
    QImage sheet(700, 260, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        p.drawImage(20, 20, same);
        p.drawImage(460, 20, same);
    }
    const std::string twins = media_test::write_file(dir / "twins.png", media_test::png(sheet));
    EXPECT_EQ(text_or_none(tl_read_qr(twins.c_str())), "same");
    {
        QPainter p(&sheet);
        p.drawImage(460, 20, other);
    }
    const std::string pair = media_test::write_file(dir / "pair.png", media_test::png(sheet));
    const std::string both = text_or_none(tl_read_qr(pair.c_str()));
    EXPECT_TRUE(both == "same\nother" || both == "other\nsame") << both;
}

TEST(Qr, TransparentBackgroundReadsAsWhite) {
    TempDir dir;
    ASSERT_TRUE(tl_qr_png("through glass", (dir / "code.png").c_str(), 300));
    QImage code(QString::fromStdString(dir / "code.png"));
    // White modules become transparent, black stay opaque black.
    QImage glass(code.size(), QImage::Format_ARGB32);
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            glass.setPixel(x, y, qGray(code.pixel(x, y)) > 128 ? qRgba(0, 0, 0, 0) : qRgba(0, 0, 0, 255));
    const std::string path = media_test::write_file(dir / "glass.png", media_test::png(glass));
    EXPECT_EQ(text_or_none(tl_read_qr(path.c_str())), "through glass");
}

// Images too small to hold a code ('#' black, '.' white): the barcode
// library threw std::out_of_range through tl_read_qr on the first two.
TEST(Qr, TinyImagesHoldNoCode) {
    const std::vector<std::vector<std::string>> pictures = {
        {"###.##", "#.#.##", "....##", "##.#..", "#..#.."},
        {"##..##", "#.#.#.", "..##..", "#.#...", ".##..."},
        {"......", "......", "......", "......", "......"},
        {"#"},
        {"#.#", ".#."},
        {"##", "..", "##", "..", "##", "..", "##"},
    };
    TempDir dir;
    for (const auto& rows : pictures) {
        SCOPED_TRACE(rows.front());
        QImage image(int(rows.front().size()), int(rows.size()), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, rows[y][x] == '#' ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        const std::string path = media_test::write_file(dir / "tiny.png", media_test::png(image));
        EXPECT_EQ(text_or_none(tl_read_qr(path.c_str())), "<none>");
    }
}

TEST(Qr, NulInTheWrapperIsRefused) {
    TempDir dir;
    EXPECT_FALSE(macos::qr_png(std::string("a\0b", 3), dir / "x.png"));
    EXPECT_FALSE(macos::qr_png("a", std::string("x\0.png", 6)));
}

TEST(ImageInfo, SizeAndScale) {
    TempDir dir;
    QImage small(3, 3, QImage::Format_RGB32);
    small.fill(Qt::gray);
    const std::string a = media_test::write_file(dir / "small.png", media_test::png(small));
    QImage retina(200, 100, QImage::Format_RGB32);
    retina.fill(Qt::gray);
    retina.setDotsPerMeterX(int(144 / 0.0254 + 0.5));
    retina.setDotsPerMeterY(int(144 / 0.0254 + 0.5));
    const std::string b = media_test::write_file(dir / "retina.png", media_test::png(retina));

    const auto info = macos::image_info(a);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 3u);
    EXPECT_EQ(info->height, 3u);
    EXPECT_FLOAT_EQ(info->scale, 1.0f);
    const auto hi = macos::image_info(b);
    ASSERT_TRUE(hi);
    EXPECT_EQ(hi->width, 200u);
    EXPECT_EQ(hi->height, 100u);
    EXPECT_NEAR(hi->scale, 2.0f, 0.01f);
    EXPECT_FALSE(macos::image_info(std::string(a + '\0', a.size() + 1)));
    EXPECT_FALSE(macos::image_info(dir / "absent.png"));
}

TEST(Unpremultiply, ColourBytesOverAlpha) {
    struct Case {
        std::uint8_t in[4], out[4];
    };
    const Case cases[] = {
        {{64, 64, 64, 128}, {127, 127, 127, 128}}, {{10, 20, 30, 0}, {10, 20, 30, 0}},  // alpha 0 unchanged
        {{10, 20, 30, 255}, {10, 20, 30, 255}},                                         // alpha 255 unchanged
        {{200, 1, 0, 100}, {255, 2, 0, 100}},                                           // clamped at 255
        {{1, 1, 1, 1}, {255, 255, 255, 1}},
    };
    for (const Case& c : cases) {
        std::uint8_t px[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        macos::unpremultiply(px, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(px[i], c.out[i]) << int(c.in[0]) << "," << int(c.in[3]) << " byte " << i;
    }
}

TEST(PickerSlots, OneShotHandOver) {
    // An answer with no slot waiting is dropped.
    macos::on_area(1, 2, 30, 40);
    auto first = macos::await_area();
    macos::on_area(10, 20, 300, 200);
    const auto area = first.get();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->x, 10);
    EXPECT_EQ(area->height, 200);
    // A zero rectangle is a cancel; the slot is empty afterwards.
    auto second = macos::await_area();
    macos::on_area(0, 0, 0, 0);
    EXPECT_FALSE(second.get());
    macos::on_area(5, 5, 50, 50);

    auto colour = macos::await_picked();
    macos::on_picked("#A0B1C2");
    EXPECT_EQ(colour.get(), std::optional<std::string>("#A0B1C2"));
    auto cancelled = macos::await_picked();
    macos::on_picked(nullptr);
    EXPECT_FALSE(cancelled.get());
    auto lossy = macos::await_picked();
    macos::on_picked("\xff#");
    EXPECT_EQ(lossy.get(), std::optional<std::string>("\xEF\xBF\xBD#"));
}

}  // namespace
