// The status item's title, rows, refresh diffing, choices and the tick loop
// driven by a fake clock, with recorded sounds, notices and menu changes.
#include "status_item/status_item.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "support/env_guard.h"
#include "support/log_capture.h"

namespace {

using namespace status_item;

constexpr int64_t k17h = 1'700'000'000 - 1'700'000'000 % 86400 + 17 * 3600;  // a day's 17:00 UTC

class StatusModel : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TZ", "UTC");
        env_.set("LC_ALL", "en_GB.UTF-8");
        reset_for_tests();
        sources() = {};
        actions() = {};
        sources().now_ms = [this] { return now_ms; };
        sources().timers = [this] { return timers; };
        sources().awake = [this] { return awake; };
        sources().stopwatch = [this] { return stopwatch; };
        sources().recording = [this] { return recording; };
        // The timers module's split: due entries leave, break reminders re-arm.
        sources().take_due = [this](int64_t now) {
            std::vector<Timer> fired, kept;
            for (const auto& t : timers)
                (t.due > now ? kept : fired).push_back(t);
            for (auto t : fired)
                if (t.repeat != 0)
                    t.due = now + t.repeat, kept.push_back(t);
            timers = kept;
            return fired;
        };
        actions().set_title = [this](const std::string& t) { titles.push_back(t); };
        actions().set_live_rows = [this](const std::vector<Row>& rows) { menus.push_back(rows); };
        actions().schedule_turn = [this](int ms) { waits.push_back(ms); };
        actions().play_sound = [this](const std::string& n, int c) { sounds.push_back(n + "×" + std::to_string(c)); };
        actions().notice = [this](const std::string& t, const std::string& d) { notices.push_back(t + " / " + d); };
    }
    void TearDown() override {
        sources() = {};
        actions() = {};
        reset_for_tests();
    }
    // Advances the fake clock to the turn the loop asked for and runs it.
    void run_turn() {
        ASSERT_FALSE(waits.empty());
        now_ms += waits.back();
        waits.pop_back();
        turn();
    }
    std::vector<std::string> live_titles() const {
        std::vector<std::string> out;
        for (const auto& r : menus.back())
            out.push_back(*r.title);
        return out;
    }

    int64_t now_ms = k17h * 1000;
    std::vector<Timer> timers;
    Awake awake;
    std::optional<int64_t> stopwatch, recording;
    std::vector<std::string> titles, sounds, notices;
    std::vector<std::vector<Row>> menus;
    std::vector<int> waits;
    testing_support::EnvGuard env_;
};

TEST_F(StatusModel, TitlesFromWhatRuns) {
    struct Case {
        Running running;
        std::string title;
    };
    Running combined;
    combined.recording = 75;
    combined.awake.kind = Awake::UntilStopped;
    combined.stopwatch = 3725;
    Running countdown;
    countdown.timers = {Timer{"Tea", 1, 300, k17h + 299, 0, false, 0}};
    Running alarm_only;
    alarm_only.timers = {Timer{"", 2, 0, k17h - 10 * 3600, 0, true, 0}};  // 07:00
    Running breaks_then_timer;
    breaks_then_timer.timers = {Timer{"Eyes", 3, 0, k17h + 5, 1200, false, 0}, Timer{"", 4, 60, k17h - 5, 0, false, 0}};
    const Case cases[] = {
        {Running{}, ""},         {combined, "● 1:15 ☕ ⏱ 1:02:05"}, {countdown, "4:59"},
        {alarm_only, "⏰ 07:00"}, {breaks_then_timer, "0:00"},  // never below zero; break reminders never give the title
    };
    for (const auto& c : cases)
        EXPECT_EQ(title(c.running, k17h), c.title);
}

TEST_F(StatusModel, LiveRowTexts) {
    Running r;
    r.timers = {Timer{"Tea", 1, 300, k17h + 300, 0, false, 0}, Timer{"", 2, 0, k17h - 10 * 3600, 0, true, 0},
                Timer{"Stretch", 3, 0, k17h + 60, 90 * 60, false, 0}, Timer{"Sip", 4, 0, k17h + 60, 125, false, 0},
                Timer{"Wake", 5, 0, k17h + 3600, 0, true, 0}};
    r.stopwatch = 1;
    r.awake = {Awake::UntilStopped, 0, "until stopped"};
    auto [rows, kinds] = live_rows(r);
    std::vector<std::string> texts;
    std::vector<int32_t> tags;
    for (const auto& row : rows)
        texts.push_back(*row.title), tags.push_back(row.tag);
    const std::vector<std::string> expected = {
        "Stop Stopwatch",
        "Cancel “Tea” Timer (Ends 17:05)",
        "Cancel Alarm (07:00)",
        "Stop “Stretch” (Every 1 h 30 min)",
        "Stop “Sip” (Every 3 min)",
        "Cancel “Wake” Alarm (18:00)",
        "Stop Keeping Awake (until stopped)",
    };
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(tags, (std::vector<int32_t>{1001, 1002, 1003, 1004, 1005, 1006, 1007}));
    EXPECT_EQ(kinds[1], (Live{Live::Timer, 1}));
}

TEST_F(StatusModel, FixedRowsFollowTheHomeFolder) {
    const auto rows = fixed_rows("/home/ann");
    ASSERT_EQ(rows.size(), 28u);
    auto find = [&](int32_t tag) {
        return *std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.title && r.tag == tag; });
    };
    EXPECT_EQ(*find(14).title, "ann");
    EXPECT_EQ(find(14).folder, "/home/ann");
    EXPECT_EQ(find(13).folder, "/home/ann/Downloads");
    EXPECT_EQ(find(10).folder, "/usr/share/applications");
    EXPECT_EQ(*find(34).title, "Scan QR Code");
    EXPECT_EQ(*find(35).title, "Pick Color");
    EXPECT_EQ(*find(-1).title, "Open at Login");
    EXPECT_EQ(*rows.back().title, "Quit Tolvane");
    const auto root = fixed_rows("/");
    EXPECT_EQ(*root[19].title, "Home");
    EXPECT_EQ(root[16].folder, "/Desktop");
}

TEST_F(StatusModel, RefreshSendsRowsOnlyWhenTheRunningThingsChange) {
    refresh();
    EXPECT_TRUE(menus.empty());  // nothing running, nothing shown: no change
    EXPECT_EQ(titles.back(), "");
    timers = {Timer{"Tea", 1, 300, k17h + 300, 0, false, 0}};
    refresh();
    refresh();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(waits.size(), 1u);  // one loop, started once
    timers[0].id = 9;             // another timer in the same place: rows are sent again
    refresh();
    EXPECT_EQ(menus.size(), 2u);
}

TEST_F(StatusModel, ALiveChoiceIsResolvedWhenClicked) {
    timers = {Timer{"A", 1, 60, k17h + 60, 0, false, 0}, Timer{"B", 2, 60, k17h + 120, 0, false, 0}};
    refresh();
    std::vector<uint64_t> cancelled;
    actions().cancel_timer = [&](uint64_t id) { cancelled.push_back(id); };
    choose(1002);  // the row shown second
    choose(1009);  // beyond the list: nothing
    EXPECT_EQ(cancelled, (std::vector<uint64_t>{2}));
    actions().cancel_timer = nullptr;
    testing_support::LogCapture log;
    choose(1001);
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"status menu: timers isn't built yet"}));
}

TEST_F(StatusModel, TickLoopRingsTimersAndEndsWhenNothingRuns) {
    timers = {Timer{"Tea", 1, 600, k17h + 2, 0, false, 0}};
    now_ms = k17h * 1000 + 970;  // 17:00:00.970
    refresh();
    ASSERT_EQ(waits, (std::vector<int>{50}));  // never less than 50 ms
    run_turn();                                // 17:00:01.020
    EXPECT_EQ(titles.back(), "0:01");
    EXPECT_EQ(waits.back(), 980);
    run_turn();  // 17:00:02: due
    EXPECT_EQ(sounds, (std::vector<std::string>{"Glass×3"}));
    EXPECT_EQ(notices, (std::vector<std::string>{"Tea: Time's Up / 10 minutes gone"}));
    EXPECT_TRUE(menus.back().empty());  // its row went in the same turn
    EXPECT_EQ(titles.back(), "");
    EXPECT_FALSE(ticking());
    EXPECT_TRUE(waits.empty());
    // A new timer starts a new loop.
    timers = {Timer{"", 2, 60, k17h + 80, 0, false, 0}};
    refresh();
    EXPECT_TRUE(ticking());
    EXPECT_EQ(waits.size(), 1u);
}

TEST_F(StatusModel, TickLoopFiresEachKindItsOwnWay) {
    int sleeps = 0, pauses = 0;
    actions().sleep = [&] { ++sleeps; };
    actions().pause_music = [&] { ++pauses; };
    timers = {Timer{"Eyes", 1, 0, k17h + 1, 1200, false, 0},       Timer{"", 2, 0, k17h + 1, 0, true, 0},
              Timer{"Bed", 3, 60, k17h + 1, 0, false, 1},          Timer{"Music", 4, 60, k17h + 1, 0, false, 2},
              Timer{"Drink water", 5, 0, k17h + 1, 600, false, 0}, Timer{"Coffee", 6, 0, k17h + 1, 600, false, 0}};
    refresh();
    run_turn();
    EXPECT_EQ(sounds, (std::vector<std::string>{"Purr×1", "Hero×6", "Purr×1", "Purr×1"}));
    EXPECT_EQ(notices, (std::vector<std::string>{"Eyes / Look at something 6 m (20 ft) away for 20 seconds.",
                                                 "Alarm / It's 17:00", "Drink water / Have a glass of water.",
                                                 "Coffee / The status icon stops these."}));
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(pauses, 1);
    // The break reminders re-armed from now and keep the loop going.
    ASSERT_EQ(timers.size(), 3u);
    EXPECT_EQ(timers[0].due, k17h + 1 + 1200);
    EXPECT_TRUE(ticking());
}

// Where no tray shows the status icon, a break's notice points to Quick Open.
TEST_F(StatusModel, ABreakNoticeSaysWhereToStopThem) {
    const struct {
        bool shown;
        const char* told;
    } cases[] = {{true, "Coffee / The status icon stops these."},
                 {false, "Coffee / Quick Open stops these: type “breaks”."}};
    for (const auto& c : cases) {
        notices.clear();
        sources().icon_shown = [shown = c.shown] { return shown; };
        timers = {Timer{"Coffee", 6, 0, k17h + 1, 600, false, 0}};
        refresh();
        run_turn();
        EXPECT_EQ(notices, std::vector<std::string>{c.told}) << c.shown;
    }
}

TEST_F(StatusModel, KeepAwakeEndsOnTimeAndWhenDownloadsFinish) {
    std::vector<std::string> stops;
    actions().stop_awake = [&](const std::optional<std::string>& why) {
        stops.push_back(why.value_or("-"));
        awake = {};
    };
    awake = {Awake::UntilTime, k17h + 2, "until 17:00"};
    refresh();
    run_turn();
    EXPECT_TRUE(stops.empty());
    run_turn();
    EXPECT_EQ(stops, (std::vector<std::string>{"-"}));
    EXPECT_FALSE(ticking());

    bool downloading = true;
    sources().downloading = [&] { return downloading; };
    awake = {Awake::UntilDownloads, 0, "until the downloads are done"};
    refresh();
    run_turn();
    downloading = false;
    for (int i = 0; i < 6 && awake.kind != Awake::None; ++i)
        run_turn();
    EXPECT_EQ(stops.back(), "The downloads are done.");
    EXPECT_EQ(now_ms / 1000 % 5, 0);  // looked at only on multiples of five seconds
}

}  // namespace
