// Where a typed event's row stands (beside the agenda, or in the late
// Calendar section after the applications and commands), and the To-Do
// section waiting for the reminders service, through quick_panel::produce
// with a fixed now one hour east of UTC.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "quick_panel/calendar_rows.h"
#include "quick_panel/producer.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel_producer/fixture.h"

namespace quick_panel {
namespace {

// Thursday 12 March 2026, 08:00 at UTC+1.
constexpr std::int64_t kNow = 1773298800;
constexpr std::int64_t kToday = kNow - 8 * 3600;
constexpr std::int64_t kTomorrow = kToday + 86400;
constexpr std::int64_t kHour = 3600;

Extra at_now() {
    Extra extra;
    extra.now = std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
    return extra;
}

// The AddEvent actions of the output with the section each stands in.
std::vector<std::pair<std::string, commands::Run::AddEvent>> events_of(const Output& out) {
    std::vector<std::pair<std::string, commands::Run::AddEvent>> found;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (const auto* c = out.items[i].as<Item::Command>())
            if (const auto* add = c->command.run.as<commands::Run::AddEvent>())
                found.emplace_back(testing::section_of(out, i), *add);
    return found;
}

std::ptrdiff_t position(const std::vector<std::string>& titles, std::string_view title) {
    const auto it = std::find(titles.begin(), titles.end(), title);
    return it == titles.end() ? -1 : it - titles.begin();
}

TEST(NewEventSection, PrefixedEventsStandBesideTheAgendaOthersAfterTheCommands) {
    testing::Fixture f;
    struct Case {
        std::string_view query;
        commands::Run::AddEvent event;
        bool late;
    };
    const Case cases[] = {
        {"add event dentist tomorrow at 3pm",
         {"Dentist", kTomorrow + 15 * kHour, kTomorrow + 16 * kHour, false},
         false},
        {"new event standup tomorrow 9-9:30am",
         {"Standup", kTomorrow + 9 * kHour, kTomorrow + 9 * kHour + 1800, false},
         false},
        {"lunch tomorrow at 1pm", {"Lunch", kTomorrow + 13 * kHour, kTomorrow + 14 * kHour, false}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // An application named as the query gives an Applications section to stand before or after.
        f.app("app" + std::to_string(n++) + ".desktop", c.query);
        const Output out = f.run(c.query, at_now());
        const auto found = events_of(out);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].first, "Calendar");
        EXPECT_EQ(found[0].second, c.event);
        const auto titles = testing::titles(out);
        const auto calendar = position(titles, "Calendar");
        const auto apps = position(titles, "Applications");
        ASSERT_GE(apps, 0);
        if (c.late)
            EXPECT_GT(calendar, apps);
        else
            EXPECT_LT(calendar, apps);
    }
}

TEST(NewEventSection, AnApplicationVerbEndsTheResultAfterTheLateEvent) {
    testing::Fixture f;
    const Output out = f.run("quit work tomorrow at 5pm", at_now());
    const auto found = events_of(out);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].second,
              (commands::Run::AddEvent{"Quit work", kTomorrow + 17 * kHour, kTomorrow + 18 * kHour, false}));
    ASSERT_FALSE(testing::titles(out).empty());
    EXPECT_EQ(testing::titles(out).back(), "Calendar");
}

TEST(NewEventSection, AllDayEventsAndExcludedStarts) {
    testing::Fixture f;
    const Output both = f.run("schedule today", at_now());
    std::size_t agenda = 0;
    for (const auto& item : both.items)
        if (const auto* p = item.as<Item::Pending>(); p && std::holds_alternative<Fetch::Agenda>(p->fetch.value))
            ++agenda;
    EXPECT_EQ(agenda, 1u);
    const auto party = events_of(f.run("add event party friday", at_now()));
    ASSERT_EQ(party.size(), 1u);
    EXPECT_EQ(party[0].second, (commands::Run::AddEvent{"Party", kTomorrow, kTomorrow + 86400, true}));

    for (std::string_view q :
         {"remind me to call mom at 5pm", "alarm at 7am tomorrow", "weather tomorrow", "wake me at 7", "dentist"}) {
        SCOPED_TRACE(q);
        EXPECT_TRUE(events_of(f.run(q, at_now())).empty());
    }
    // The prefixes are tested before the excluded starts.
    EXPECT_EQ(events_of(f.run("add event alarm check at 9am", at_now())).size(), 1u);
}

TEST(TodoSection, DueQuestionsWaitForTheRemindersService) {
    testing::Fixture f;
    for (std::string_view q : {"todo", "What's due?", "my to-do list"}) {
        SCOPED_TRACE(q);
        const Output out = f.run(q, at_now());
        std::vector<std::size_t> waiting;
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (const auto* p = out.items[i].as<Item::Pending>();
                p && std::holds_alternative<Fetch::Todo>(p->fetch.value))
                waiting.push_back(i);
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(testing::section_of(out, waiting[0]), "To-Do");
    }
    const auto none = testing::titles(f.run("todos today", at_now()));
    EXPECT_EQ(position(none, "To-Do"), -1);
}

// CTest runs it in a process of its own, before any bus is connected.
TEST(TodoSection, FetchedWithoutTheDataServerOffersToFindIt) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    Ports ports;
    set_producer_ports(ports);
    const Items rows = ports.fetch(Fetch{Fetch::Todo{}});
    ASSERT_EQ(rows.size(), 1u);
    const auto* c = rows[0].as<Item::Command>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->command.title, "Show What's Due");
    EXPECT_EQ(c->command.run, commands::Run(commands::Run::AllowReminders{}));
}

}  // namespace
}  // namespace quick_panel
