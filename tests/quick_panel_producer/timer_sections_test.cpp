// The timer, break, reminder, alarm, keep-awake and sleep-timer sections as
// the producer lists them, with a fixed now in a zone one hour east of UTC
// and the en_US locale.

#include <gtest/gtest.h>

#include <chrono>

#include "awake/awake.h"
#include "native/tl_status.h"
#include "quick_panel/producer.h"
#include "quick_panel_producer/fixture.h"
#include "timers/timers.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::titles;

// Thursday 12 March 2026, 08:00 at UTC+1.
constexpr std::int64_t kNow = 1773298800;

Extra at_now() {
    Extra e;
    e.now = std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
    return e;
}

const commands::Command* command_in(const Output& out, std::string_view section) {
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (testing::section_of(out, i) == section)
            if (const auto* c = out.items[i].as<Item::Command>())
                return &c->command;
    return nullptr;
}

bool has(const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

class TimerSections : public ::testing::Test {
protected:
    void SetUp() override {
        timers::reset_for_tests();
        awake::reset_for_tests();
        timers::hooks().clock = [] { return kNow; };
        timers::hooks().zone = [] { return std::string("offset:3600"); };
        awake::hooks().hold = [](bool on) { return on; };
        tl_status_item_note_shown(1);  // a desktop whose tray shows the status icon
    }
    void TearDown() override {
        tl_status_item_note_shown(0);
        timers::hooks() = {};
        awake::hooks() = {};
        timers::reset_for_tests();
        awake::reset_for_tests();
    }
    Output run(std::string_view q) { return f.run(q, at_now()); }
    Fixture f;
};

// The first line and second line of the one row a query makes, and the section it is in.
TEST_F(TimerSections, RowsForRequests) {
    struct Row {
        const char* query;
        const char* section;
        const char* title;
        const char* subtitle;
        commands::Run run;
    };
    const std::vector<Row> rows = {
        {"timer 10 min", "Timer", "Start Timer: 10 minutes", "Done at 8:10\u202fAM",
         commands::Run::StartTimer{600, ""}},
        {"Set a timer for 5 minutes for Pasta", "Timer", "Start “Pasta” Timer: 5 minutes", "Done at 8:05\u202fAM",
         commands::Run::StartTimer{300, "Pasta"}},
        {"Focus Timer", "Timer", "Start “Pomodoro” Timer: 25 minutes", "Done at 8:25\u202fAM",
         commands::Run::StartTimer{1500, "Pomodoro"}},
        {"remind me to stretch every 45 minutes", "Breaks", "Start “Stretch”: Every 45 min",
         "A note each time; the status icon stops them", commands::Run::StartBreaks{2700, "Stretch"}},
        {"posture reminders every hour", "Breaks", "Start “Posture”: Every 1 h",
         "A note each time; the status icon stops them", commands::Run::StartBreaks{3600, "Posture"}},
        {"reminder buy milk", "Reminders", "Add Reminder “Buy milk”", "No date",
         commands::Run::AddReminder{"Buy milk", 0, 2}},
        {"remind me to call mom tomorrow at 5pm", "Reminders", "Add Reminder “Call mom”", "Tomorrow at 5:00\u202fPM",
         commands::Run::AddReminder{"Call mom", kNow + 33 * 3600, 1}},
        {"alarm at 6:30 gym", "Alarm", "Set “Gym” Alarm for 6:30\u202fAM", "Tomorrow · in 22 h 30 min",
         commands::Run::SetAlarm{kNow + 22 * 3600 + 1800, "Gym"}},
        {"wake me at 9am", "Alarm", "Set Alarm for 9:00\u202fAM", "Today · in 1 h",
         commands::Run::SetAlarm{kNow + 3600, ""}},
        {"alarm saturday 7am", "Alarm", "Set Alarm for 7:00\u202fAM", "Saturday · in 47 h",
         commands::Run::SetAlarm{kNow + 47 * 3600, ""}},
        {"sleep in 30 min", "Sleep Timer", "Sleep in 30 min", "At 8:30\u202fAM: the computer sleeps",
         commands::Run::SleepTimer{1, 1800}},
        {"stop the music after 1 hour", "Sleep Timer", "Stop the Music in 1 h",
         "At 9:00\u202fAM: the music players pause", commands::Run::SleepTimer{2, 3600}},
        {"keep awake 2h", "Keep Awake", "Keep Awake until 10:00\u202fAM", "The computer and its screen",
         commands::Run::KeepAwake{1, kNow + 7200}},
        {"keep awake until downloads finish", "Keep Awake", "Keep Awake Until Downloads Finish",
         "The computer and its screen", commands::Run::KeepAwake{2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        const Output out = run(row.query);
        const auto* c = command_in(out, row.section);
        ASSERT_NE(c, nullptr) << "sections: " << ::testing::PrintToString(titles(out));
        EXPECT_EQ(c->title, row.title);
        EXPECT_EQ(c->subtitle, row.subtitle);
        EXPECT_EQ(c->run, row.run);
        EXPECT_EQ(rows_of(out, row.section).size(), 1u);
    }
    // Where no tray shows the status icon, Quick Open is where the breaks stop.
    tl_status_item_note_shown(0);
    const Output no_tray = run("remind me to stretch every 45 minutes");
    const auto* breaks = command_in(no_tray, "Breaks");
    ASSERT_NE(breaks, nullptr);
    EXPECT_EQ(breaks->subtitle, "A note each time; Quick Open stops them");
}

TEST_F(TimerSections, QueriesThatOfferNothing) {
    for (const char* q : {"timer", "timer 25 hours", "set a timer for soon", "drink water every 3 minutes",
                          "set an alarm for friday", "alarm today at 7am", "sleep 30 s", "sleep in 20 minutes please",
                          "keep awake 30", "eye break?", "stopwatch please"}) {
        SCOPED_TRACE(q);
        const auto t = titles(run(q));
        for (const char* s : {"Timer", "Breaks", "Alarm", "Sleep Timer", "Keep Awake", "Stopwatch", "Timers"})
            EXPECT_FALSE(has(t, s)) << s;
    }
    // A break request is not also offered as a reminder; a slow break is.
    EXPECT_FALSE(has(titles(run("remind me to stretch every 45 minutes")), "Reminders"));
    EXPECT_TRUE(has(titles(run("remind me to drink water every 3 minutes")), "Reminders"));
}

TEST_F(TimerSections, RunningTimersListedForCancelling) {
    timers::start(600, "Tea");
    timers::set_alarm(kNow + 3600, "");
    timers::start_breaks(1200, "Eye break");
    const std::vector<std::string> all = {"Cancel “Tea” Timer", "Stop “Eye break”", "Cancel Alarm"};
    EXPECT_EQ(rows_of(run("timer"), "Timers"), all);
    EXPECT_EQ(rows_of(run("Cancel Alarms"), "Alarms"), all);
    EXPECT_EQ(rows_of(run("stop breaks"), "Breaks"), all);

    const Output out = run("my timers");
    const auto* tea = command_in(out, "Timers");
    ASSERT_NE(tea, nullptr);
    EXPECT_EQ(tea->subtitle, "10:00 left · done at 8:10\u202fAM");
    EXPECT_EQ(tea->run, commands::Run(commands::Run::CancelTimer{1}));
    EXPECT_EQ(tea->kind, "Timer");
    // Each cancelling row asks first, naming what it would lose.
    const std::pair<std::string, std::string> questions[] = {
        {"Cancel “Tea” Timer", "Cancel the timer with 10:00 left? Return again to cancel it."},
        {"Stop “Eye break”", "Return again to stop “Eye break”."},
        {"Cancel Alarm", "Cancel the alarm at 9:00\u202fAM? Return again to cancel it."},
    };
    for (const auto& [title, question] : questions) {
        SCOPED_TRACE(title);
        bool found = false;
        for (const Item& item : out.items)
            if (const auto* c = item.as<Item::Command>(); c && c->command.title == title) {
                found = true;
                EXPECT_EQ(c->command.confirm, question);
            }
        EXPECT_TRUE(found);
    }
    bool alarm_seen = false;
    for (const Item& item : out.items)
        if (const auto* c = item.as<Item::Command>(); c && c->command.title == "Cancel Alarm") {
            alarm_seen = true;
            EXPECT_EQ(c->command.subtitle, "At 9:00\u202fAM · in 1 h");
            EXPECT_EQ(c->command.kind, "Alarm");
        }
    EXPECT_TRUE(alarm_seen);
}

TEST_F(TimerSections, StopwatchRowsFollowItsState) {
    std::chrono::nanoseconds mono{5'000'000'000};
    timers::hooks().monotonic = [&] { return mono; };
    EXPECT_EQ(rows_of(run("stopwatch"), "Stopwatch"), std::vector<std::string>{"Start Stopwatch"});

    timers::stopwatch_do(timers::StopwatchAction::Start);
    mono += std::chrono::milliseconds(75'300);
    Output out = run("pause stopwatch");
    EXPECT_EQ(rows_of(out, "Stopwatch"), (std::vector<std::string>{"Stop Stopwatch", "Pause Stopwatch", "Start Over"}));
    EXPECT_EQ(command_in(out, "Stopwatch")->subtitle, "1:15.3 so far");

    timers::stopwatch_do(timers::StopwatchAction::Pause);
    out = run("pause stopwatch");
    EXPECT_EQ(rows_of(out, "Stopwatch"), (std::vector<std::string>{"Stop Stopwatch", "Resume Stopwatch", "Start Over"}));
}

TEST_F(TimerSections, KeepAwakeRowsWhileAwake) {
    awake::start(awake::Stopped, 0);
    Output out = run("keep awake");
    EXPECT_EQ(rows_of(out, "Keep Awake"), std::vector<std::string>{"Stop Keeping Awake"});
    const auto* stop = command_in(out, "Keep Awake");
    EXPECT_EQ(stop->subtitle, "Kept awake until you stop it");
    EXPECT_EQ(stop->kind, "Command");
    EXPECT_EQ(stop->run, commands::Run(commands::Run::StopKeepAwake{}));

    out = run("keep awake 1h");
    EXPECT_EQ(rows_of(out, "Keep Awake"),
              (std::vector<std::string>{"Stop Keeping Awake", "Keep Awake until 9:00\u202fAM"}));
}

// The commands that the query's own section already offers.
std::vector<std::string> repeated_commands(const Output& out) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (testing::section_of(out, i) == "Commands")
            if (const auto* c = out.items[i].as<Item::Command>()) {
                const auto& run = c->command.run;
                if (run.as<commands::Run::KeepAwake>() || run.as<commands::Run::StopKeepAwake>() ||
                    run.as<commands::Run::CleanKeyboard>())
                    v.push_back(c->command.title);
            }
    return v;
}

TEST_F(TimerSections, AnsweredRequestsAreNotRepeatedAmongTheCommands) {
    struct Case {
        std::string_view query, section;
        bool awake;
    };
    const Case cases[] = {
        {"keep awake", "Keep Awake", false},        {"keep awake", "Keep Awake", true},
        {"Keep Awake 1h", "Keep Awake", false},     {"keep awake 1h", "Keep Awake", true},
        {"stay awake", "Keep Awake", false},        {"caffeinate", "Keep Awake", true},
        {"clean keyboard", "Cleaning Mode", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + (c.awake ? " while awake" : ""));
        awake::reset_for_tests();
        if (c.awake)
            awake::start(awake::Stopped, 0);
        const Output out = run(c.query);
        EXPECT_TRUE(has(titles(out), c.section));
        EXPECT_EQ(repeated_commands(out), std::vector<std::string>{});
    }
}

TEST_F(TimerSections, TheKeepAwakeCommandOffersToStopWhileAwake) {
    // "awake" alone is no request: the catalogue's command answers it.
    auto command = [&] {
        const Output out = run("awake");
        EXPECT_FALSE(has(titles(out), "Keep Awake"));
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (const auto* c = out.items[i].as<Item::Command>();
                c && c->command.key == "awake" && testing::section_of(out, i) == "Commands")
                return std::optional<commands::Command>(c->command);
        return std::optional<commands::Command>();
    };
    auto before = command();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->title, "Keep Awake");
    EXPECT_EQ(before->run, commands::Run(commands::Run::KeepAwake{0, 0}));

    awake::hooks().zone = [] { return std::string("offset:3600"); };
    awake::start(awake::Time, kNow + 3600);
    auto during = command();
    ASSERT_TRUE(during);
    EXPECT_EQ(during->title, "Stop Keeping Awake");
    EXPECT_EQ(during->subtitle, "Kept awake until 9:00\u202fAM");
    EXPECT_EQ(during->run, commands::Run(commands::Run::StopKeepAwake{}));
}

}  // namespace
}  // namespace quick_panel
