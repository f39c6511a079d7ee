#include "dates/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dates {
namespace {

using namespace std::literals;
using std::chrono::December;
using std::chrono::hours;
using std::chrono::January;
using std::chrono::March;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

// Friday, March 6, 2026, 15:00 in New York (20:00 UTC).
Clock friday() {
    return Clock{sys_seconds{sys_days{2026y / March / 6} + hours{20}}.time_since_epoch().count(), "America/New_York",
                 "en_US"};
}

struct AnswerCase {
    std::string text;
    std::optional<Answer> want;
};

void check(const std::vector<AnswerCase>& cases, const Clock& clock) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = answer(c.text, clock);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->title, c.want->title);
            EXPECT_EQ(got->detail, c.want->detail);
            EXPECT_EQ(got->copy, c.want->copy);
        }
    }
}

TEST(Answer, UntilSinceAndBetween) {
    check(
        {
            {"days until christmas", Answer{"294 days", "until Friday, December 25, 2026 · 42 weeks", "294"}},
            {"How many days until tomorrow??", Answer{"1 day", "until Saturday, March 7, 2026", "1"}},
            {"days until today", Answer{"Today", "until Friday, March 6, 2026", "0"}},
            {"days until 2026-03-01", Answer{"5 days ago", "until Sunday, March 1, 2026", "-5"}},
            {"countdown to march 20", Answer{"14 days", "until Friday, March 20, 2026 · 2 weeks", "14"}},
            {"time until march 22", Answer{"16 days", "until Sunday, March 22, 2026 · 2 weeks and 2 days", "16"}},
            {"days until 2029-01-01",
             Answer{"1,032 days", "until Monday, January 1, 2029 · 147 weeks and 3 days", "1032"}},
            {"days since new year", Answer{"64 days", "since Thursday, January 1, 2026", "64"}},
            {"how long since christmas", Answer{"71 days", "since Thursday, December 25, 2025", "71"}},
            {"days between march 1 and april 1",
             Answer{"31 days", "from Sunday, March 1, 2026 to Wednesday, April 1, 2026", "31"}},
            {"days from april 1 to march 1",
             Answer{"31 days", "from Sunday, March 1, 2026 to Wednesday, April 1, 2026", "-31"}},
            {"days between 2024-02-28 and 2024-03-01",
             Answer{"2 days", "from Wednesday, February 28, 2024 to Friday, March 1, 2024", "2"}},
            {"days until someday", std::nullopt},
            {"days between march 1", std::nullopt},
        },
        friday());
}

TEST(Answer, WeekdaysArithmeticAndCards) {
    check(
        {
            {"what day is christmas", Answer{"Friday", "Friday, December 25, 2026 · in 294 days", "Friday"}},
            {"what day was christmas", Answer{"Thursday", "Thursday, December 25, 2025 · 71 days ago", "Thursday"}},
            {"what day is tomorrow", Answer{"Saturday", "Saturday, March 7, 2026 · tomorrow", "Saturday"}},
            {"what day is it", Answer{"Friday, March 6, 2026", "Week 10 · day 65 of 365", "2026-03-06"}},
            {"in 3 weeks", Answer{"Friday, March 27, 2026", "3 weeks after today · in 21 days", "2026-03-27"}},
            {"2 days ago", Answer{"Wednesday, March 4, 2026", "2 days before today · 2 days ago", "2026-03-04"}},
            {"a day ago", Answer{"Thursday, March 5, 2026", "a day before today · yesterday", "2026-03-05"}},
            {"a month after january 31", Answer{"Saturday, February 28, 2026",
                                                "a month after Saturday, January 31, 2026 · 6 days ago", "2026-02-28"}},
            {"ten years before christmas",
             Answer{"Sunday, December 25, 2016", "ten years before Friday, December 25, 2026 · 3,358 days ago",
                    "2016-12-25"}},
            {"+1 day from today", Answer{"Saturday, March 7, 2026", "+1 day after today · tomorrow", "2026-03-07"}},
            {"in 3 fortnights", std::nullopt},
            {"in 3 weeks please", std::nullopt},
            {"in 2147483648 days", std::nullopt},
            {"in 4294967295 years", std::nullopt},
            {"in 4294967296 days", std::nullopt},
            {"2 days after someday", std::nullopt},
            {"week number", Answer{"Week 10", "Friday, March 6, 2026 · ISO week of 2026", "10"}},
            {"today's date", Answer{"Friday, March 6, 2026", "Week 10 · day 65 of 365", "2026-03-06"}},
            {"date of birth", std::nullopt},
            {"", std::nullopt},
        },
        friday());
}

TEST(Answer, YearEndsUseTheIsoWeekYearAndLeapYears) {
    // Thursday, December 31, 2026 at noon UTC: ISO week 53 of 2026, day 365.
    Clock end{sys_seconds{sys_days{2026y / December / 31} + hours{12}}.time_since_epoch().count(), "UTC", "en_US"};
    check({{"week number", Answer{"Week 53", "Thursday, December 31, 2026 · ISO week of 2026", "53"}},
           {"date", Answer{"Thursday, December 31, 2026", "Week 53 · day 365 of 365", "2026-12-31"}}},
          end);
    // Monday, December 30, 2024 belongs to week 1 of 2025; 2024 has 366 days.
    Clock leap{sys_seconds{sys_days{2024y / December / 30} + hours{12}}.time_since_epoch().count(), "UTC", "en_US"};
    check({{"week number", Answer{"Week 1", "Monday, December 30, 2024 · ISO week of 2025", "1"}},
           {"today", Answer{"Monday, December 30, 2024", "Week 1 · day 365 of 366", "2024-12-30"}}},
          leap);
    // Sunday, January 1, 2023 is still week 52 of 2022.
    EXPECT_EQ(iso_week(2023y / January / 1), (std::pair<int, unsigned>{2022, 52}));
}

TEST(Answer, TodayIsTheLocalDateOfTheInjectedZone) {
    // 20:00 UTC on March 6 is already March 7 in Auckland.
    Clock auckland = friday();
    auckland.zone = "Pacific/Auckland";
    EXPECT_EQ(today_of(auckland), 2026y / March / 7);
    auckland.zone = "offset:-79200";
    EXPECT_EQ(today_of(auckland), 2026y / March / 5);
    auckland.zone = "Nowhere/Special";
    EXPECT_EQ(today_of(auckland), 2026y / March / 6);
}

TEST(Helpers, DaysAndFromToday) {
    const std::vector<std::pair<std::int64_t, std::string>> counts = {
        {0, "0 days"},
        {1, "1 day"},
        {-1, "1 day"},
        {12, "12 days"},
        {1000, "1,000 days"},
        {-1234567, "1,234,567 days"},
        {std::numeric_limits<std::int64_t>::min(), "9,223,372,036,854,775,808 days"}};
    for (const auto& [n, text] : counts) {
        SCOPED_TRACE(n);
        EXPECT_EQ(days(n), text);
    }
    const Day today = 2026y / March / 6;
    EXPECT_EQ(from_today(2026y / March / 5, today), "yesterday");
    EXPECT_EQ(from_today(today, today), "today");
    EXPECT_EQ(from_today(2026y / March / 7, today), "tomorrow");
    EXPECT_EQ(from_today(2026y / March / 9, today), "in 3 days");
    EXPECT_EQ(from_today(2026y / March / 3, today), "3 days ago");
}

TEST(Helpers, WrittenFollowsTheLocale) {
    Clock c = friday();
    EXPECT_EQ(written(2026y / March / 6, c), "Friday, March 6, 2026");
    c.locale = "de_DE";
    EXPECT_EQ(written(2026y / March / 6, c), "Freitag, 6. März 2026");
}

}  // namespace
}  // namespace dates
