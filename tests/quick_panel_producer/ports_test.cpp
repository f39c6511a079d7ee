// The producer behind the panel controller: typing into a QuickPanel whose
// query ports come from set_producer_ports lists answers, applications and
// files, and Enter starts the application row's desktop entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "apps/installed.h"
#include "clips/history.h"
#include "clips/recording.h"
#include "fixture.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "search/fixture.h"
#include "search/search.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

TEST(ProducerPorts, TypingListsRowsAndEnterLaunchesTheApplication) {
    search::testing::Home home;
    const std::string plan = home.write("plans/zephyrine_plan.txt", "z");
    home.start();
    // The session's installed list reads XDG_DATA_HOME first: the test's private one.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    const std::string desktop = std::string(data_home) + "/applications/zephyrine-viewer.desktop";
    std::filesystem::create_directories(std::string(data_home) + "/applications");
    std::FILE* f = std::fopen(desktop.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[Desktop Entry]\nType=Application\nName=Zephyrine Viewer\nExec=/bin/true %f\n", f);
    std::fclose(f);
    apps::shared().refresh();
    ASSERT_TRUE(testing_support::wait_for([&] {
        const auto list = apps::installed();
        return std::any_of(list->begin(), list->end(), [&](const apps::App& a) { return a.path == desktop; });
    }));

    Ports ports;
    set_producer_ports(ports);
    ports.search = [&] { return home.search; };
    std::vector<std::string> launched;
    ports.launch_app = [&](const std::string& path) {
        launched.push_back(path);
        return true;
    };
    ports.close = [](bool) {};
    ports.defer = [](std::function<void()> fn) { fn(); };
    QuickPanel panel(ports, Mode::Normal);

    // Full-width letters are folded before the producer sees them.
    panel.type(
        "\xEF\xBD\x9A"
        "ephyrine");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return std::any_of(panel.items.begin(), panel.items.end(), [&](const Item& i) {
            const auto* file = i.as<Item::File>();
            return file && file->entry.path == plan;
        });
    }));
    ASSERT_FALSE(panel.items.empty());
    const auto* app = panel.items.front().as<Item::App>();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->entry.name.view(), "Zephyrine Viewer");
    panel.selected = 0;
    panel.enter(false);
    EXPECT_TRUE(testing_support::wait_for([&] { return !launched.empty(); }));
    EXPECT_EQ(launched, std::vector<std::string>{desktop});

    panel.type("weather");
    EXPECT_EQ(panel.hint, std::optional<std::string>(" in tokyo"));
    panel.type("2+2");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return !panel.items.empty() && panel.items.front().as<Item::Answer>() &&
               panel.items.front().as<Item::Answer>()->title == "4";
    }));
}

// A copy the history recorded is what the Clipboard mode lists, with no
// source of clips handed to the producer.
TEST(ProducerPorts, ClipboardModeListsTheRecordedHistory) {
    clips::Clip copied;
    copied.what.value = clips::What::Text{"quillmarrow ledger"};
    copied.at = 1'700'000'000;
    copied.id = (copied.at << 16) | (clips::fnv1a(clips::content_text(copied.what)) & 0xffff);
    clips::history().record(copied, 200);

    Ports ports;
    set_producer_ports(ports);
    ports.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
    ports.close = [](bool) {};
    ports.defer = [](std::function<void()> fn) { fn(); };
    QuickPanel panel(ports, Mode::Clipboard);
    const auto lists_the_copy = [&] {
        return std::any_of(panel.items.begin(), panel.items.end(), [&](const Item& i) {
            const auto* clip = i.as<Item::Clip>();
            return clip && clip->clip.id == copied.id;
        });
    };
    panel.type("quillmarrow");
    EXPECT_TRUE(testing_support::wait_for(lists_the_copy));
    panel.type("no such copy anywhere");
    EXPECT_TRUE(testing_support::wait_for([&] { return panel.items.empty(); }));
}

}  // namespace
}  // namespace quick_panel
