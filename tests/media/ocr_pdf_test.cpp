// Text recognition and PDFs with the real engines: Tesseract, Qt PDF, qpdf
// and Ghostscript.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QStandardPaths>
#include <cstdlib>
#include <memory>
#include <string>

#include "macos/media.h"
#include "media/media_fixtures.h"
#include "native/media/ocr.h"
#include "native/media/tl_media.h"
#include "support/temp_dir.h"

namespace {

using media_test::PdfLine;
using testing_support::TempDir;

using media_test::text_or_none;

int page_count(const std::string& path) {
    QPdfDocument doc;
    doc.load(QString::fromStdString(path));
    return doc.status() == QPdfDocument::Status::Ready ? doc.pageCount() : -1;
}

std::string page_text(const std::string& path, int page) {
    QPdfDocument doc;
    doc.load(QString::fromStdString(path));
    return doc.getAllText(page).text().trimmed().toStdString();
}

// A text-layer PDF written to the folder.
std::string text_pdf(const TempDir& dir, const std::string& name, const std::vector<std::vector<PdfLine>>& pages) {
    return media_test::write_file(dir / name, media_test::pdf_with_text(pages));
}

// The page rendered into a PNG, so it holds pixels only.
std::string page_png(const TempDir& dir, const std::string& pdf, int page, const std::string& name) {
    return media_test::write_file(dir / name, media_test::png(media_test::render_page(pdf, page, 1600)));
}

TEST(ReadingOrder, HigherLinesFirstThenLeftToRight) {
    using media::TextLine;
    // Boxes normalised with the origin at the bottom left.
    struct Case {
        TextLine a, b;
        bool a_first;
    };
    const Case cases[] = {
        // Centres 0.2 apart, heights 0.05: the higher one first.
        {{"top", 0.5, 0.8, 0.1, 0.05}, {"low", 0.1, 0.6, 0.1, 0.05}, true},
        {{"low", 0.1, 0.6, 0.1, 0.05}, {"top", 0.5, 0.8, 0.1, 0.05}, false},
        // Centres within half the smaller height: one row, left first.
        {{"left", 0.1, 0.50, 0.1, 0.05}, {"right", 0.6, 0.51, 0.1, 0.05}, true},
        {{"right", 0.6, 0.51, 0.1, 0.05}, {"left", 0.1, 0.50, 0.1, 0.05}, false},
        // Equal left edges in one row: neither reads before the other.
        {{"one", 0.3, 0.5, 0.1, 0.05}, {"two", 0.3, 0.5, 0.1, 0.05}, false},
        // The smaller height decides: a tall box beside a small one 0.03 apart.
        {{"tall", 0.5, 0.40, 0.1, 0.30}, {"small", 0.1, 0.57, 0.1, 0.02}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(media::reads_before(c.a, c.b), c.a_first) << c.a.text << " / " << c.b.text;

    std::vector<TextLine> lines = {
        {"c", 0.6, 0.5, 0.1, 0.05}, {"d", 0.1, 0.2, 0.1, 0.05}, {"a", 0.1, 0.8, 0.1, 0.05}, {"b", 0.1, 0.5, 0.1, 0.05}};
    media::sort_reading_order(lines);
    std::string order;
    for (auto& line : lines)
        order += line.text;
    EXPECT_EQ(order, "abcd");
}

TEST(Recognition, RenderedTextComesBackInReadingOrder) {
    TempDir dir;
    // Two columns: the right one starts higher on the page, and reading
    // order goes by height before columns.
    const std::string pdf = text_pdf(dir, "page.pdf",
                                     {{{340, 720, 28, "NORTH WIND"},
                                       {72, 620, 28, "HARBOUR LIGHTS"},
                                       {72, 520, 28, "QUIET MORNING"},
                                       {340, 420, 28, "SILVER RIVER"}}});
    const std::string image = page_png(dir, pdf, 0, "page.png");
    const auto text = macos::recognize_text(image);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "NORTH WIND\nHARBOUR LIGHTS\nQUIET MORNING\nSILVER RIVER");
}

TEST(Recognition, BlankImageHasNoText) {
    TempDir dir;
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const std::string path = media_test::write_file(dir / "blank.png", media_test::png(blank));
    EXPECT_EQ(text_or_none(tl_recognize_text(path.c_str())), "<none>");
}

TEST(PdfText, TextLayerIsReadWithoutRecognition) {
    TempDir dir;
    const std::string pdf =
        text_pdf(dir, "two.pdf", {{{72, 700, 12, "First page words"}}, {{72, 700, 12, "Second page words"}}});
    EXPECT_EQ(text_or_none(tl_pdf_text(pdf.c_str())), "First page words\nSecond page words");
}

TEST(PdfText, ScannedPagesFallBackToRecognition) {
    TempDir dir;
    const std::string source =
        text_pdf(dir, "source.pdf", {{{72, 650, 40, "LANTERN GARDEN"}}, {{72, 650, 40, "COPPER KETTLE"}}});
    const std::string pages = page_png(dir, source, 0, "p1.png") + "\n" + page_png(dir, source, 1, "p2.png");
    const std::string scanned = dir / "scanned.pdf";
    ASSERT_EQ(text_or_none(tl_images_to_pdf(pages.c_str(), scanned.c_str())), "<none>");
    ASSERT_EQ(page_count(scanned), 2);
    ASSERT_EQ(page_text(scanned, 0), "") << "the images-only PDF has no text layer";
    EXPECT_EQ(text_or_none(tl_pdf_text(scanned.c_str())), "LANTERN GARDEN\n\nCOPPER KETTLE");
}

TEST(PdfText, RecognitionStopsAfterThirtyPages) {
    TempDir dir;
    // 31 scanned pages: words on the first and the last, blank between.
    std::vector<std::vector<PdfLine>> pages(31);
    pages.front() = {{72, 650, 48, "OPENING"}};
    pages.back() = {{72, 650, 48, "CLOSING"}};
    const std::string source = text_pdf(dir, "source.pdf", pages);
    const std::string first = page_png(dir, source, 0, "first.png");
    const std::string blank = page_png(dir, source, 1, "blank.png");
    const std::string last = page_png(dir, source, 30, "last.png");
    std::string list = first;
    for (int i = 0; i < 29; ++i)
        list += "\n" + blank;
    list += "\n" + last;
    const std::string scanned = dir / "scanned.pdf";
    ASSERT_EQ(text_or_none(tl_images_to_pdf(list.c_str(), scanned.c_str())), "<none>");
    ASSERT_EQ(page_count(scanned), 31);
    EXPECT_EQ(text_or_none(tl_pdf_text(scanned.c_str())), "OPENING");
}

TEST(ImagesToPdf, PagesFollowTheListAndPdfsKeepTheirText) {
    TempDir dir;
    const std::string words = text_pdf(dir, "Words.PDF", {{{72, 700, 12, "alpha"}}, {{72, 700, 12, "beta"}}});
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(100, 400, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const std::string a = media_test::write_file(dir / "a.png", media_test::png(red));
    const std::string b = media_test::write_file(dir / "b.png", media_test::png(blue));
    const std::string junk = media_test::write_file(dir / "junk.png", "not an image");
    const std::string list = a + "\n" + junk + "\n" + words + "\n" + b + "\n" + dir / "missing.pdf";
    const std::string out = dir / "out.pdf";
    ASSERT_EQ(text_or_none(tl_images_to_pdf(list.c_str(), out.c_str())), "<none>");
    QPdfDocument doc;
    doc.load(QString::fromStdString(out));
    ASSERT_EQ(doc.pageCount(), 4);
    // Image pages take the image's size in points; PDF pages come unchanged.
    EXPECT_EQ(doc.pagePointSize(0).toSize(), QSize(300, 200));
    EXPECT_EQ(doc.getAllText(1).text().trimmed(), "alpha");
    EXPECT_EQ(doc.getAllText(2).text().trimmed(), "beta");
    EXPECT_EQ(doc.pagePointSize(3).toSize(), QSize(100, 400));
}

TEST(ImagesToPdf, NothingReadableIsAnError) {
    TempDir dir;
    const std::string junk = media_test::write_file(dir / "junk.png", "\x89PNG\r\n\x1a\n truncated");
    const std::string list = junk + "\n" + dir / "absent.jpg";
    const std::string out = dir / "out.pdf";
    EXPECT_EQ(text_or_none(tl_images_to_pdf(list.c_str(), out.c_str())), "None of these could be read.");
    EXPECT_EQ(text_or_none(tl_images_to_pdf("", out.c_str())), "None of these could be read.");
    struct stat st {};
    EXPECT_NE(::stat(out.c_str(), &st), 0) << "no output when nothing could be read";
}

TEST(ImagesToPdf, UnwritableOutputIsReported) {
    TempDir dir;
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    const std::string a = media_test::write_file(dir / "a.png", media_test::png(image));
    const std::string out = dir / "no-such-folder/out.pdf";
    EXPECT_EQ(text_or_none(tl_images_to_pdf(a.c_str(), out.c_str())), "The PDF couldn't be saved.");
}

TEST(CompressPdf, GhostscriptWritesAReadableSmallerCopy) {
    if (QStandardPaths::findExecutable("gs").isEmpty())
        GTEST_SKIP() << "needs Ghostscript";
    TempDir dir;
    // A noisy 1600 × 1200 image on a 400 × 300 point page (288 dpi): worth
    // resampling for the screen.
    QImage noise(1600, 1200, QImage::Format_RGB32);
    std::srand(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 255) / 1600, std::rand() % 256, (y * 255) / 1200));
    const std::string big = dir / "big.pdf";
    {
        QPdfWriter writer(QString::fromStdString(big));
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(400, 300), QPageSize::Point));
        QPainter painter(&writer);
        painter.drawImage(QRectF(0, 0, 400, 300), noise);
    }
    // A name Ghostscript would read as a page pattern or an option.
    const std::string small = dir / "-small %d.pdf";
    ASSERT_EQ(text_or_none(tl_compress_pdf(big.c_str(), small.c_str())), "<none>");
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(big.c_str(), &a), 0);
    ASSERT_EQ(::stat(small.c_str(), &b), 0);
    EXPECT_LT(b.st_size, a.st_size);
    EXPECT_EQ(page_count(small), 1);
}

TEST(CompressPdf, UnreadableInputIsReported) {
    if (QStandardPaths::findExecutable("gs").isEmpty())
        GTEST_SKIP() << "needs Ghostscript";
    TempDir dir;
    const std::string bad = media_test::write_file(dir / "bad.pdf", "%PDF-1.4\ngarbage");
    const std::string out = dir / "out.pdf";
    EXPECT_EQ(text_or_none(tl_compress_pdf(bad.c_str(), out.c_str())), "That PDF couldn't be read.");
    EXPECT_EQ(text_or_none(tl_compress_pdf((dir / "absent.pdf").c_str(), out.c_str())), "That PDF couldn't be read.");
}

TEST(RemoveBackground, IsNotAvailable) {
    EXPECT_FALSE(tl_can_remove_background());
    EXPECT_EQ(text_or_none(tl_remove_background("/in.png", "/out.png")),
              "Taking out a background isn't available on Linux.");
}

}  // namespace
