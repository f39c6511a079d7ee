// The tidy-up planner on real folders.

#include "tidy/tidy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// The plan with the folder's prefix taken off both sides.
std::vector<std::pair<std::string, std::string>> relative_plan(const TempDir& t) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t cut = t.path().size() + 1;
    for (const auto& [from, to] : tidy::plan(t.path()))
        out.emplace_back(from.substr(cut), to.substr(cut));
    return out;
}

TEST(TidyPlan, ChoosesCategoriesAndSkipsWhatStays) {
    TempDir t;
    const char* moved[][2] = {
        {"Screenshot 2024-05-01 at 10.00.00.png", "Screenshots/Screenshot 2024-05-01 at 10.00.00.png"},
        {"Screen Recording 2024-05-01 at 10.00.00.mov", "Screenshots/Screen Recording 2024-05-01 at 10.00.00.mov"},
        {"Screen Shot one", "Screenshots/Screen Shot one"},
        {"CleanShot x.txt", "Screenshots/CleanShot x.txt"},
        {"screenshot.png", "Images/screenshot.png"},
        {"Photo.JPG", "Images/Photo.JPG"},
        {"backup.tar.gz", "Archives/backup.tar.gz"},
        {"song.OPUS", "Audio/song.OPUS"},
        {"clip.3gp", "Videos/clip.3gp"},
        {"setup.iso", "Installers/setup.iso"},
        {"page.htm", "Documents/page.htm"},
    };
    const char* stays[] = {"movie.mp4.part",
                           "setup.dmg.crdownload",
                           "Screenshot 1.png.download",
                           ".hidden.png",
                           "README",
                           "notes.",
                           "thing.unknown",
                           "x.PARTIAL"};
    for (auto& m : moved)
        t.write(m[0], "x");
    for (const char* s : stays)
        t.write(s, "x");
    t.mkdir("Images");
    t.mkdir("Tool.app");
    t.mkdir("folder.png");
    ASSERT_EQ(::symlink("Photo.JPG", (t / "link.png").c_str()), 0);
    ASSERT_EQ(::mkfifo((t / "pipe.png").c_str(), 0600), 0);

    auto plan = relative_plan(t);
    std::vector<std::pair<std::string, std::string>> expected;
    for (auto& m : moved)
        expected.emplace_back(m[0], m[1]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(plan, expected);
}

TEST(TidyPlan, FreeNamesOnDiskAndWithinThePlan) {
    struct Case {
        std::string name;
        std::vector<std::string> existing;  // already in the category folder
        std::vector<std::string> loose;
        std::vector<std::pair<std::string, std::string>> plan;
    } cases[] = {
        {"taken once", {"Images/photo.png"}, {"photo.png"}, {{"photo.png", "Images/photo 2.png"}}},
        {"taken twice",
         {"Images/photo.png", "Images/photo 2.png"},
         {"photo.png"},
         {{"photo.png", "Images/photo 3.png"}}},
        {"taken in the plan",
         {"Images/a.png"},
         {"a.png", "a 2.png"},
         {{"a 2.png", "Images/a 2.png"}, {"a.png", "Images/a 3.png"}}},
        {"byte order",
         {},
         {"b.pdf", "B.pdf", "a.pdf"},
         {{"B.pdf", "Documents/B.pdf"}, {"a.pdf", "Documents/a.pdf"}, {"b.pdf", "Documents/b.pdf"}}},
        {"no folder yet", {}, {"x.zip"}, {{"x.zip", "Archives/x.zip"}}},
        {"a file where the folder would be", {"Documents"}, {"doc.pdf"}, {{"doc.pdf", "Documents/doc.pdf"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        for (const std::string& e : c.existing)
            t.write(e, "old");
        for (const std::string& l : c.loose)
            t.write(l, "new");
        EXPECT_EQ(relative_plan(t), c.plan);
    }
}

TEST(TidyPlan, DanglingLinkTakesItsNameAndEmptyFolders) {
    TempDir t;
    t.mkdir("Images");
    ASSERT_EQ(::symlink("nowhere", (t / "Images/p.gif").c_str()), 0);
    t.write("p.gif", "gif");
    EXPECT_EQ(relative_plan(t), (std::vector<std::pair<std::string, std::string>>{{"p.gif", "Images/p 2.gif"}}));

    TempDir empty;
    EXPECT_TRUE(tidy::plan(empty.path()).empty());
    EXPECT_TRUE(tidy::plan(empty / "missing").empty());
    EXPECT_EQ(tidy::category_of("a.tgz"), std::optional<std::string_view>("Archives"));
    EXPECT_EQ(tidy::category_of(".."), std::nullopt);
}

}  // namespace
