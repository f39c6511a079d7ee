// Keep-awake requests, the condition's life and the downloads check, with a
// fake hold and clock and a Downloads folder in the test's private home.

#include "awake/awake.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kZone = "Europe/Berlin";

std::int64_t berlin(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(kZone)).toSecsSinceEpoch();
}

const reminders::Now kNow{berlin(2026, 3, 12, 10, 0), kZone, "en_US"};

TEST(AwakeParse, Requests) {
    struct Row {
        const char* text;
        std::optional<awake::Until> want;
    };
    const auto in = [](std::uint64_t secs) {
        return awake::Until{awake::Time, static_cast<std::uint64_t>(kNow.unix_seconds) + secs};
    };
    const std::vector<Row> rows = {
        {"stay awake", awake::Until{awake::Stopped, 0}},
        {"  Keep Awake ", awake::Until{awake::Stopped, 0}},
        {"keep awake 2h", in(7200)},
        {"caffeinate for 90 min", in(5400)},
        {"keep awake 1.5 hours", in(5400)},
        {"keep awake until 5pm", awake::Until{awake::Time, static_cast<std::uint64_t>(berlin(2026, 3, 12, 17, 0))}},
        {"keep awake till 9am", awake::Until{awake::Time, static_cast<std::uint64_t>(berlin(2026, 3, 13, 9, 0))}},
        {"keep awake until downloads finish", awake::Until{awake::Downloads, 0}},
        {"don't sleep while downloading", awake::Until{awake::Downloads, 0}},
        {"keep awake until tomorrow", std::nullopt},
        {"keep awake 30", std::nullopt},
        {"keep awake 10 s", std::nullopt},
        {"keep awake for a while", std::nullopt},
        {"keep awakening", std::nullopt},
        {"sleep", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(awake::parse(row.text, kNow), row.want);
    }
}

class AwakeState : public ::testing::Test {
protected:
    void SetUp() override {
        awake::reset_for_tests();
        auto& h = awake::hooks();
        h.hold = [this](bool on) {
            holds.push_back(on);
            held = on && allow;
            return held;
        };
        h.notice = [this](const std::string& t, const std::string& d) { notices.emplace_back(t, d); };
        h.refresh = [this] { ++refreshes; };
        h.clock = [this] { return clock; };
        h.zone = [] { return std::string(kZone); };
        downloads = fs::path(std::getenv("HOME")) / "Downloads";
        fs::remove_all(downloads);
    }
    void TearDown() override {
        awake::hooks() = {};
        awake::reset_for_tests();
        fs::remove_all(downloads);
    }
    void touch(const std::string& name) {
        fs::create_directories(downloads);
        std::ofstream(downloads / name) << "x";
    }
    std::vector<bool> holds;
    bool held = false;
    bool allow = true;
    std::vector<std::pair<std::string, std::string>> notices;
    int refreshes = 0;
    std::int64_t clock = kNow.unix_seconds;
    fs::path downloads;
};

TEST_F(AwakeState, StartReplaceAndStop) {
    awake::start(awake::Stopped, 0);
    EXPECT_TRUE(held);
    EXPECT_EQ(awake::state(), (awake::Until{awake::Stopped, 0}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "Keeping Your Computer Awake");
    EXPECT_EQ(notices[0].second, "And its screen on, until you stop it.");

    awake::start(awake::Time, static_cast<std::uint64_t>(clock + 3600));
    EXPECT_EQ(awake::state()->kind, awake::Time);

    awake::stop(std::nullopt);
    EXPECT_FALSE(held);
    EXPECT_FALSE(awake::state());
    EXPECT_EQ(notices.back(), (std::pair<std::string, std::string>{"Your Computer Can Sleep Again", ""}));
    // Stopping while not awake still says so.
    awake::stop(std::nullopt);
    EXPECT_EQ(notices.size(), 4u);
    EXPECT_EQ(refreshes, 4);
}

TEST_F(AwakeState, RefusedHoldLeavesTheStateAlone) {
    awake::start(awake::Stopped, 0);
    allow = false;
    awake::start(awake::Time, 99);
    EXPECT_EQ(awake::state(), (awake::Until{awake::Stopped, 0}));
    EXPECT_EQ(notices.back().first, "Couldn't Keep the Computer Awake");
    EXPECT_EQ(notices.back().second, "The system didn't let it.");
}

TEST_F(AwakeState, TimeConditionEndsAtTheFirstCheckAfterIt) {
    awake::start(awake::Time, static_cast<std::uint64_t>(clock + 60));
    clock += 59;
    awake::check();
    EXPECT_TRUE(awake::state());
    clock += 3600;  // the computer slept past the end
    awake::check();
    EXPECT_FALSE(awake::state());
    EXPECT_FALSE(held);
}

TEST_F(AwakeState, DownloadsCondition) {
    awake::start(awake::Downloads, 0);
    EXPECT_FALSE(awake::state());
    EXPECT_TRUE(holds.empty()) << "no hold is taken when nothing downloads";
    EXPECT_EQ(notices.back().first, "Nothing's Downloading");

    touch(".part");
    EXPECT_FALSE(awake::downloading()) << "a name whose only point is its first character has no extension";
    touch("video.MP4.crdownload");
    EXPECT_TRUE(awake::downloading());
    awake::start(awake::Downloads, 0);
    ASSERT_TRUE(awake::state());

    fs::remove(downloads / "video.MP4.crdownload");
    clock = clock / 5 * 5 + 1;  // not a fifth second: the folder is not looked at
    awake::check();
    EXPECT_TRUE(awake::state());
    clock += 4;
    awake::check();
    EXPECT_FALSE(awake::state());
    EXPECT_EQ(notices.back().second, "The downloads are done.");
}

TEST_F(AwakeState, DownloadsFolderFollowsTheDesktopSetting) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path dirs = fs::path(config ? config : (std::string(std::getenv("HOME")) + "/.config")) / "user-dirs.dirs";
    fs::create_directories(dirs.parent_path());
    std::ofstream(dirs) << "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
    const fs::path incoming = fs::path(std::getenv("HOME")) / "Incoming";
    fs::create_directories(incoming);
    std::ofstream(incoming / "film.mkv.part") << "x";
    touch("done.zip");
    EXPECT_TRUE(awake::downloading());
    fs::remove(dirs);
    EXPECT_FALSE(awake::downloading()) << "back to ~/Downloads, which holds nothing unfinished";
    fs::remove_all(incoming);
}

TEST(AwakeTill, Words) {
    awake::hooks().zone = [] { return std::string(kZone); };
    EXPECT_EQ(awake::till(awake::Stopped, 0), "until you stop it");
    EXPECT_EQ(awake::till(awake::Downloads, 0), "until downloads finish");
    EXPECT_EQ(awake::till(awake::Time, static_cast<std::uint64_t>(kNow.unix_seconds)),
              "until " + reminders::clock_time(kNow.unix_seconds, kZone));
    awake::hooks() = {};
}

}  // namespace
