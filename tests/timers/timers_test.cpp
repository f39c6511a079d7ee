// Durations and the request grammars, the timer list with a fake clock, and
// the stopwatch with a fake monotonic clock.

#include "timers/timers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <string>
#include <vector>

namespace {

using timers::AtEnd;

constexpr const char* kZone = "Europe/Berlin";

std::int64_t berlin(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(kZone)).toSecsSinceEpoch();
}

// Thursday 12 March 2026, 08:00 local time.
const reminders::Now kNow{berlin(2026, 3, 12, 8, 0), kZone, "en_US"};

std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    std::string w;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') {
            if (!w.empty())
                out.push_back(w), w.clear();
        } else {
            w += *p;
        }
    }
    if (!w.empty())
        out.push_back(w);
    return out;
}

TEST(Duration, ReadsTheLeadingDuration) {
    struct Row {
        const char* text;
        std::optional<std::pair<std::uint64_t, std::size_t>> want;
    };
    const std::vector<Row> rows = {
        {"5 min", std::pair<std::uint64_t, std::size_t>{300, 2}},
        {"90s", std::pair<std::uint64_t, std::size_t>{90, 1}},
        {"1.5h", std::pair<std::uint64_t, std::size_t>{5400, 1}},
        {"1:30", std::pair<std::uint64_t, std::size_t>{90, 1}},
        {"1:02:03", std::pair<std::uint64_t, std::size_t>{3723, 1}},
        {"+1:+02", std::pair<std::uint64_t, std::size_t>{62, 1}},
        {"10", std::pair<std::uint64_t, std::size_t>{600, 1}},
        {"an hour and 30 minutes", std::pair<std::uint64_t, std::size_t>{5400, 5}},
        {"half an hour", std::pair<std::uint64_t, std::size_t>{1800, 3}},
        {"2 hours tea", std::pair<std::uint64_t, std::size_t>{7200, 2}},
        {"1h30m", std::pair<std::uint64_t, std::size_t>{5400, 1}},
        {"1h30", std::pair<std::uint64_t, std::size_t>{5400, 1}},
        {"2m30s,", std::pair<std::uint64_t, std::size_t>{150, 1}},
        {"a minute", std::pair<std::uint64_t, std::size_t>{60, 2}},
        {"one second", std::pair<std::uint64_t, std::size_t>{1, 2}},
        {"0.5 s", std::nullopt},  // cut to 0 seconds: nothing
        {"1:75", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1:-2", std::nullopt},
        {"1.2.3 min", std::nullopt},
        {"5 parsecs", std::pair<std::uint64_t, std::size_t>{300, 1}},
        {"5xyz", std::nullopt},
        {"and 5 min", std::nullopt},
        {"half hour", std::nullopt},
        {"a", std::nullopt},
        {"tea", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(timers::duration(words(row.text)), row.want);
    }
    // Absurd numbers stay absurdly large instead of wrapping around.
    auto huge = timers::duration(words("99999999999999999999999 hours"));
    ASSERT_TRUE(huge);
    EXPECT_GT(huge->first, 86400u * 365u);
}

TEST(TimerRequest, FormsAndLabels) {
    struct Row {
        const char* text;
        std::optional<timers::TimerAsk> want;
    };
    const std::vector<Row> rows = {
        {"timer 10 min", timers::TimerAsk{"", 600}},
        {"Set a timer for 5 minutes for Pasta", timers::TimerAsk{"Pasta", 300}},
        {"set a timer for 10 minutes for pasta", timers::TimerAsk{"Pasta", 600}},
        {"10 min timer", timers::TimerAsk{"", 600}},
        {"a 10 minute timer called tea", timers::TimerAsk{"Tea", 600}},
        {"a 25 minute timer called focus", timers::TimerAsk{"Focus", 1500}},
        {"pomodoro", timers::TimerAsk{"Pomodoro", 1500}},
        {"Focus Timer", timers::TimerAsk{"Pomodoro", 1500}},
        {"timer 75:00", timers::TimerAsk{"", 4500}},
        {"timer 24 hours", timers::TimerAsk{"", 86400}},
        {"timer", std::nullopt},
        {"set a timer", std::nullopt},
        {"timer 0", std::nullopt},
        {"timer 25 hours", std::nullopt},
        {"timer 1:75", std::nullopt},
        {"set a timer for soon", std::nullopt},
        {"5 min tea timer", std::nullopt},
        // A phrase that matched but gave no duration does not fall back to the second form.
        {"timer 5 min timer", timers::TimerAsk{"Timer", 300}},
        {"timer for soon 5 min timer", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(timers::parse(row.text), row.want);
    }
}

TEST(AlarmRequest, TimesLabelsAndLimits) {
    struct Row {
        const char* text;
        std::optional<timers::AlarmAsk> want;
        std::int64_t now = kNow.unix_seconds;
    };
    const std::vector<Row> rows = {
        {"alarm 7am", timers::AlarmAsk{berlin(2026, 3, 13, 7, 0), ""}},
        {"alarm at 6:30 gym", timers::AlarmAsk{berlin(2026, 3, 13, 6, 30), "Gym"}},
        {"Wake me up at 9am", timers::AlarmAsk{berlin(2026, 3, 12, 9, 0), ""}},
        {"set an alarm for 9:15 Pills", timers::AlarmAsk{berlin(2026, 3, 12, 9, 15), "Pills"}},
        {"alarm in 20 minutes", timers::AlarmAsk{kNow.unix_seconds + 1200, ""}},
        {"alarm monday 7am", timers::AlarmAsk{berlin(2026, 3, 16, 7, 0), ""}},
        {"alarm at 9am alarm clock", timers::AlarmAsk{berlin(2026, 3, 12, 9, 0), "Alarm clock"}},
        {"set an alarm for friday", std::nullopt},
        {"alarm", std::nullopt},
        {"alarm today at 7am", std::nullopt},  // in the past
        {"alarm next thursday 9am", std::nullopt},  // 7 days and an hour ahead
        {"alarm in 1 w", timers::AlarmAsk{kNow.unix_seconds + 604800, ""}},
        {"alarm in 604801 s", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(timers::alarm_asked(row.text, reminders::Now{row.now, kZone, "en_US"}), row.want);
    }
}

TEST(SleepRequest, DelaysAndClockTimes) {
    struct Row {
        const char* text;
        std::optional<timers::SleepAsk> want;
    };
    const std::vector<Row> rows = {
        {"sleep in 30 min", timers::SleepAsk{AtEnd::SleepMac, 1800}},
        {"sleep 30 min", timers::SleepAsk{AtEnd::SleepMac, 1800}},
        {"sleep 30", timers::SleepAsk{AtEnd::SleepMac, 1800}},
        {"stop the music after 1 hour", timers::SleepAsk{AtEnd::StopMusic, 3600}},
        {"sleep 12 hours", timers::SleepAsk{AtEnd::SleepMac, 43200}},
        {"sleep 30 s", std::nullopt},
        {"sleep 30s", std::nullopt},
        {"sleep 13 hours", std::nullopt},
        {"sleep in 20 minutes please", std::nullopt},
        {"stop music at 11pm", timers::SleepAsk{AtEnd::StopMusic, 15 * 3600}},
        {"sleep at 7am", timers::SleepAsk{AtEnd::SleepMac, 23 * 3600}},
        {"sleep at tomorrow", std::nullopt},
        {"sleep", std::nullopt},
        {"sleep timer", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(timers::sleep_asked(row.text, kNow), row.want);
    }
}

TEST(BreaksRequest, NamesAndIntervals) {
    struct Row {
        const char* text;
        std::optional<timers::BreaksAsk> want;
    };
    const std::vector<Row> rows = {
        {"eye break", timers::BreaksAsk{"Eye break", 1200}},
        {"Eye break.", timers::BreaksAsk{"Eye break", 1200}},
        {"eye break!!", timers::BreaksAsk{"Eye break", 1200}},
        {"eye break?", std::nullopt},
        {"20 20 20", timers::BreaksAsk{"Eye break", 1200}},
        {"water reminders every hour", timers::BreaksAsk{"Water", 3600}},
        {"posture reminders every hour", timers::BreaksAsk{"Posture", 3600}},
        {"remind me to stretch every 45 min", timers::BreaksAsk{"Stretch", 2700}},
        {"remind me to stretch every 45 minutes", timers::BreaksAsk{"Stretch", 2700}},
        {"stand up every half an hour", timers::BreaksAsk{"Stand up", 1800}},
        {"drink water every 3 minutes", std::nullopt},
        {"stand up every 5 hours", std::nullopt},
        {"stand up every 4 hours", timers::BreaksAsk{"Stand up", 14400}},
        {"every hour", std::nullopt},
        {"one two three four five six seven every hour", std::nullopt},
        {"one two three four five six every hour", timers::BreaksAsk{"One two three four five six", 3600}},
        {"walk every day", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(timers::breaks_asked(row.text), row.want);
    }
}

TEST(OtherRequests, StopwatchListAndCleaning) {
    EXPECT_TRUE(timers::stopwatch_asked("  Pause Stopwatch "));
    EXPECT_TRUE(timers::stopwatch_asked("count up"));
    EXPECT_FALSE(timers::stopwatch_asked("stopwatch please"));

    EXPECT_EQ(timers::list_asked("timer"), "Timers");
    EXPECT_EQ(timers::list_asked("Cancel Alarms"), "Alarms");
    EXPECT_EQ(timers::list_asked("stop breaks"), "Breaks");
    EXPECT_EQ(timers::list_asked("stop eye breaks"), "Breaks");
    EXPECT_EQ(timers::list_asked("stop timer"), "Timers");
    EXPECT_EQ(timers::list_asked("timer 5"), std::nullopt);

    struct Row {
        const char* text;
        std::optional<std::uint64_t> want;
    };
    for (const Row& row : std::vector<Row>{{"clean keyboard", 30},
                                           {"Clean my keyboard!", 30},
                                           {"clean keyboard 45", std::nullopt},
                                           {"clean keyboard for 5 minutes", 300},
                                           {"clean keyboard for 2 seconds", 10},
                                           {"keyboard cleaning mode 1 min", 60},
                                           {"clean keyboard for 2 hours", 300},
                                           {"clean keyboard now", std::nullopt},
                                           {"clean keyboards", std::nullopt}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(timers::clean_asked(row.text), row.want);
    }
}

TEST(TimerTexts, LengthsAndClocks) {
    struct Row {
        std::uint64_t secs;
        const char* till;
        const char* spoken;
        const char* left;
    };
    for (const Row& r : std::vector<Row>{{0, "0 min", "", "0:00"},
                                         {61, "2 min", "1 minute 1 second", "1:01"},
                                         {75, "2 min", "1 minute 15 seconds", "1:15"},
                                         {120, "2 min", "2 minutes", "2:00"},
                                         {3600, "1 h", "1 hour", "1:00:00"},
                                         {3660, "1 h 1 min", "1 hour 1 minute", "1:01:00"},
                                         {3725, "1 h 3 min", "1 hour 2 minutes 5 seconds", "1:02:05"}}) {
        SCOPED_TRACE(r.secs);
        EXPECT_EQ(timers::till(r.secs), r.till);
        EXPECT_EQ(timers::spoken(r.secs), r.spoken);
        EXPECT_EQ(timers::left_clock(r.secs), r.left);
    }
    EXPECT_EQ(timers::stopwatch_said(75, 340'000'000), "1:15.3");
    EXPECT_EQ(timers::stopwatch_said(3725, 0), "1:02:05.0");
    EXPECT_EQ(timers::stopwatch_said(5, 999'999'999), "0:05.9");
}

struct Recorder {
    std::vector<std::pair<std::string, std::string>> notices;
    int refreshes = 0;
};

class TimerList : public ::testing::Test {
protected:
    void SetUp() override {
        timers::reset_for_tests();
        auto& h = timers::hooks();
        h.clock = [this] { return clock; };
        h.monotonic = [this] { return mono; };
        h.zone = [] { return std::string(kZone); };
        h.notice = [this](const std::string& t, const std::string& d) { seen.notices.emplace_back(t, d); };
        h.refresh = [this] { ++seen.refreshes; };
    }
    void TearDown() override {
        timers::hooks() = {};
        timers::reset_for_tests();
    }
    std::int64_t clock = kNow.unix_seconds;
    std::chrono::nanoseconds mono{1'000'000'000'000};
    Recorder seen;
};

TEST_F(TimerList, StartingShowsANoticeAndKeepsTheListSortedByDue) {
    timers::start(600, "");
    timers::start(300, "Tea");
    timers::set_alarm(clock + 300, "");
    timers::start_breaks(1200, "Eye break");
    ASSERT_EQ(seen.notices.size(), 4u);
    EXPECT_EQ(seen.notices[0].first, "Timer Started");
    EXPECT_EQ(seen.notices[0].second, "10 minutes, till " + timers::clock_time(clock + 600));
    EXPECT_EQ(seen.notices[1].first, "“Tea” Started");
    EXPECT_EQ(seen.notices[2].first, "Alarm Set");
    EXPECT_NE(seen.notices[2].second.find("in 5 min"), std::string::npos);
    EXPECT_EQ(seen.notices[2].second.find("Mac"), std::string::npos) << "platform words are translated";
    EXPECT_EQ(seen.notices[3].first, "“Eye break” every 20 min");
    EXPECT_EQ(seen.refreshes, 4);

    const auto l = timers::list();
    ASSERT_EQ(l.size(), 4u);
    // Tea and the alarm share a due: they keep the order they were started in.
    EXPECT_EQ(l[0].id, 2u);
    EXPECT_EQ(l[1].id, 3u);
    EXPECT_TRUE(l[1].alarm);
    EXPECT_EQ(l[2].id, 1u);
    EXPECT_EQ(l[3].every, 1200u);
}

TEST_F(TimerList, TakeDueSplitsAndReArmsBreaks) {
    timers::start_breaks(300, "Water");         // id 1, due +300
    timers::start(300, "Eggs");                 // id 2, due +300
    timers::start(900, "Bread");                // id 3, due +900
    timers::set_alarm(clock - 10, "Late");      // id 4, already past
    EXPECT_EQ(timers::list().front().secs, 0u) << "an alarm set in the past has no seconds left";

    const auto first = timers::take_due(clock);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].label, "Late");

    clock += 400;  // the tick came late: missed periods are not made up
    const auto second = timers::take_due(clock);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].label, "Water");
    EXPECT_EQ(second[1].label, "Eggs");
    const auto l = timers::list();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].label, "Water");
    EXPECT_EQ(l[0].due, clock + 300);
    EXPECT_EQ(l[0].id, 1u);
    EXPECT_EQ(l[1].label, "Bread");

    timers::cancel(1);
    timers::cancel(99);
    ASSERT_EQ(timers::list().size(), 1u);
    EXPECT_TRUE(timers::take_due(clock + 10000).size() == 1 && timers::list().empty());
}

TEST_F(TimerList, SleepTimersAreTimersWithAnEndAction) {
    timers::start_sleep(AtEnd::StopMusic, 1800);
    ASSERT_EQ(seen.notices.size(), 1u);
    EXPECT_EQ(seen.notices[0].first, "The music stops at " + timers::clock_time(clock + 1800));
    EXPECT_EQ(seen.notices[0].second, "In 30 min. The status icon cancels it.");
    timers::start_sleep(AtEnd::SleepMac, 60);
    EXPECT_EQ(seen.notices[1].first.rfind("The computer sleeps at ", 0), 0u);
    // Where no tray shows the status icon, the notices send the user to Quick Open.
    timers::hooks().icon_shown = [] { return false; };
    timers::start_sleep(AtEnd::StopMusic, 60);
    EXPECT_EQ(seen.notices[2].second, "In 1 min. Quick Open cancels it: type “timers”.");
    timers::start_breaks(1200, "Stretch");
    EXPECT_EQ(seen.notices[3].second, "Quick Open stops them: type “breaks”.");
    timers::hooks().icon_shown = nullptr;
    timers::cancel(3);
    timers::cancel(4);
    const auto l = timers::list();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].label, "Sleep");
    EXPECT_EQ(l[0].at_end, AtEnd::SleepMac);
    EXPECT_EQ(l[1].label, "Stop Music");
}

TEST_F(TimerList, StopwatchStates) {
    using A = timers::StopwatchAction;
    EXPECT_FALSE(timers::stopwatch());
    timers::stopwatch_do(A::Stop);
    EXPECT_TRUE(seen.notices.empty()) << "stopping no stopwatch says nothing";

    timers::stopwatch_do(A::Start);
    mono += std::chrono::milliseconds(75'340);
    timers::stopwatch_do(A::Resume);  // already running: no change
    auto r = timers::stopwatch();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->running);
    EXPECT_EQ(r->elapsed, std::chrono::milliseconds(75'340));

    timers::stopwatch_do(A::Pause);
    mono += std::chrono::seconds(100);
    timers::stopwatch_do(A::Pause);  // already paused: no change
    r = timers::stopwatch();
    EXPECT_FALSE(r->running);
    EXPECT_EQ(r->elapsed, std::chrono::milliseconds(75'340));

    timers::stopwatch_do(A::Resume);
    mono += std::chrono::seconds(10);
    EXPECT_EQ(timers::stopwatch()->elapsed, std::chrono::milliseconds(85'340));

    timers::stopwatch_do(A::Pause);
    timers::stopwatch_do(A::Start);  // restarts at zero, running
    EXPECT_EQ(timers::stopwatch()->elapsed, std::chrono::nanoseconds(0));
    EXPECT_TRUE(timers::stopwatch()->running);
    mono += std::chrono::milliseconds(5'000);
    timers::stopwatch_do(A::Stop);
    EXPECT_FALSE(timers::stopwatch());
    ASSERT_EQ(seen.notices.size(), 1u);
    EXPECT_EQ(seen.notices[0], (std::pair<std::string, std::string>{"Stopwatch Stopped", "0:05.0"}));
    EXPECT_EQ(seen.refreshes, 9) << "every action refreshes the status item";
}

}  // namespace
