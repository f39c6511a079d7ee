#include "quick_actions/quick_actions.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quick_actions::Action;
using testing_support::TempDir;

std::string png(const TempDir& dir, const std::string& rel, int w, int h, QColor color = Qt::red) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    const std::string path = dir.write(rel, "");
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

// A PDF with one page per text (an empty text gives a blank page).
std::string pdf(const TempDir& dir, const std::string& rel, const std::vector<std::string>& pages) {
    const std::string path = dir.write(rel, "");
    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(72);
    QPainter p(&writer);
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    p.setFont(font);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i)
            writer.newPage();
        p.drawText(50, 80, QString::fromStdString(pages[i]));
    }
    p.end();
    return path;
}

int pages_of(const std::string& path) {
    QPdfDocument doc;
    if (doc.load(QString::fromStdString(path)) != QPdfDocument::Error::None)
        return -1;
    return doc.pageCount();
}

QSize size_of(const std::string& path) {
    return QImage(QString::fromStdString(path)).size();
}

listing::Entry entry(const std::string& path, bool dir = false) {
    listing::Entry e;
    e.path = path;
    e.is_dir = dir;
    return e;
}

TEST(QuickActions, KindsByName) {
    struct Case {
        std::string path, ext;
        bool image, video, pdf;
    };
    const Case cases[] = {
        {"/p/Photo.JPG", "jpg", true, false, false},   {"/p/clip.MOV", "mov", false, true, false},
        {"/p/report.PDF", "pdf", false, false, true},  {"/p/.png", "", false, false, false},
        {"/p/archive.tar.gz", "gz", false, false, false}, {"/p/name.", "", false, false, false},
        {"/p/..", "", false, false, false},            {"/p/noext", "", false, false, false},
        {"/p/x.WEBP", "webp", true, false, false},     {"/p/a.3gp", "3gp", false, true, false},
        {"/p/b.\xC3\x89PS", "\xC3\xA9ps", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quick_actions::ext(c.path), c.ext) << c.path;
        EXPECT_EQ(quick_actions::is_image(c.path), c.image) << c.path;
        EXPECT_EQ(quick_actions::is_video(c.path), c.video) << c.path;
        EXPECT_EQ(quick_actions::is_pdf(c.path), c.pdf) << c.path;
    }
}

TEST(QuickActions, OfferedForASelection) {
    using A = Action;
    using V = std::vector<Action>;
    struct Case {
        std::vector<listing::Entry> entries;
        V want;
    };
    const Case cases[] = {
        {{entry("/a.png")},
         {A::MakeSmaller, A::CopyText, A::ConvertToJpeg, A::ConvertToPng, A::ConvertToHeic, A::RotateLeft,
          A::RotateRight, A::CreatePdf}},
        {{entry("/a.png"), entry("/b.jpg"), entry("/c.gif")},
         {A::MakeSmaller, A::CopyText, A::ConvertToJpeg, A::ConvertToPng, A::ConvertToHeic, A::RotateLeft,
          A::RotateRight, A::CombineIntoPdf}},
        {{entry("/r.pdf")}, {A::CompressPdf, A::CopyText}},
        {{entry("/r.pdf"), entry("/s.PDF")}, {A::CompressPdf, A::CombineIntoPdf, A::CopyText}},
        {{entry("/a.png"), entry("/r.pdf")}, {A::CombineIntoPdf, A::CopyText}},
        {{entry("/notes.txt")}, {}},
        {{entry("/a.mov"), entry("/b.mp4")}, {A::MakeSmaller, A::ConvertToMp4}},
        {{entry("/a.png"), entry("/b.mov")}, {}},
        {{entry("/a.png"), entry("/pics.png", true)}, {}},
        {{entry("/pics.png", true)}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quick_actions::for_items(c.entries), c.want) << c.entries.front().path;
    EXPECT_EQ(quick_actions::title(Action::MakeSmaller), "Make Smaller");
    EXPECT_EQ(quick_actions::title(Action::CombineIntoPdf), "Combine into PDF");
}

TEST(QuickActions, FreeNamesBesideTheSource) {
    TempDir dir;
    const std::string photo = dir.write("photo.jpg", "x");
    EXPECT_EQ(quick_actions::beside(photo, "", "jpg"), dir / "photo 2.jpg");
    EXPECT_EQ(quick_actions::beside(dir / "photo.png", "", "jpg"), dir / "photo 2.jpg");
    EXPECT_EQ(quick_actions::beside(dir / "IMG.HEIC", " (smaller)", "jpg"), dir / "IMG (smaller).jpg");
    EXPECT_EQ(quick_actions::beside(dir / ".hidden", "", "png"), dir / ".hidden.png");
    EXPECT_EQ(quick_actions::beside(dir / "a.tar.gz", "", "pdf"), dir / "a.tar.pdf");
    // A dangling link holds its name too.
    fs::create_symlink(dir / "nowhere", dir / "cat (no background).png");
    EXPECT_EQ(quick_actions::beside(dir / "cat.jpg", " (no background)", "png"), dir / "cat (no background) 2.png");
    dir.write("photo 2.jpg", "x");
    EXPECT_EQ(quick_actions::beside(photo, "", "jpg"), dir / "photo 3.jpg");
}

TEST(QuickActions, ConvertsImagesToNewFiles) {
    TempDir dir;
    const std::string photo = png(dir, "photo.png", 30, 20);
    auto ran = quick_actions::run(Action::ConvertToJpeg, {photo});
    ASSERT_FALSE(ran.error) << *ran.error;
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "photo.jpg"});
    EXPECT_EQ(size_of(dir / "photo.jpg"), QSize(30, 20));
    ran = quick_actions::run(Action::ConvertToJpeg, {photo});
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "photo 2.jpg"}) << "the first output is kept";

    const std::string big = png(dir, "big.png", 2000, 1000);
    ran = quick_actions::run(Action::MakeSmaller, {big});
    ASSERT_FALSE(ran.error);
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "big (smaller).jpg"});
    EXPECT_EQ(size_of(ran.made[0]), QSize(1600, 800));

    ran = quick_actions::run(Action::ConvertToPng, {dir / "photo.jpg"});
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "photo 2.png"});

    ran = quick_actions::run(Action::ConvertToHeic, {photo});
    ASSERT_FALSE(ran.error) << *ran.error;
    ASSERT_EQ(ran.made, std::vector<std::string>{dir / "photo.heic"});
    EXPECT_GT(fs::file_size(ran.made[0]), 0u);

    // New files get their source's permissions, not the scratch file's.
    fs::permissions(photo, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    ran = quick_actions::run(Action::ConvertToPng, {photo});
    ASSERT_EQ(ran.made.size(), 1u);
    EXPECT_EQ(fs::status(ran.made[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // Nothing half-made is left behind.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".tolvane-")) << e.path();
}

// Image actions read and write files by their paths' bytes: in a folder whose
// name isn't UTF-8 (an old Latin-1 "fold\xe9r") they work as anywhere else.
TEST(QuickActions, ImageActionsWorkInFoldersNamedInOtherEncodings) {
    TempDir dir;
    const auto png_bytes = [](int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG"));
        return bytes.toStdString();
    };
    const auto image_size = [](const std::string& path) {
        QImage image;
        image.loadFromData(QByteArray::fromStdString(testing_support::read_file(path)));
        return image.size();
    };
    const struct {
        Action action;
        std::string made;  // "" when the source changes in place
        QSize size;
    } cases[] = {
        {Action::ConvertToJpeg, "photo.jpg", QSize(40, 20)},
        {Action::ConvertToPng, "photo 2.png", QSize(40, 20)},
        {Action::MakeSmaller, "photo (smaller).jpg", QSize(40, 20)},
        {Action::RotateRight, "", QSize(20, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        const std::string source = dir.write("fold\xe9r/photo.png", png_bytes(40, 20));
        auto ran = quick_actions::run(c.action, {source});
        ASSERT_FALSE(ran.error) << *ran.error;
        const std::string result = c.made.empty() ? source : dir / ("fold\xe9r/" + c.made);
        EXPECT_EQ(ran.made, c.made.empty() ? std::vector<std::string>{} : std::vector<std::string>{result});
        EXPECT_EQ(image_size(result), c.size);
    }
}

TEST(QuickActions, RotationsChangeFilesInPlaceAndStopAtAFailure) {
    TempDir dir;
    const std::string a = png(dir, "a.png", 40, 20), c = png(dir, "c.png", 40, 20);
    const std::string b = dir.write("b.png", "not an image");
    auto ran = quick_actions::run(Action::RotateRight, {a});
    EXPECT_FALSE(ran.error);
    EXPECT_TRUE(ran.made.empty());
    EXPECT_EQ(size_of(a), QSize(20, 40));
    ran = quick_actions::run(Action::RotateLeft, {a, b, c});
    ASSERT_TRUE(ran.error);
    EXPECT_EQ(size_of(a), QSize(40, 20)) << "the first is turned back";
    EXPECT_EQ(size_of(c), QSize(40, 20)) << "the third is untouched";
}

TEST(QuickActions, MakesAndCombinesPdfs) {
    TempDir dir;
    const std::string scan = png(dir, "scan.png", 100, 50);
    auto ran = quick_actions::run(Action::CreatePdf, {scan});
    ASSERT_FALSE(ran.error) << *ran.error;
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "scan.pdf"});
    EXPECT_EQ(pages_of(ran.made[0]), 1);

    const std::string two = pdf(dir, "other/two.pdf", {"first", "second"});
    const std::string last = png(dir, "other/last.jpg.png", 10, 10);
    ran = quick_actions::run(Action::CombineIntoPdf, {scan, two, last});
    ASSERT_FALSE(ran.error) << *ran.error;
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "Combined.pdf"}) << "in the first file's folder";
    EXPECT_EQ(pages_of(ran.made[0]), 4);
    ran = quick_actions::run(Action::CombineIntoPdf, {scan, two});
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "Combined 2.pdf"});

    EXPECT_EQ(quick_actions::run(Action::CreatePdf, {}).error, "nothing selected");
    const std::string junk = dir.write("junk.png", "junk");
    EXPECT_EQ(quick_actions::run(Action::CreatePdf, {junk}).error, "None of these could be read.");

    ran = quick_actions::run(Action::CompressPdf, {two});
    ASSERT_FALSE(ran.error) << *ran.error;
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "other/two (compressed).pdf"});
    EXPECT_EQ(pages_of(ran.made[0]), 2);
    // A "%" in the name is a name, not a page pattern.
    const std::string percent = pdf(dir, "100%d.pdf", {"x"});
    ran = quick_actions::run(Action::CompressPdf, {percent});
    ASSERT_FALSE(ran.error) << *ran.error;
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "100%d (compressed).pdf"});
    EXPECT_EQ(pages_of(ran.made[0]), 1);
}

void make_video(const std::string& path) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc=size=64x48:rate=10:duration=0.5", "-y", path};
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, raw.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(status, 0);
}

TEST(QuickActions, ConvertsVideos) {
    TempDir dir;
    make_video(dir / "movie.mp4");
    make_video(dir / "clip.mov");
    auto ran = quick_actions::run(Action::ConvertToMp4, {dir / "movie.mp4"});
    ASSERT_FALSE(ran.error) << *ran.error;
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "movie 2.mp4"});
    ran = quick_actions::run(Action::MakeSmaller, {dir / "clip.mov"});
    ASSERT_FALSE(ran.error) << *ran.error;
    EXPECT_EQ(ran.made, std::vector<std::string>{dir / "clip (smaller).mp4"});
    EXPECT_GT(fs::file_size(ran.made[0]), 0u);

    const std::string broken = dir.write("broken.mov", "not a video");
    ran = quick_actions::run(Action::ConvertToMp4, {broken});
    ASSERT_TRUE(ran.error);
    EXPECT_FALSE(ran.error->empty());
    EXPECT_TRUE(ran.made.empty());
    EXPECT_FALSE(fs::exists(dir / "broken.mp4")) << "a failed conversion leaves no file";
}

// A stop while a tool converts kills the tool and leaves no file behind; a
// stop before the run does nothing at all.
TEST(QuickActions, AStopKillsTheToolAndLeavesNoFile) {
    TempDir dir;
    const std::string bin = dir.mkdir("bin");
    const std::string started = dir / "started";
    {
        std::ofstream tool(bin + "/ffmpeg");
        tool << "#!/bin/sh\n: > '" << started << "'\nexec sleep 60\n";
    }
    fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    const std::string movie = dir.write("movies/movie.mov", "frames");
    const char* old_path = std::getenv("PATH");
    testing_support::EnvGuard path("PATH", bin + ":" + (old_path ? old_path : ""));

    std::atomic<bool> stop{true};
    auto ran = quick_actions::run(Action::ConvertToMp4, {movie}, &stop);
    EXPECT_EQ(ran.error, "Stopped.");
    EXPECT_FALSE(fs::exists(started)) << "no tool ran";

    stop = false;
    std::thread run([&] { ran = quick_actions::run(Action::ConvertToMp4, {movie}, &stop); });
    EXPECT_TRUE(testing_support::wait_for([&] { return fs::exists(started); }));
    stop = true;
    run.join();
    path.restore();
    EXPECT_EQ(ran.error, "Stopped.");
    EXPECT_TRUE(ran.made.empty());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "movies"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"movie.mov"}) << "no half-made or hidden file";
}

// Runs at the same moment on the same source never share an output name.
TEST(QuickActions, ConcurrentRunsNeverOverwriteEachOther) {
    TempDir dir;
    const std::string photo = png(dir, "photo.png", 20, 20);
    constexpr int kRuns = 6;
    std::vector<quick_actions::Ran> results(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i)
        threads.emplace_back([&, i] { results[i] = quick_actions::run(Action::ConvertToJpeg, {photo}); });
    for (auto& t : threads)
        t.join();
    std::set<std::string> made;
    for (const auto& r : results) {
        ASSERT_FALSE(r.error) << *r.error;
        ASSERT_EQ(r.made.size(), 1u);
        made.insert(r.made[0]);
        EXPECT_EQ(size_of(r.made[0]), QSize(20, 20));
    }
    EXPECT_EQ(made.size(), static_cast<std::size_t>(kRuns));
}

TEST(QuickActions, TextOfPdfsAndImages) {
    TempDir dir;
    const std::string one = pdf(dir, "one.pdf", {"Quarterly figures"});
    const std::string blank = pdf(dir, "blank.pdf", {""});
    auto got = quick_actions::text_of({blank, one});
    ASSERT_TRUE(got.text) << got.error;
    EXPECT_NE(got.text->find("Quarterly figures"), std::string::npos);
    EXPECT_EQ(got.text->find("\n\n"), std::string::npos) << "the blank file adds no blank line";
    EXPECT_EQ(quick_actions::copied_notice(*got.text).first, "Copied 1 Line of Text");

    got = quick_actions::text_of({blank});
    EXPECT_FALSE(got.text);
    EXPECT_EQ(got.error, "There's no text in it to copy.");
    got = quick_actions::text_of({blank, dir.write("empty.png", "")});
    EXPECT_EQ(got.error, "There's no text in them to copy.");

    // Recognised text of a rendered image.
    QImage image(900, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        QFont font("DejaVu Sans");
        font.setPixelSize(48);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(30, 100, "Invoice number");
    }
    const std::string shot = dir / "shot.png";
    ASSERT_TRUE(image.save(QString::fromStdString(shot)));
    got = quick_actions::text_of({shot});
    ASSERT_TRUE(got.text) << got.error;
    EXPECT_NE(got.text->find("Invoice"), std::string::npos) << *got.text;

    // A scanned PDF (a picture of the text, no text layer) is read by recognition.
    const std::string scanned = dir.write("scanned.pdf", "");
    {
        QPdfWriter writer(QString::fromStdString(scanned));
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(image.width(), image.height()), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        p.drawImage(QRectF(0, 0, image.width(), image.height()), image);
    }
    got = quick_actions::text_of({scanned});
    ASSERT_TRUE(got.text) << got.error;
    EXPECT_NE(got.text->find("Invoice"), std::string::npos) << *got.text;
}

TEST(QuickActions, CopiedNotice) {
    struct Case {
        std::string text, title, detail;
    };
    const std::string long_line(100, 'x');
    const Case cases[] = {
        {"one line", "Copied 1 Line of Text", "one line"},
        {"\n  \nfirst\n\nsecond\r\n\n third", "Copied 3 Lines of Text", "first"},
        {"  indented \r\nnext", "Copied 2 Lines of Text", "  indented "},
        {long_line, "Copied 1 Line of Text", std::string(80, 'x')},
    };
    for (const auto& c : cases) {
        auto [title, detail] = quick_actions::copied_notice(c.text);
        EXPECT_EQ(title, c.title) << c.text;
        EXPECT_EQ(detail, c.detail) << c.text;
    }
}

TEST(QuickActions, CopyTextFlowCopiesThenSaysSo) {
    TempDir dir;
    const std::string one = pdf(dir, "one.pdf", {"Hello there"});
    std::vector<std::string> copied, notes;
    quick_actions::copy_text(
        {one}, [&](const std::string& t) { copied.push_back(t); },
        [&](const std::string& title, const std::string& detail) { notes.push_back(title + " | " + detail); });
    ASSERT_TRUE(testing_support::wait_for([&] { return !notes.empty(); }));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0].find("Hello there"), std::string::npos);
    EXPECT_EQ(notes[0].substr(0, 24), "Copied 1 Line of Text | ");

    notes.clear();
    copied.clear();
    quick_actions::copy_text(
        {pdf(dir, "blank.pdf", {""})}, [&](const std::string& t) { copied.push_back(t); },
        [&](const std::string& title, const std::string& detail) { notes.push_back(title + " | " + detail); });
    ASSERT_TRUE(testing_support::wait_for([&] { return !notes.empty(); }));
    EXPECT_TRUE(copied.empty());
    EXPECT_EQ(notes[0], "No Text Found | There's no text in it to copy.");
}

}  // namespace
