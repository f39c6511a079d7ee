// The reminder grammar against a fixed now in Europe/Berlin; expected
// instants come from Qt's own zone rules, not from the code under test.

#include "reminders/reminders.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <string>
#include <vector>

namespace {

using reminders::Due;

constexpr const char* kZone = "Europe/Berlin";

std::int64_t berlin(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(kZone)).toSecsSinceEpoch();
}

reminders::Now at(int y, int mo, int d, int h, int mi) {
    return {berlin(y, mo, d, h, mi), kZone, "en_US"};
}

// Thursday 12 March 2026, 10:00 local time.
const reminders::Now kThursday = at(2026, 3, 12, 10, 0);

struct Case {
    const char* text;
    std::optional<reminders::Reminder> want;
    reminders::Now now = kThursday;
};

TEST(ReminderParse, RequestsAgainstAFixedNow) {
    const std::int64_t now = kThursday.unix_seconds;
    const std::vector<Case> cases = {
        {"remind me to call the dentist tomorrow at 5pm",
         reminders::Reminder{"Call the dentist", berlin(2026, 3, 13, 17, 0), Due::At}},
        {"reminder buy milk", reminders::Reminder{"Buy milk", 0, Due::NoDate}},
        {"Remind Me To stretch in 20 minutes", reminders::Reminder{"Stretch", now + 1200, Due::At}},
        {"remind me to stretch in 20min", reminders::Reminder{"Stretch", now + 1200, Due::At}},
        {"remind me to stretch in 1.5h", reminders::Reminder{"Stretch", now + 5400, Due::At}},
        {"remind me to stretch in twenty minutes",
         reminders::Reminder{"Stretch in twenty minutes", 0, Due::NoDate}},
        {"remind me to rest in half an hour", reminders::Reminder{"Rest", now + 1800, Due::At}},
        {"remind me to rest in half hour", reminders::Reminder{"Rest in half hour", 0, Due::NoDate}},
        {"remind me to fix it in 20, minutes", reminders::Reminder{"Fix it in 20, minutes", 0, Due::NoDate}},
        {"remind me to look back in -1 hours", reminders::Reminder{"Look back", now - 3600, Due::At}},
        {"remind me to wait in 1e300 weeks", reminders::Reminder{"Wait in 1e300 weeks", 0, Due::NoDate}},
        {"remind me to wait in 2 w", reminders::Reminder{"Wait", now + 2 * 604800, Due::At}},
        // Bare hours after "at": 1 to 7 are afternoon; past times move to tomorrow.
        {"remind me to go at 5", reminders::Reminder{"Go", berlin(2026, 3, 12, 17, 0), Due::At}},
        {"remind me to go at 8", reminders::Reminder{"Go", berlin(2026, 3, 13, 8, 0), Due::At}},
        {"remind me to go at 5:30", reminders::Reminder{"Go", berlin(2026, 3, 13, 5, 30), Due::At}},
        {"remind me to go 5:30pm", reminders::Reminder{"Go", berlin(2026, 3, 12, 17, 30), Due::At}},
        {"remind me to go 5:30 p.m.", reminders::Reminder{"Go", berlin(2026, 3, 12, 17, 30), Due::At}},
        {"remind me to go 12am", reminders::Reminder{"Go", berlin(2026, 3, 13, 0, 0), Due::At}},
        {"remind me to go 12pm", reminders::Reminder{"Go", berlin(2026, 3, 12, 12, 0), Due::At}},
        {"remind me to go 17:30pm", reminders::Reminder{"Go 17:30pm", 0, Due::NoDate}},
        {"remind me to go 13pm", reminders::Reminder{"Go 13pm", 0, Due::NoDate}},
        {"remind me to go 24:00", reminders::Reminder{"Go 24:00", 0, Due::NoDate}},
        {"remind me to call bob 5", reminders::Reminder{"Call bob 5", 0, Due::NoDate}},
        {"remind me to walk at 9am", reminders::Reminder{"Walk", berlin(2026, 3, 13, 9, 0), Due::At}},
        {"remind me to walk today at 9am", reminders::Reminder{"Walk", berlin(2026, 3, 12, 9, 0), Due::At}},
        {"remind me to sleep midnight", reminders::Reminder{"Sleep", berlin(2026, 3, 12, 23, 59), Due::At}},
        {"remind me to eat noon", reminders::Reminder{"Eat", berlin(2026, 3, 12, 12, 0), Due::At}},
        // Weekdays: Thursday now.
        {"remind me to shop friday", reminders::Reminder{"Shop", berlin(2026, 3, 13, 9, 0), Due::Day}},
        {"remind me to shop thursday", reminders::Reminder{"Shop", berlin(2026, 3, 19, 9, 0), Due::Day}},
        {"remind me to shop this thursday", reminders::Reminder{"Shop", berlin(2026, 3, 12, 9, 0), Due::Day}},
        {"remind me to shop next friday", reminders::Reminder{"Shop", berlin(2026, 3, 13, 9, 0), Due::Day}},
        {"remind me to shop next week", reminders::Reminder{"Shop", berlin(2026, 3, 19, 9, 0), Due::Day}},
        {"remind me to shop day after tomorrow", reminders::Reminder{"Shop", berlin(2026, 3, 14, 9, 0), Due::Day}},
        {"remind me to shop mon", reminders::Reminder{"Shop mon", 0, Due::NoDate}},
        {"remind me to shop on mon", reminders::Reminder{"Shop", berlin(2026, 3, 16, 9, 0), Due::Day}},
        // Month and day.
        {"remind me to plant may 5", reminders::Reminder{"Plant", berlin(2026, 5, 5, 9, 0), Due::Day}},
        {"remind me to plant 5th may", reminders::Reminder{"Plant", berlin(2026, 5, 5, 9, 0), Due::Day}},
        {"remind me to ask may", reminders::Reminder{"Ask may", 0, Due::NoDate}},
        {"remind me to pay rent feb 30", reminders::Reminder{"Pay rent", 0, Due::NoDate}},
        {"remind me to renew jan 2", reminders::Reminder{"Renew", berlin(2027, 1, 2, 9, 0), Due::Day}},
        {"remind me to renew mar 12", reminders::Reminder{"Renew", berlin(2026, 3, 12, 9, 0), Due::Day}},
        {"remind me to renew sept. 3rd", reminders::Reminder{"Renew", berlin(2026, 9, 3, 9, 0), Due::Day}},
        // Parts of the day.
        {"remind me to run tomorrow morning", reminders::Reminder{"Run", berlin(2026, 3, 13, 9, 0), Due::At}},
        {"remind me to run this evening", reminders::Reminder{"Run", berlin(2026, 3, 12, 18, 0), Due::At}},
        {"remind me to run tomorrow night", reminders::Reminder{"Run", berlin(2026, 3, 13, 20, 0), Due::At}},
        {"remind me to run this night", reminders::Reminder{"Run", berlin(2026, 3, 12, 20, 0), Due::At}},
        {"remind me to run this night", reminders::Reminder{"Run", berlin(2026, 3, 13, 20, 0), Due::At},
         at(2026, 3, 12, 21, 0)},
        {"remind me to run tonight", reminders::Reminder{"Run", berlin(2026, 3, 12, 20, 0), Due::At},
         at(2026, 3, 12, 21, 0)},
        {"remind me to read the night before", reminders::Reminder{"Read the night before", 0, Due::NoDate}},
        // Commas: a clock time with one is not read, date words are.
        {"remind me to call 5pm, mom", reminders::Reminder{"Call 5pm, mom", 0, Due::NoDate}},
        {"remind me to call mom tomorrow, please", reminders::Reminder{"Call mom please", berlin(2026, 3, 13, 9, 0),
                                                                      Due::Day}},
        // Leading and trailing filler words go.
        {"reminder: to the bank and", reminders::Reminder{"The bank", 0, Due::NoDate}},
        {"new reminder ünterschrift", reminders::Reminder{"Ünterschrift", 0, Due::NoDate}},
        // Nothing left of the title, or no lead phrase.
        {"remind me tomorrow at 5", std::nullopt},
        {"call the dentist tomorrow", std::nullopt},
        {"reminders", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(reminders::parse(c.text, c.now), c.want);
    }
}

TEST(ReminderParse, DaylightSavingRules) {
    // Offsets are absolute time, even across the spring change (29 March 2026, 02:00 -> 03:00).
    const auto before_change = at(2026, 3, 29, 1, 50);
    auto r = reminders::parse("remind me to check in 20 minutes", before_change);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->due, before_change.unix_seconds + 1200);
    // 02:30 does not occur that night: no result at all.
    EXPECT_EQ(reminders::parse("remind me to check at 2:30", at(2026, 3, 29, 1, 0)), std::nullopt);
    // 02:30 occurs twice on 25 October: the earlier one (still summer time, UTC+2).
    r = reminders::parse("remind me to check at 2:30", at(2026, 10, 25, 0, 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->due, QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone::utc()).toSecsSinceEpoch());
}

TEST(ReminderSplit, ReportsWhetherADateOrOffsetWasFound) {
    struct Row {
        const char* text;
        Due kind;
        bool dated;
    };
    for (const Row& row : std::vector<Row>{{"lunch at noon", Due::At, false},
                                          {"lunch tomorrow", Due::Day, true},
                                          {"lunch in 5 min", Due::At, true},
                                          {"lunch tomorrow at noon", Due::At, true},
                                          {"lunch", Due::NoDate, false}}) {
        SCOPED_TRACE(row.text);
        auto s = reminders::split_when(row.text, kThursday);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->title, "Lunch");
        EXPECT_EQ(s->kind, row.kind);
        EXPECT_EQ(s->dated, row.dated);
    }
    // An offset wins over a clock time given as well.
    auto s = reminders::split_when("tea at 5pm in 10 min", kThursday);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->due, kThursday.unix_seconds + 600);
    EXPECT_EQ(s->title, "Tea");
}

TEST(ReminderWords, WordClasses) {
    EXPECT_EQ(reminders::weekday("tues"), 1);
    EXPECT_EQ(reminders::weekday("thurs"), 3);
    EXPECT_EQ(reminders::weekday("sunday"), 6);
    EXPECT_EQ(reminders::weekday("thur"), 7);
    EXPECT_EQ(reminders::month("sept"), 9);
    EXPECT_EQ(reminders::month("june"), 6);
    EXPECT_EQ(reminders::month("may."), 5);
    EXPECT_EQ(reminders::month("septem"), std::nullopt);
    EXPECT_EQ(reminders::day_of_month("31st"), 31);
    EXPECT_EQ(reminders::day_of_month("+3rd,"), 3);
    EXPECT_EQ(reminders::day_of_month("2th"), 2);
    EXPECT_EQ(reminders::day_of_month("32"), std::nullopt);
    EXPECT_EQ(reminders::day_of_month("0"), std::nullopt);
    EXPECT_EQ(reminders::day_of_month("1x"), std::nullopt);
    EXPECT_EQ(reminders::span_unit("weeks,"), 604800);
    EXPECT_EQ(reminders::span_unit("months"), std::nullopt);
    EXPECT_EQ(calendar::lasting_unit("hrs."), 60);
    EXPECT_EQ(calendar::lasting_unit("d"), std::nullopt);
}

TEST(ReminderWords, ClockTimes) {
    struct Row {
        std::vector<std::string> words;
        bool after_at;
        std::optional<std::pair<int, int>> want;
    };
    const std::vector<Row> rows = {
        {{"5", "pm"}, false, std::pair{17 * 60, 2}},
        {{"5", "a.m.,"}, false, std::pair{5 * 60, 2}},
        {{"11.15pm"}, false, std::pair{23 * 60 + 15, 1}},
        {{"7:05"}, false, std::pair{7 * 60 + 5, 1}},
        {{"7:5"}, true, std::nullopt},
        {{"7:055"}, true, std::nullopt},
        {{"0"}, true, std::pair{0, 1}},
        {{"7"}, true, std::pair{19 * 60, 1}},
        {{"23"}, true, std::pair{23 * 60, 1}},
        {{"24"}, true, std::nullopt},
        {{"7"}, false, std::nullopt},
        {{"pm"}, false, std::nullopt},
        {{"spam"}, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words[0]);
        EXPECT_EQ(reminders::time_of(row.words, row.after_at), row.want);
    }
}

TEST(ReminderLabels, DayWordsAndTimes) {
    // Thursday 12 March 2026, 10:00.
    struct Row {
        std::int64_t due;
        bool timed;
        const char* want;
    };
    for (const Row& row : std::vector<Row>{
             {berlin(2026, 3, 12, 23, 0), false, "Today"},
             {berlin(2026, 3, 13, 17, 0), true, "Tomorrow at 5:00\u202fPM"},
             {berlin(2026, 3, 15, 9, 0), false, "Sunday"},
             {berlin(2026, 3, 18, 9, 0), false, "Wednesday"},
             {berlin(2026, 3, 19, 9, 0), false, "March 19"},
             {berlin(2026, 3, 11, 9, 0), true, "March 11 at 9:00\u202fAM"},
         }) {
        SCOPED_TRACE(row.want);
        EXPECT_EQ(reminders::when(row.due, row.timed, kThursday), row.want);
    }
    EXPECT_EQ(reminders::due_label({"X", 0, Due::NoDate}, kThursday), "No date");
    EXPECT_EQ(reminders::due_label({"X", berlin(2026, 3, 13, 9, 0), Due::Day}, kThursday), "Tomorrow");
    EXPECT_EQ(reminders::when(std::int64_t{1} << 62, true, kThursday), "") << "out of the date range";

    EXPECT_EQ(calendar::when(berlin(2026, 3, 12, 0, 0), berlin(2026, 3, 13, 0, 0), true, kThursday), "Today, all day");
    EXPECT_EQ(calendar::when(berlin(2026, 3, 20, 9, 0), berlin(2026, 3, 20, 10, 30), false, kThursday),
              "Fri, Mar 20 at 9:00\u202fAM–10:30\u202fAM");
}

}  // namespace
