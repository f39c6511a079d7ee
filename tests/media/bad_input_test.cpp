// Damaged and hostile inputs: every function answers its failure value, never
// crashes, and leaves no working files behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "macos/media.h"
#include "media/media_fixtures.h"
#include "native/media/media_files.h"
#include "native/media/tl_media.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using testing_support::TempDir;

using media_test::text_or_none;

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffff;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG whose header claims width × height with a valid checksum, followed by
// a tiny data chunk.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
    std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    std::string idat = "IDAT" + std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr)) + be32(9) + idat +
           be32(crc32(idat)) + be32(0) + "IEND" + be32(crc32("IEND"));
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Working folders go below this test's own temporary folder.
        env_.set("TMPDIR", work_.path());
        QImage good(64, 48, QImage::Format_RGB32);
        good.fill(Qt::darkCyan);
        const std::string png = media_test::png(good);
        const std::string pdf = media_test::pdf_with_text({{{72, 700, 12, "words"}}});
        files_ = {
            {"truncated.png", png.substr(0, png.size() / 2)},
            {"signature-only.png", png.substr(0, 8)},
            {"garbage.png", std::string(4000, '\x5a')},
            {"huge.png", png_claiming(100000, 100000)},
            {"wide.png", png_claiming(2000000, 1)},
            {"zero.png", png_claiming(0, 0)},
            {"empty.png", ""},
            {"truncated.pdf", pdf.substr(0, pdf.size() / 3)},
            {"garbage.pdf", "%PDF-1.7\n" + std::string(3000, '\x01')},
            {"png-named.pdf", png.substr(0, png.size() / 2)},
            {"empty.pdf", ""},
        };
        for (auto& [name, bytes] : files_)
            paths_.push_back(media_test::write_file(dir_ / name, bytes));
        paths_.push_back(dir_.mkdir("folder.png"));
        paths_.push_back(dir_ / "absent.png");
        const std::string fifo = dir_ / "fifo.pdf";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        paths_.push_back(fifo);
    }
    void TearDown() override {
        // Nothing left in the temporary folder: every working folder went.
        EXPECT_TRUE(std::filesystem::is_empty(work_.path())) << "working files left behind";
    }

    TempDir dir_, work_;
    testing_support::EnvGuard env_;
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<std::string> paths_;
};

TEST_F(BadInput, ImageFunctionsFail) {
    const std::string out = dir_ / "out.png";
    for (const std::string& path : paths_) {
        SCOPED_TRACE(path);
        std::int32_t w = -7, h = -7;
        double scale = -7;
        EXPECT_FALSE(tl_image_info(path.c_str(), &w, &h, &scale));
        EXPECT_EQ(w, -7);
        EXPECT_FALSE(macos::image_info(path));
        EXPECT_EQ(text_or_none(tl_recognize_text(path.c_str())), "<none>");
        EXPECT_EQ(text_or_none(tl_read_qr(path.c_str())), "<none>");
        EXPECT_FALSE(tl_pixelate_file(path.c_str(), out.c_str(), 8));
        const std::string spec = "{\"image\": \"" + path + "\", \"out\": \"" + out + "\"}";
        EXPECT_EQ(text_or_none(tl_render_shot(spec.c_str())), "couldn't read the screenshot");
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(BadInput, PdfFunctionsFail) {
    const std::string out = dir_ / "out.pdf";
    std::string all;
    for (const std::string& path : paths_) {
        SCOPED_TRACE(path);
        EXPECT_EQ(text_or_none(tl_pdf_text(path.c_str())), "<none>");
        EXPECT_EQ(text_or_none(tl_compress_pdf(path.c_str(), out.c_str())), "That PDF couldn't be read.");
        all += path + "\n";
    }
    EXPECT_EQ(text_or_none(tl_images_to_pdf(all.c_str(), out.c_str())), "None of these could be read.");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(BadInput, HugePagesRenderWithinTheCap) {
    // A page a billion points tall with no text layer: the recognition
    // fallback renders it 2400 pixels on its longer side, and finds nothing.
    const std::string pdf = media_test::write_file(dir_ / "tall.pdf", media_test::pdf_with_text({{}}, 10, 1e9));
    EXPECT_EQ(text_or_none(tl_pdf_text(pdf.c_str())), "<none>");
}

TEST_F(BadInput, NoiseHoldsNoCode) {
    QImage noise(400, 400, QImage::Format_RGB32);
    std::srand(3);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            noise.setPixel(x, y, (std::rand() & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const std::string path = media_test::write_file(dir_ / "noise.png", media_test::png(noise));
    EXPECT_EQ(text_or_none(tl_read_qr(path.c_str())), "<none>");

    // A code with a third of it scribbled over is not read as anything else.
    ASSERT_TRUE(tl_qr_png("partly hidden", (dir_ / "code.png").c_str(), 300));
    QImage code(QString::fromStdString(dir_ / "code.png"));
    code = code.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < code.height() / 3; ++y)
        for (int x = 0; x < code.width(); ++x)
            code.setPixel(x, y, ((x * 7 + y * 13) % 5) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const std::string damaged = media_test::write_file(dir_ / "damaged.png", media_test::png(code));
    const std::string read = text_or_none(tl_read_qr(damaged.c_str()));
    EXPECT_TRUE(read == "<none>" || read == "partly hidden") << read;
}

TEST_F(BadInput, NullArguments) {
    EXPECT_FALSE(tl_image_info(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(text_or_none(tl_recognize_text(nullptr)), "<none>");
    EXPECT_EQ(text_or_none(tl_pdf_text(nullptr)), "<none>");
    EXPECT_EQ(text_or_none(tl_read_qr(nullptr)), "<none>");
    EXPECT_FALSE(tl_qr_png(nullptr, "/x.png", 100));
    EXPECT_FALSE(tl_qr_png("x", nullptr, 100));
    EXPECT_FALSE(tl_pixelate_file(nullptr, nullptr, 2));
    EXPECT_EQ(text_or_none(tl_images_to_pdf(nullptr, nullptr)), "None of these could be read.");
    EXPECT_EQ(text_or_none(tl_compress_pdf(nullptr, nullptr)), "That PDF couldn't be read.");
    EXPECT_EQ(text_or_none(tl_translate(nullptr, nullptr, nullptr, 1)), "unsupported");
}

TEST(PrivateDir, OnlyTheUserEntersAndItGoesAway) {
    TempDir tmp;
    testing_support::EnvGuard env;
    env.set("TMPDIR", tmp.path());
    std::string made;
    {
        media::PrivateDir dir;
        ASSERT_TRUE(dir.ok());
        made = dir.path();
        EXPECT_EQ(std::filesystem::path(made).parent_path(), std::filesystem::path(tmp.path()));
        struct stat st {};
        ASSERT_EQ(::lstat(made.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A second one is a different folder.
        media::PrivateDir other;
        EXPECT_NE(other.path(), made);
        // Links hand odd names to children under plain ones.
        auto link = dir.link("/etc/hostname", "in.pdf");
        ASSERT_TRUE(link);
        EXPECT_EQ(std::filesystem::read_symlink(*link), "/etc/hostname");
        std::ofstream(made + "/leftover") << "x";
    }
    EXPECT_FALSE(std::filesystem::exists(made));
}

TEST(ChildProcess, TimeLimitStopsTheWholeGroup) {
    // The shell starts a grandchild and prints its pid; both must go.
    const auto started = std::chrono::steady_clock::now();
    const media::ChildResult run = media::run_child("sh", {"-c", "sleep 120 & echo $!; wait"}, QDir::tempPath(), 1500);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    const pid_t grandchild = pid_t(run.out.trimmed().toLongLong());
    ASSERT_GT(grandchild, 0) << run.out.toStdString();
    EXPECT_TRUE(testing_support::wait_for([&] { return ::kill(grandchild, 0) != 0; }));

    const media::ChildResult done = media::run_child("cat", {}, QDir::tempPath(), 60'000, "piped in");
    EXPECT_FALSE(done.timed_out);
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_EQ(done.out, "piped in");
    EXPECT_FALSE(media::run_child("no-such-program-here", {}, QDir::tempPath(), 1000).started);
}

}  // namespace
