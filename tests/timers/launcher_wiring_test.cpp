// Timers in the launcher with the application's own ports: typing "timer"
// puts a running timer's cancelling row first, and Return asks before it
// cancels; the stopwatch's row says where it shows.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "quick_panel/quick_panel.h"
#include "quick_panel_view/app_wiring.h"
#include "settings/global.h"
#include "status_item/install.h"
#include "support/wait_for.h"
#include "timers/timers.h"

namespace {

using namespace quick_panel;
using testing_support::wait_for;

const commands::Command* selected_command(const QuickPanel& panel) {
    if (panel.selected >= panel.items.size())
        return nullptr;
    const auto* c = panel.items[panel.selected].as<Item::Command>();
    return c ? &c->command : nullptr;
}

TEST(LauncherTimers, ReturnOnACancellingRowAsksFirstAndTheSecondCancels) {
    if (!settings::installed())
        settings::install(settings::Settings{});
    timers::reset_for_tests();
    timers::start(300, "");
    timers::start_breaks(1200, "Stretch");
    ASSERT_EQ(timers::list().size(), 2u);

    QuickPanel panel(app_wiring(), Mode::Normal);
    panel.type("timer");
    ASSERT_TRUE(wait_for([&] {
        const auto* c = selected_command(panel);
        return c && c->title == "Cancel Timer" && panel.last_query == "timer";
    }));
    panel.enter(false);
    EXPECT_EQ(panel.confirming, std::optional<std::size_t>(panel.selected)) << "the row is armed";
    QCoreApplication::processEvents();  // a command chosen runs on a later turn
    EXPECT_EQ(timers::list().size(), 2u) << "the first Return cancels nothing";

    // Typing takes the question back; the timer still runs.
    panel.type("timers");
    ASSERT_TRUE(
        wait_for([&] { return panel.last_query == "timers" && panel.rows_caught_up() && selected_command(panel); }));
    EXPECT_FALSE(panel.confirming);
    EXPECT_EQ(timers::list().size(), 2u);

    ASSERT_EQ(selected_command(panel)->title, "Cancel Timer");
    panel.enter(false);
    ASSERT_TRUE(panel.confirming);
    panel.enter(false);
    ASSERT_TRUE(wait_for([] { return timers::list().size() == 1; })) << "the second Return cancels the timer";
    const auto left = timers::list();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].label, "Stretch");
    timers::reset_for_tests();
}

// Here no tray shows the status icon (there is no desktop at all), as under
// a plain window manager: the stopwatch's row sends the user to the launcher,
// where it does show.
TEST(LauncherTimers, WithoutATrayTheStopwatchRowSaysWhereItShows) {
    if (!settings::installed())
        settings::install(settings::Settings{});
    timers::reset_for_tests();
    status_item::install();
    auto row_titled = [](const QuickPanel& panel, const std::string& title) -> const commands::Command* {
        for (const auto& item : panel.items)
            if (const auto* c = item.as<Item::Command>(); c && c->command.title == title)
                return &c->command;
        return nullptr;
    };
    QuickPanel panel(app_wiring(), Mode::Normal);
    panel.type("stopwatch");
    ASSERT_TRUE(wait_for([&] { return row_titled(panel, "Start Stopwatch") && panel.last_query == "stopwatch"; }));
    EXPECT_EQ(row_titled(panel, "Start Stopwatch")->subtitle, "It counts up; type “stopwatch” to see it");

    // And it does: started, the same words show its time.
    const auto* start = selected_command(panel);
    ASSERT_TRUE(start && start->title == "Start Stopwatch");
    panel.enter(false);
    ASSERT_TRUE(wait_for([] { return timers::stopwatch().has_value(); }));
    panel.type("stopwatch ");
    ASSERT_TRUE(wait_for([&] { return row_titled(panel, "Stop Stopwatch") && panel.last_query == "stopwatch "; }));
    EXPECT_TRUE(row_titled(panel, "Stop Stopwatch")->subtitle.ends_with(" so far"));
    timers::reset_for_tests();
}

}  // namespace
