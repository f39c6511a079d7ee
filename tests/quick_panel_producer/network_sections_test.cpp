// The Speed Test and Wi-Fi sections: when they show, the last result's age
// text, the rows that read a password, and the join cards whose QR picture a
// phone reads (decoded again here) in a private folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "macos/bridge.h"
#include "native/media/tl_media.h"
#include "quick_panel/hint_rows.h"
#include "quick_panel/network_rows.h"
#include "quick_panel/producer.h"
#include "quick_panel_producer/fixture.h"
#include "support/env_guard.h"

namespace quick_panel {
namespace {

using namespace std::chrono_literals;

std::string title_of(const Item& item) {
    if (const auto* c = item.as<Item::Command>())
        return c->command.title;
    if (const auto* a = item.as<Item::Answer>())
        return a->title;
    if (const auto* c = item.as<Item::Card>())
        return "card:" + c->card.heading;
    return {};
}

std::vector<std::string> titles_of(const Items& items) {
    std::vector<std::string> v;
    for (const auto& i : items)
        v.push_back(title_of(i));
    return v;
}

TEST(SpeedSection, LastResultAgeAndTheTestRow) {
    const net::Speed fast{250, 40, 900};
    const std::string line = net::said(250, 40);
    struct Case {
        const char* name;
        std::string_view query;
        bool testing;
        std::optional<std::chrono::steady_clock::duration> age;
        std::vector<std::string> rows;
        std::string detail;  // of the answer row
    };
    const Case cases[] = {
        {"not asked", "speed", false, 10s, {}, {}},
        {"no result yet", "Speed test?", false, std::nullopt, {"Test Internet Speed"}, {}},
        {"running", "internet speed", true, std::nullopt, {"Testing Your Internet…"}, {}},
        {"89 s old",
         "speedtest",
         false,
         89s,
         {line, "Test Internet Speed"},
         net::about(250, 900) + " · tested just now"},
        {"90 s old",
         "speedtest",
         false,
         90s,
         {line, "Test Internet Speed"},
         net::about(250, 900) + " · tested 1 min ago"},
        {"29 min old",
         "speedtest",
         false,
         29min + 59s,
         {line, "Test Internet Speed"},
         net::about(250, 900) + " · tested 29 min ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::pair<net::Speed, std::chrono::steady_clock::duration>> last;
        if (c.age)
            last = std::pair{fast, *c.age};
        const Items rows = speed_section(c.query, c.testing, last);
        EXPECT_EQ(titles_of(rows), c.rows);
        if (rows.empty())
            continue;
        const auto* run = rows.back().as<Item::Command>();
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->command.run, commands::Run(commands::Run::SpeedTest{}));
        if (const auto* a = rows.front().as<Item::Answer>()) {
            EXPECT_EQ(a->detail, c.detail);
            EXPECT_EQ(a->copy, line);
        }
    }
}

TEST(SpeedSection, StoredResultShowsInTheProducedSection) {
    testing::Fixture f;
    // More than 30 minutes old: only the test row.
    net::store({80, 20, 400}, std::chrono::steady_clock::now() - 31min);
    EXPECT_EQ(testing::rows_of(f.run("speed test"), "Speed Test"), std::vector<std::string>{"Test Internet Speed"});
    net::store({80, 20, 400});
    EXPECT_EQ(testing::rows_of(f.run("speed test"), "Speed Test"),
              (std::vector<std::string>{net::said(80, 20), "Test Internet Speed"}));
}

TEST(WifiSection, AskedPhrasesAndTheWaitingRow) {
    struct Case {
        std::string_view query;
        bool asked;
    };
    const Case cases[] = {{"wi-fi password?", true},
                          {"WIFI PASSWORD", true},
                          {"  share my Wi-Fi ", true},
                          {"what's the wifi password??", true},
                          {"wifi", false},
                          {"wifi passwords please", false}};
    for (const auto& c : cases)
        EXPECT_EQ(wifi_asked(c.query), c.asked) << c.query;

    testing::Fixture f;
    const Output out = f.run("wifi password");
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (const auto* p = out.items[i].as<Item::Pending>();
            p && std::holds_alternative<Fetch::Wifi>(p->fetch.value)) {
            EXPECT_EQ(testing::section_of(out, i), "Wi-Fi");
            ++waiting;
        }
    EXPECT_EQ(waiting, 1u);
}

TEST(JoinSection, AskedPhrasesAndTheRowsOfNetworksInRange) {
    for (std::string_view q : {"join wi-fi", "Wifi networks?", "connect to wifi"})
        EXPECT_TRUE(join_asked(q)) << q;
    for (std::string_view q : {"join", "wifi password", "join wifi now"})
        EXPECT_FALSE(join_asked(q)) << q;

    const std::vector<net::Visible> in_range{
        {"Home", 90, true, true}, {"Office", 70, true, true}, {"Lab", 60, true, false}, {"Café", 40, false, false}};
    const Items rows = join_rows(in_range, std::string("Home"));
    struct Want {
        std::string title, subtitle;
        commands::Run run;
    };
    const Want want[] = {
        {"Join “Office”", "Saved · 70% signal", commands::Run::JoinWifi{"Office", false}},
        {"Join “Lab”", "Secured: asks for its password · 60% signal", commands::Run::JoinWifi{"Lab", true}},
        {"Join “Café”", "Open · 40% signal", commands::Run::JoinWifi{"Café", false}},
    };
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto* c = rows[i].as<Item::Command>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->command.title, want[i].title);
        EXPECT_EQ(c->command.subtitle, want[i].subtitle);
        EXPECT_EQ(c->command.run, want[i].run);
    }
    const Items only_home = join_rows({{"Home", 90, true, true}}, std::string("Home"));
    ASSERT_EQ(only_home.size(), 1u);
    EXPECT_EQ(only_home[0].as<Item::Command>()->command.run, commands::Run(commands::Run::OpenSettingsPane{"wifi"}));

    testing::Fixture f;
    const Output out = f.run("join wifi");
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (const auto* p = out.items[i].as<Item::Pending>();
            p && std::holds_alternative<Fetch::WifiInRange>(p->fetch.value)) {
            EXPECT_EQ(testing::section_of(out, i), "Join Wi-Fi");
            ++waiting;
        }
    EXPECT_EQ(waiting, 1u);
}

class WifiRows : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("XDG_RUNTIME_DIR", tmp.runtime_dir("run"));
        folder = wifi_qr_folder();
        ASSERT_FALSE(folder.empty());
    }
    static std::string decoded(const std::string& picture) {
        return macos::take(tl_read_qr(picture.c_str())).value_or("");
    }

    testing_support::TempDir tmp;
    testing_support::EnvGuard env;
    std::filesystem::path folder;
};

TEST_F(WifiRows, UnknownNetworksOfferTheirPasswordKnownOnesACard) {
    std::map<std::string, std::string> known{{"Home", "p;a:s,s\\\"1"}, {"Guest", ""}};
    auto look = [&](const std::string& name) -> std::optional<std::string> {
        auto it = known.find(name);
        return it == known.end() ? std::nullopt : std::optional(it->second);
    };
    const Items rows = wifi_rows(std::string("Home"), {"Café", "Guest"}, look, folder);
    ASSERT_EQ(titles_of(rows),
              (std::vector<std::string>{"card:Wi-Fi · Home", "Show Password for “Café”", "card:Wi-Fi · Guest"}));

    const Card& home = rows[0].as<Item::Card>()->card;
    EXPECT_EQ(home.title, "p;a:s,s\\\"1");
    EXPECT_EQ(home.copy, "p;a:s,s\\\"1");
    EXPECT_EQ(home.copy_label, "Copy Password");
    EXPECT_TRUE(home.secret);
    EXPECT_FALSE(home.link_first);
    ASSERT_TRUE(home.image);
    EXPECT_EQ(std::filesystem::path(*home.image).parent_path(), folder);
    EXPECT_EQ(decoded(*home.image), "WIFI:T:WPA;S:Home;P:p\\;a\\:s\\,s\\\\\\\"1;;");
    struct stat st {};
    ASSERT_EQ(::stat(home.image->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto* cafe = rows[1].as<Item::Command>();
    EXPECT_EQ(cafe->command.run, commands::Run(commands::Run::WifiPassword{"Café"}));
    EXPECT_EQ(cafe->command.subtitle.rfind("Joined before", 0), 0u);

    const Card& guest = rows[2].as<Item::Card>()->card;
    EXPECT_EQ(guest.title, "");
    ASSERT_TRUE(guest.image);
    EXPECT_EQ(decoded(*guest.image), "WIFI:T:nopass;S:Guest;;");

    // Another password: another picture; the same one: the same picture.
    known["Home"] = "changed";
    const Items again = wifi_rows(std::string("Home"), {}, look, folder);
    ASSERT_TRUE(again[0].as<Item::Card>()->card.image);
    EXPECT_NE(*again[0].as<Item::Card>()->card.image, *home.image);
    EXPECT_EQ(decoded(*again[0].as<Item::Card>()->card.image), "WIFI:T:WPA;S:Home;P:changed;;");
}

TEST_F(WifiRows, OffAnyNetworkOnlyTheSavedOnes) {
    const Items rows = wifi_rows(
        std::nullopt, {"Office"}, [](const std::string&) { return std::nullopt; }, folder);
    EXPECT_EQ(titles_of(rows), std::vector<std::string>{"Show Password for “Office”"});

    // No saved network, or no network service to ask: a row that says so
    // takes the loading row's place.
    const Items none = wifi_rows(
        std::nullopt, {}, [](const std::string&) { return std::nullopt; }, folder);
    EXPECT_EQ(titles_of(none), std::vector<std::string>{"No Saved Wi-Fi Networks"});
}

TEST_F(WifiRows, APictureNameSomeoneElsePreparedIsNotUsed) {
    const std::string text = net::join_text("Home", "secret");
    char name[64];
    std::snprintf(name, sizeof name, "Tolvane Wi-Fi %llx.png", static_cast<unsigned long long>(qr_hash(text)));
    const std::string elsewhere = tmp.write("elsewhere.png", "not a picture");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (folder / name).c_str()), 0);
    EXPECT_EQ(wifi_qr_picture(text, folder), std::nullopt);
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a picture");
}

TEST(WifiQrFolder, PicturesLeftByAnEarlierRunAreRemoved) {
    testing_support::TempDir tmp;
    testing_support::EnvGuard env;
    const std::string run = tmp.runtime_dir("run");
    const std::string mine = run + "/tolvane-wifi-" + std::to_string(::getuid());
    ASSERT_EQ(::mkdir(mine.c_str(), 0755), 0);
    const std::string kept = tmp.write("kept.txt", "someone's file");
    const std::string stale =
        tmp.write("run/tolvane-wifi-" + std::to_string(::getuid()) + "/Tolvane Wi-Fi 1a2b.png", "old");
    ASSERT_EQ(::symlink(kept.c_str(), (mine + "/link.png").c_str()), 0);
    env.set("XDG_RUNTIME_DIR", run);
    EXPECT_EQ(wifi_qr_folder(), std::filesystem::path(mine));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(mine + "/link.png")));
    EXPECT_TRUE(std::filesystem::exists(kept)) << "a link goes, not what it points to";
    struct stat st {};
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder open to others is closed first";
}

TEST(WifiQrFolder, ALinkInItsPlaceIsRefused) {
    testing_support::TempDir tmp;
    testing_support::EnvGuard env;
    const std::string run = tmp.runtime_dir("run");
    const std::string other = tmp.mkdir("other");
    ASSERT_EQ(::symlink(other.c_str(), (run + "/tolvane-wifi-" + std::to_string(::getuid())).c_str()), 0);
    env.set("XDG_RUNTIME_DIR", run);
    EXPECT_TRUE(wifi_qr_folder().empty());
}

}  // namespace
}  // namespace quick_panel
