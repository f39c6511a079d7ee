// Capture names, the save folder and saving, the newest capture and the
// capture listing, on temporary folders.
#include "shots/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "settings/shots.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;
using testing_support::read_file;

void set_mtime(const std::string& path, time_t secs, long nsec = 0) {
    struct timespec times[2] = {{secs, nsec}, {secs, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(CaptureNames, StemFollowsTheLocalTime) {
    std::tm t{};
    t.tm_year = 2026 - 1900, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
    EXPECT_EQ(shots::capture_stem(t), "Screenshot 2026-03-07 at 09.05.07");
}

TEST(CaptureNames, CapturesInOneSecondGetNumberedNames) {
    TempDir dir;
    const std::string stem = "Screenshot 2026-03-07 at 09.05.07";
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        auto written = shots::write_new_png(dir.path(), stem, "png" + std::to_string(i));
        ASSERT_TRUE(std::holds_alternative<fs::path>(written));
        names.push_back(std::get<fs::path>(written).filename().native());
        EXPECT_EQ(read_file(std::get<fs::path>(written)), "png" + std::to_string(i));
    }
    EXPECT_EQ(names, (std::vector<std::string>{stem + ".png", stem + " (2).png", stem + " (3).png"}));
    struct stat st;
    ASSERT_EQ(::stat((dir / names[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "captures are private to the user";
    // The name chosen before the capture is the next free one.
    EXPECT_EQ(shots::free_png_name(dir.path(), stem).filename().native(), stem + " (4).png");
}

TEST(CaptureNames, ADanglingLinkCountsAsTakenAndIsNotWrittenThrough) {
    TempDir dir;
    const std::string outside = dir / "outside.png";
    ASSERT_EQ(::symlink(outside.c_str(), (dir / "Shot.png").c_str()), 0);
    auto written = shots::write_new_png(dir.path(), "Shot", "data");
    ASSERT_TRUE(std::holds_alternative<fs::path>(written));
    EXPECT_EQ(std::get<fs::path>(written).filename(), "Shot (2).png");
    EXPECT_FALSE(fs::exists(outside));
}

TEST(SaveFolder, SettingElseDesktopOfHome) {
    settings::Shots s;
    s.folder = "/somewhere/else";
    EXPECT_EQ(shots::folder(s), fs::path("/somewhere/else"));
    s.folder.reset();
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(shots::folder(s), fs::path(home) / "Desktop");
}

TEST(Save, CopiesUnderFreeNamesAndKeepsTheCapture) {
    TempDir dir;
    const std::string capture = dir.write("caps/Screenshot 1.png", "pixels");
    const fs::path dest = fs::path(dir.path()) / "Desktop" / "deep";  // created when missing
    std::vector<std::string> got;
    for (int i = 0; i < 2; ++i) {
        auto r = shots::save(capture, dest);
        ASSERT_TRUE(std::holds_alternative<fs::path>(r)) << std::get<std::string>(r);
        got.push_back(std::get<fs::path>(r).filename().native());
        EXPECT_EQ(read_file(std::get<fs::path>(r)), "pixels");
    }
    EXPECT_EQ(got, (std::vector<std::string>{"Screenshot 1.png", "Screenshot 1 (2).png"}));
    EXPECT_TRUE(fs::exists(capture));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "caps"), fs::directory_iterator()), 1);
}

TEST(Save, NumberedNamesEndInPngWhateverTheExtension) {
    TempDir dir;
    const std::string capture = dir.write("caps/clip.jpeg", "j");
    dir.write("out/clip.jpeg", "user's own file");
    auto r = shots::save(capture, dir / "out");
    ASSERT_TRUE(std::holds_alternative<fs::path>(r));
    EXPECT_EQ(std::get<fs::path>(r).filename(), "clip (2).png");
    EXPECT_EQ(read_file(dir / "out/clip.jpeg"), "user's own file");
}

TEST(Save, FailuresAreTexts) {
    TempDir dir;
    const std::string blocker = dir.write("file", "x");  // a file where the folder should be
    auto r = shots::save(dir.write("a.png", "a"), fs::path(blocker) / "sub");
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_FALSE(std::get<std::string>(r).empty());
    auto no_name = shots::save(fs::path(dir.path()) / "", dir / "out");
    ASSERT_TRUE(std::holds_alternative<std::string>(no_name));
    EXPECT_EQ(std::get<std::string>(no_name), "no name");
    auto missing = shots::save(dir / "gone.png", dir / "out");
    EXPECT_TRUE(std::holds_alternative<std::string>(missing));
}

TEST(PngNames, OnlyALowerCasePngExtensionCounts) {
    const struct {
        const char* name;
        bool png;
    } cases[] = {
        {"a.png", true},      {"a.b.png", true}, {".png", false}, {"a.PNG", false},
        {"a.png.bak", false}, {"png", false},    {"a.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shots::is_png_name(c.name), c.png);
    }
}

TEST(Last, NewestCountingCapture) {
    TempDir dir;
    EXPECT_FALSE(shots::last(dir / "missing").has_value());
    set_mtime(dir.write("old.png"), 1000);
    set_mtime(dir.write("new (edited).png"), 3000);  // an editor's copy
    set_mtime(dir.write("NEWER.PNG"), 4000);
    set_mtime(dir.write(".png"), 5000);
    EXPECT_EQ(shots::last(dir.path()), fs::path(dir / "old.png"));
    set_mtime(dir.write("mid.png"), 2000);
    EXPECT_EQ(shots::last(dir.path()), fs::path(dir / "mid.png"));
}

TEST(Last, OnlyEditedCopiesMeansNone) {
    TempDir dir;
    dir.write("Screenshot (edited).png");
    dir.write("Screenshot (edited 2).png");
    EXPECT_FALSE(shots::last(dir.path()).has_value());
}

TEST(Last, EqualTimesTakeTheOneListedLater) {
    TempDir dir;
    for (const char* n : {"a.png", "b.png", "c.png"})
        set_mtime(dir.write(n), 2000, 5);
    fs::path listed_last;
    for (const auto& e : fs::directory_iterator(dir.path()))
        listed_last = e.path();
    EXPECT_EQ(shots::last(dir.path()), listed_last);
}

TEST(ListCaptures, NewestFirstEqualSecondsInListingOrder) {
    TempDir dir;
    set_mtime(dir.write("one.png"), 100);
    set_mtime(dir.write("two.png"), 300, 1);
    set_mtime(dir.write("three.png"), 300, 900);
    set_mtime(dir.write("four.PNG"), 500);
    set_mtime(dir.write("notes.txt"), 600);
    auto listed = shots::list_captures(dir.path());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2].path.filename(), "one.png");
    EXPECT_EQ(listed[0].mtime, 300);
    // Equal whole seconds: the directory's order, not the nanoseconds.
    std::vector<std::string> order;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename() == "two.png" || e.path().filename() == "three.png")
            order.push_back(e.path().filename());
    EXPECT_EQ(listed[0].path.filename(), order[0]);
    EXPECT_EQ(listed[1].path.filename(), order[1]);
}

TEST(PngSize, ReadsIhdrOrGivesZero) {
    TempDir dir;
    std::string head("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x05\x00\0\0\x02\xd0", 24);
    std::string wrong = head;
    wrong[12] = 'X';
    const struct {
        const char* name;
        std::string bytes;
        std::uint32_t w, h;
    } cases[] = {
        {"good", head + "rest", 1280, 720},
        {"truncated", head.substr(0, 23), 0, 0},
        {"no IHDR", wrong, 0, 0},
        {"empty", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [w, h] = shots::png_size(dir.write(std::string(c.name) + ".png", c.bytes));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    EXPECT_EQ(shots::png_size(dir / "missing.png"), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

}  // namespace
