#include "icons/thumbnails.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <fstream>
#include <memory>

#include "icons/png_fit.h"
#include "icons/png_text.h"
#include "icons/tl_images.h"
#include "native/tl_icons.h"
#include "support/env_guard.h"
#include "support/png_file.h"
#include "support/temp_dir.h"

namespace {

class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TMPDIR", std::getenv("HOME"), 1);  // the test main's private home
        dir_ = std::make_unique<testing_support::TempDir>();
        env_.set("XDG_CACHE_HOME", *dir_ / "cache");
        env_.set("XDG_DATA_HOME", *dir_ / "data");
    }
    std::string image_file(const std::string& name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG"));
        return dir_->write(name, std::string_view(bytes.constData(), bytes.size()));  // byte path
    }
    static std::string md5(const std::string& s) {
        return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5).toHex().toStdString();
    }
    std::unique_ptr<testing_support::TempDir> dir_;
    testing_support::EnvGuard env_;  // put back before the folder goes
};

TEST_F(ThumbnailTest, Buckets) {
    struct Case {
        std::uint32_t px;
        const char* name;
    } cases[] = {{1, "normal"},    {128, "normal"},    {129, "large"},    {256, "large"},
                 {512, "x-large"}, {1000, "xx-large"}, {4000, "xx-large"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.px);
        EXPECT_STREQ(icons::bucket_for(c.px).name, c.name);
    }
}

TEST_F(ThumbnailTest, MadeStoredByTheStandardAndReused) {
    std::string p = image_file("caf\xe9 shot.png", 600, 300);
    auto thumb = icons::thumbnail(p, 64);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(64, 32));

    // The cache file: md5 of the byte-escaped URI, in the bucket of 64 (normal), mode 0600.
    std::string uri = "file://" + dir_->path() + "/caf%E9%20shot.png";
    std::string stored = *dir_ / ("cache/thumbnails/normal/" + md5(uri) + ".png");
    struct stat st;
    ASSERT_EQ(::stat(stored.c_str(), &st), 0) << stored;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    struct stat folder;
    ASSERT_EQ(::stat((*dir_ / "cache/thumbnails/normal").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    std::ifstream in(stored, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto text = icons::png_text(bytes);
    EXPECT_EQ(text["Thumb::URI"], uri);
    struct stat src;
    ASSERT_EQ(::stat(p.c_str(), &src), 0);
    EXPECT_EQ(text["Thumb::MTime"], std::to_string(src.st_mtim.tv_sec));
    EXPECT_EQ(text["Thumb::Size"], std::to_string(src.st_size));
    EXPECT_EQ(text["Thumb::Mimetype"], "image/png");
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(bytes)).size(), QSize(128, 64));

    // A stored thumbnail with the right keys is used as it is (here: one another program wrote).
    QImage foreign(128, 64, QImage::Format_RGB32);
    foreign.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(foreign.save(&buffer, "PNG"));
    std::ofstream(stored, std::ios::binary) << icons::with_png_text(
        png.toStdString(), {{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(src.st_mtim.tv_sec)}});
    auto reused = icons::thumbnail(p, 128);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->pixelColor(0, 0), QColor(Qt::green));

    // A changed file makes a new one.
    struct timespec times[2] = {{0, UTIME_OMIT}, {src.st_mtim.tv_sec + 100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    auto fresh = icons::thumbnail(p, 128);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(ThumbnailTest, OneBitImagesScaleToGreyNotNoise) {
    // A fine black-and-white checkerboard seen from afar is an even grey.
    QImage mono(1024, 1024, QImage::Format_Mono);
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x)
            mono.setPixel(x, y, (x + y) % 2);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(mono.save(&buffer, "PNG"));
    std::string p = dir_->write("checker.png", std::string_view(bytes.constData(), bytes.size()));
    for (std::uint32_t px : {128u, 64u}) {
        SCOPED_TRACE(px);
        auto thumb = icons::thumbnail(p, px);
        ASSERT_TRUE(thumb);
        for (QPoint at : {QPoint(3, 3), QPoint(10, 20), QPoint(thumb->width() / 2, thumb->height() / 2)}) {
            int grey = qGray(thumb->pixel(at));
            EXPECT_GT(grey, 64) << at.x() << "," << at.y();
            EXPECT_LT(grey, 192) << at.x() << "," << at.y();
        }
    }
}

// A large picture of 16 bits per channel, which Qt's PNG reader reads at full
// size past its allocation limit, gets its thumbnail, with its alpha.
TEST_F(ThumbnailTest, LargeDeepPngs) {
    const std::string path = *dir_ / "deep.png";
    ASSERT_TRUE(testing_support::write_halves_png(path, 6000, 3000, 16, PNG_COLOR_TYPE_RGB_ALPHA,
                                                  QColor(255, 0, 0, 128), Qt::blue));
    auto thumb = icons::thumbnail(path, 256);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(256, 128));
    const QColor left = thumb->pixelColor(2, 64), right = thumb->pixelColor(253, 64);
    EXPECT_EQ(left.red(), 255);
    EXPECT_NEAR(left.alpha(), 128, 1);
    EXPECT_EQ(left.blue(), 0);
    EXPECT_EQ(right.rgba(), QColor(Qt::blue).rgba());
}

// The row-by-row reader asks whether to stop before each row: once it says
// so no more rows are read and nothing comes back.
TEST_F(ThumbnailTest, ReadingALargePngStopsBetweenRows) {
    const std::string path = *dir_ / "deep.png";
    ASSERT_TRUE(testing_support::write_halves_png(path, 400, 300, 16, PNG_COLOR_TYPE_RGB, Qt::red, Qt::blue));
    for (const int stop_at : {1, 150, 301}) {
        SCOPED_TRACE(stop_at);
        int asked = 0;
        const QImage read = icons::read_png_fitting(path, QSize(100, 100), [&] { return ++asked >= stop_at; });
        EXPECT_EQ(asked, std::min(stop_at, 300));
        EXPECT_EQ(read.isNull(), stop_at <= 300);
    }
}

TEST_F(ThumbnailTest, FailuresAreRecordedAndEmptyFilesSkipped) {
    std::string text = dir_->write("notes.txt", "just text\n");
    EXPECT_FALSE(icons::thumbnail(text, 128));
    std::string uri = "file://" + text;
    EXPECT_TRUE(std::filesystem::exists(
        *dir_ / ("cache/thumbnails/fail/tolvane-" TOLVANE_TEST_VERSION "/" + md5(uri) + ".png")));
    EXPECT_FALSE(icons::thumbnail(dir_->write("empty.png", ""), 128));
    EXPECT_FALSE(icons::thumbnail(dir_->mkdir("folder.png"), 128));
    // Nothing inside the cache itself is thumbnailed.
    std::string inside = image_file("cache/thumbnails/x.png", 10, 10);
    EXPECT_FALSE(icons::thumbnail(inside, 128));
}

TEST_F(ThumbnailTest, PdfFirstPage) {
    std::string p = *dir_ / "doc.pdf";
    {
        QPdfWriter writer(QString::fromLocal8Bit(p.c_str()));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::black);
    }
    auto thumb = icons::thumbnail(p, 128);
    ASSERT_TRUE(thumb);
    EXPECT_LE(std::max(thumb->width(), thumb->height()), 128);
    uint32_t w = 0, h = 0;
    uint8_t* buf = tl_thumbnail(p.c_str(), 100, &w, &h);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(std::max(w, h), 100u);
    ::free(buf);
    char* info = tl_more_info(p.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info), "Pages\t1");
    ::free(info);
}

TEST_F(ThumbnailTest, MoreInfoFacts) {
    std::string p = image_file("pic.png", 30, 20);
    const std::string origin = "https://example.org/pic.png";
    if (::setxattr(p.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0) != 0)
        GTEST_SKIP() << "this file system has no user xattrs";
    char* info = tl_more_info(p.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info), "Dimensions\t30 \xc3\x97 20\nWhere from\thttps://example.org/pic.png");
    ::free(info);
    EXPECT_EQ(tl_more_info(dir_->write("plain.bin", "x").c_str()), nullptr);
}

}  // namespace

namespace {

TEST(VideoStill, NothingForWhatIsNoVideo) {
    ::setenv("TMPDIR", std::getenv("HOME"), 1);
    testing_support::TempDir dir;
    std::string out = dir / "still.png";
    EXPECT_EQ(tl_video_thumbnail(dir.write("not-a-video.mp4", "plain text").c_str(), out.c_str(), 64), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(tl_video_thumbnail("relative.mp4", out.c_str(), 64), 0);
    EXPECT_EQ(tl_video_thumbnail((dir / "x.mp4").c_str(), out.c_str(), 0), 0);
}

}  // namespace

namespace {

TEST(MoreInfo, DurationText) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0.4, "00:00"},      {59.6, "01:00"},   {61, "01:01"},           {3599.4, "59:59"},
                 {3599.5, "1:00:00"}, {3600, "1:00:00"}, {36000 + 62, "10:01:02"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(icons::duration_text(c.seconds), c.text);
    }
}

}  // namespace
