#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <fstream>
#include <sstream>

#include "shots_editor/export.h"
#include "shots_editor/spec.h"
#include "support/temp_dir.h"

namespace shots::editor {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// A 200 × 100 picture: left half pure blue, right half a fine black and white
// checkerboard (so pixelating it gives grey).
fs::path write_fixture(const TempDir& dir, const std::string& name = "Shot.png") {
    QImage image(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, x < 100 ? qRgb(0, 0, 255) : ((x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)));
    const fs::path path = fs::path(dir.path()) / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return path;
}

TEST(RenderSpec, NumbersFollowTheDensity) {
    struct Case {
        float density;
        int pixel;
        int padding;
        double radius;
    };
    const Case cases[] = {{2, 20, 64, 24}, {1.25f, 13, 40, 15}, {1, 10, 32, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.density);
        Editor ed(100, 100, c.density, "/p/Shot.png");
        ed.set_background(Backdrop{12, 32, 12, true});
        const auto spec = render_spec(ed, "/p/out.png");
        EXPECT_EQ(spec["scale"].get<double>(), double(c.density));
        EXPECT_EQ(spec["pixel"].get<int>(), c.pixel);
        EXPECT_EQ(spec["background"]["padding"].get<int>(), c.padding);
        EXPECT_DOUBLE_EQ(spec["background"]["radius"].get<double>(), c.radius);
        // Index 12 takes the last gradient.
        EXPECT_EQ(spec["background"]["from"], "#434343");
        EXPECT_EQ(spec["background"]["to"], "#000000");
    }
}

TEST(RenderSpec, KeysInOrderCropRoundedTextEscaped) {
    Editor ed(400, 300, 1, "/p/Shot.png");
    ed.crop = marks::Rect{10.5f, 20.4f, 100.5f, 50.49f};
    ed.marks.push_back(Mark{Kind::text_at("say \"hi\"\nnow", {1, 2}), 0x007AFF, 5});
    ed.marks.push_back(Mark{Kind::step({5, 5}, 2), 0xFFCC00, 3});
    ed.marks.push_back(Mark{Kind::two_point(Kind::Blur, {30, 40}, {10, 20}), 0, 3});
    const std::string text = render_spec(ed, "/p/Shot (edited).png").dump();
    EXPECT_EQ(text.rfind(R"({"image":"/p/Shot.png","out":"/p/Shot (edited).png","scale":1.0,"pixel":10,"marks":[)", 0),
              0u)
        << text;
    EXPECT_NE(text.find(R"("crop":[11,20,101,50],"background":null})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"kind":"text","x":1.0,"y":2.0,"size":26.0,"color":"#007AFF","text":"say \"hi\"\nnow","center":false,"bold":false})"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("color":"#000000","text":"2","center":true,"bold":true})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"kind":"pixelate","rect":[10.0,20.0,20.0,20.0]})"), std::string::npos) << text;
}

TEST(RenderSpec, EmptyEditorHasEmptyMarksAndNotFiniteNumbersAreNull) {
    Editor ed(10, 10, 1, "/p/a.png");
    EXPECT_EQ(render_spec(ed, "/o.png")["marks"].dump(), "[]");
    marks::Prim disc;
    disc.type = marks::Prim::Disc;
    disc.color = 0xff;
    disc.x = NAN;
    disc.y = 1;
    disc.r = INFINITY;
    const auto prims = marks::spec({disc});
    EXPECT_EQ(prims.dump(), R"([{"kind":"disc","x":null,"y":1.0,"r":null,"color":"#0000FF"}])");
}

TEST(ExportNames, StemAndFreeNames) {
    struct Case {
        const char* path;
        const char* stem;
    };
    const Case cases[] = {{"/a/Shot.png", "Shot"}, {"/a/.hidden", ".hidden"}, {"/a/a.b.png", "a.b"},
                          {"/a/noext", "noext"},   {"/a/", ""},                {"/a/bad\xff.png", "bad\xef\xbf\xbd"}};
    for (const Case& c : cases)
        EXPECT_EQ(stem(c.path), c.stem) << c.path;

    TempDir dir;
    EXPECT_EQ(free_name(dir.path(), "Shot").filename(), "Shot (edited).png");
    dir.write("Shot (edited).png", "x");
    dir.write("Shot (edited 2).png", "x");
    EXPECT_EQ(free_name(dir.path(), "Shot").filename(), "Shot (edited 3).png");
    fs::remove(dir / "Shot (edited).png");
    EXPECT_EQ(free_name(dir.path(), "Shot").filename(), "Shot (edited).png");
    // A dangling link counts as taken: nothing is written through it.
    fs::create_symlink(dir / "elsewhere", dir / "Link (edited).png");
    EXPECT_EQ(free_name(dir.path(), "Link").filename(), "Link (edited 2).png");
}

TEST(Export, UnchangedCopyIsExactAndNeverReplacesAUserFile) {
    TempDir dir;
    const fs::path shot = write_fixture(dir);
    dir.write("Shot (edited).png", "the user's own file");
    Editor ed(200, 100, 1, shot);
    const ExportJob job = prepare_export(ed, ExportMode::Copy, dir / "saved");
    EXPECT_FALSE(job.changed);
    EXPECT_EQ(job.destination.filename(), "Shot (edited 2).png");
    EXPECT_EQ(produce(job), std::nullopt);
    EXPECT_EQ(read_file(job.destination), read_file(shot));
    EXPECT_EQ(read_file(dir / "Shot (edited).png"), "the user's own file");
    EXPECT_EQ(export_message(job, std::nullopt, true), "Copied");
    EXPECT_EQ(export_message(job, std::nullopt, false), "Couldn't copy it");
}

TEST(Export, SaveTwiceTakesTheNextNameInTheSaveFolder) {
    TempDir dir;
    const fs::path shot = write_fixture(dir);
    Editor ed(200, 100, 1, shot);
    ed.marks.push_back(Mark{Kind::two_point(Kind::Line, {0, 0}, {50, 50}), 0xFF3B30, 4});
    const fs::path folder = dir / "Pictures/Saved";
    for (const char* want : {"Shot (edited).png", "Shot (edited 2).png"}) {
        const ExportJob job = prepare_export(ed, ExportMode::Save, folder);
        EXPECT_EQ(job.destination, folder / want);
        EXPECT_EQ(produce(job), std::nullopt);
        EXPECT_TRUE(fs::exists(folder / want));
        EXPECT_EQ(export_message(job, std::nullopt, false), "Saved to Saved");
    }
}

// A file that turns up under the chosen name after the export was prepared
// is never replaced, whether the export renders marks or copies the bytes;
// a refused or failed export leaves nothing of its own behind.
TEST(Export, AFileThatAppearsUnderTheChosenNameIsKept) {
    for (bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "rendered" : "copied");
        TempDir dir;
        Editor ed(200, 100, 1, write_fixture(dir));
        if (changed)
            ed.marks.push_back(Mark{Kind::two_point(Kind::Line, {0, 0}, {50, 50}), 0xFF3B30, 4});
        const ExportJob job = prepare_export(ed, ExportMode::Done, dir.path());
        ASSERT_EQ(job.changed, changed);
        ASSERT_FALSE(fs::exists(job.destination));
        dir.write(job.destination.filename().string(), "the user's own file");
        EXPECT_TRUE(produce(job));
        EXPECT_EQ(read_file(job.destination), "the user's own file");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << "only the shot and the user's file";
    }
    TempDir dir;
    Editor gone(200, 100, 1, dir / "missing.png");
    gone.marks.push_back(Mark{Kind::two_point(Kind::Line, {0, 0}, {50, 50}), 0, 4});
    const ExportJob job = prepare_export(gone, ExportMode::Done, dir.path());
    EXPECT_TRUE(produce(job));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Export, FailuresAreReportedWithTheirCause) {
    TempDir dir;
    Editor gone(200, 100, 1, dir / "missing.png");
    ExportJob job = prepare_export(gone, ExportMode::Done, dir.path());
    const auto copy_error = produce(job);
    ASSERT_TRUE(copy_error);
    EXPECT_EQ(export_message(job, copy_error, false), "Couldn't make it: " + *copy_error);

    gone.marks.push_back(Mark{Kind::two_point(Kind::Line, {0, 0}, {50, 50}), 0, 4});
    job = prepare_export(gone, ExportMode::Done, dir.path());
    EXPECT_EQ(produce(job), "couldn't read the screenshot");
}

TEST(Export, OpenTextBecomesAMarkBeforeTheSpecIsBuilt) {
    TempDir dir;
    Editor ed(200, 100, 1, write_fixture(dir));
    ed.start_text({5, 5});
    ed.text_entry->value = "note";
    const ExportJob job = prepare_export(ed, ExportMode::Copy, dir.path());
    EXPECT_TRUE(job.changed);
    EXPECT_NE(job.spec.find("\"text\":\"note\""), std::string::npos);
}

QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST(ExportPixels, MarksDrawInOrderCroppedAndFramed) {
    TempDir dir;
    const fs::path shot = write_fixture(dir);
    Editor ed(200, 100, 1, shot);
    // A red line across the blue half, a yellow highlight over it, then a
    // blur over part of the checkerboard and the line's end.
    ed.marks.push_back(Mark{Kind::two_point(Kind::Line, {10, 50}, {190, 50}), 0xFF0000, 6});
    ed.marks.push_back(Mark{Kind::two_point(Kind::Highlight, {20, 10}, {40, 30}), 0xFFFF00, 3});
    ed.marks.push_back(Mark{Kind::two_point(Kind::Blur, {120, 40}, {200, 100}), 0, 3});
    ExportJob job = prepare_export(ed, ExportMode::Copy, dir.path());
    ASSERT_EQ(produce(job), std::nullopt);
    QImage out(QString::fromStdString(job.destination.string()));
    ASSERT_EQ(out.size(), QSize(200, 100));
    EXPECT_EQ(pixel(out, 50, 50), 0xFF0000u);  // the line
    EXPECT_EQ(pixel(out, 50, 80), 0x0000FFu);  // untouched
    // Highlight: yellow at 35 % over blue.
    const QColor h = out.pixelColor(30, 20);
    EXPECT_NEAR(h.red(), 89, 2);
    EXPECT_NEAR(h.green(), 89, 2);
    EXPECT_NEAR(h.blue(), 166, 2);
    // The blur comes after the line: its end is covered by grey blocks.
    const QColor b = out.pixelColor(170, 50);
    EXPECT_NEAR(b.red(), 128, 6);
    EXPECT_EQ(b.red(), b.blue());
    EXPECT_EQ(out.pixel(110, 70) & 0xFFFFFF, (110 + 70) % 2 ? 0xFFFFFFu : 0u);  // outside the blur

    // Crop and frame: 100 × 50 of the picture inside a 32-pixel backdrop.
    ed.crop = marks::Rect{0, 25, 100, 50};
    ed.background = Backdrop{0, 32, 0, false};
    job = prepare_export(ed, ExportMode::Save, dir / "saved");
    ASSERT_EQ(produce(job), std::nullopt);
    out = QImage(QString::fromStdString(job.destination.string()));
    ASSERT_EQ(out.size(), QSize(164, 114));
    EXPECT_NEAR(out.pixelColor(1, 1).red(), 0xA1, 3);  // gradient start at the top-left
    EXPECT_NEAR(out.pixelColor(162, 112).red(), 0xC2, 3);
    EXPECT_EQ(pixel(out, 32 + 50, 32 + 25), 0xFF0000u);  // y 50 of the picture is y 25 of the crop
    EXPECT_EQ(pixel(out, 33, 33), 0x0000FFu);
}

TEST(PixelCopy, MadePrivatelyWithTheBlockSizeAndRemoved) {
    TempDir dir;
    const fs::path shot = write_fixture(dir);
    const auto copy = make_pixel_copy(shot, 2);  // blocks of 20 pixels
    ASSERT_TRUE(copy);
    struct stat st {};
    ASSERT_EQ(::stat(copy->parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(copy->filename().string().rfind("tolvane-squares-", 0), 0u);
    const QImage image(QString::fromStdString(copy->string()));
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(pixel(image, 100, 0), pixel(image, 119, 19));  // one block
    EXPECT_NEAR(image.pixelColor(110, 10).red(), 128, 2);
    EXPECT_EQ(pixel(image, 10, 10), 0x0000FFu);
    remove_pixel_copy(*copy);
    EXPECT_FALSE(fs::exists(copy->parent_path()));

    EXPECT_FALSE(make_pixel_copy(dir / "missing.png", 1));
}

}  // namespace
}  // namespace shots::editor
