// The Latest Downloads section: the download folder's items, newest first
// by when they were added, as file and application rows.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <filesystem>

#include "quick_panel/download_rows.h"
#include "quick_panel/producer.h"
#include "quick_panel_producer/fixture.h"

namespace quick_panel {
namespace {

namespace fs = std::filesystem;

TEST(LatestDownloads, PhrasesAreComparedWhole) {
    for (std::string_view q : {"latest downloads", " My Downloads ", "last downloaded", "recent download"})
        EXPECT_TRUE(downloads_asked(q)) << q;
    for (std::string_view q : {"downloads", "my downloads folder", "latest download?", ""})
        EXPECT_FALSE(downloads_asked(q)) << q;
}

// Puts `name` into the folder the way a browser finishes a download: written
// elsewhere, then renamed in.
// A link arrives as a link to `link_to`.
void arrive(const fs::path& folder, const std::string& name, const fs::path& staging, const char* link_to = nullptr) {
    const fs::path temp = staging / name;
    if (link_to) {
        fs::create_symlink(link_to, temp);
    } else {
        std::FILE* f = std::fopen(temp.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("x", f);
        std::fclose(f);
        // An old modification time: the order is the order of arrival.
        const timespec old[2] = {{1, 0}, {1, 0}};
        ::utimensat(AT_FDCWD, temp.c_str(), old, 0);
    }
    fs::rename(temp, folder / name);
    // Status times of quick renames can tie; space them a little apart.
    struct stat before {};
    ::lstat((folder / name).c_str(), &before);
    struct stat now {};
    do {
        ::utimensat(AT_FDCWD, (staging).c_str(), nullptr, 0);
        ::stat(staging.c_str(), &now);
    } while (now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
}

TEST(LatestDownloads, NewestAddedFirstHiddenAndUnfinishedLeftOut) {
    testing_support::TempDir tmp;
    const fs::path folder = tmp / "dl";
    const fs::path staging = tmp / "staging";
    fs::create_directories(folder);
    fs::create_directories(staging);
    arrive(folder, "b-first.pdf", staging);
    arrive(folder, ".hidden", staging);
    arrive(folder, "movie.mkv.part", staging);
    arrive(folder, "a-second.zip", staging);
    arrive(folder, "setup.exe.crdownload", staging);
    arrive(folder, "page.download", staging);
    arrive(folder, "c-third.png", staging);
    arrive(folder, "link-last", staging, "/nonexistent");
    const auto latest = latest_in(folder.string());
    const std::string f = folder.string() + "/";
    EXPECT_EQ(latest, (std::vector<std::string>{f + "link-last", f + "c-third.png", f + "a-second.zip",
                                                f + "b-first.pdf"}));
    EXPECT_TRUE(latest_in(tmp / "missing").empty());
}

TEST(LatestDownloads, TheNewestSixOnly) {
    testing_support::TempDir tmp;
    const fs::path folder = tmp / "dl";
    const fs::path staging = tmp / "staging";
    fs::create_directories(folder);
    fs::create_directories(staging);
    for (int i = 1; i <= 8; ++i)
        arrive(folder, "file" + std::to_string(i), staging);
    std::vector<std::string> want;
    for (int i = 8; i >= 3; --i)
        want.push_back((folder / ("file" + std::to_string(i))).string());
    EXPECT_EQ(latest_in(folder.string()), want);
}

TEST(LatestDownloads, SectionListsTheDownloadFolder) {
    testing::Fixture f;
    const fs::path folder = download_folder();
    ASSERT_FALSE(folder.empty());
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_TRUE(testing::rows_of(f.run("my downloads"), "Latest Downloads").empty());
    const auto titles = testing::titles(f.run("my downloads"));
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Latest Downloads"), titles.end());

    // Renamed into the home's download folder: on its disk, not in /tmp.
    testing_support::TempDir staging{testing_support::home_base()};
    arrive(folder, "report.pdf", staging.path());
    arrive(folder, "photo.png", staging.path());
    EXPECT_EQ(testing::rows_of(f.run("Latest Downloads"), "Latest Downloads"),
              (std::vector<std::string>{(folder / "photo.png").string(), (folder / "report.pdf").string()}));
    EXPECT_TRUE(testing::rows_of(f.run("downloads"), "Latest Downloads").empty());
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quick_panel
