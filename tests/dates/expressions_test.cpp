#include "dates/expressions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dates {
namespace {

using namespace std::literals;
using std::chrono::April;
using std::chrono::December;
using std::chrono::February;
using std::chrono::January;
using std::chrono::July;
using std::chrono::June;
using std::chrono::March;
using std::chrono::May;
using std::chrono::November;
using std::chrono::October;
using std::chrono::sys_days;
using std::chrono::Thursday;
using std::chrono::weekday;
using std::chrono::year;

constexpr Day kFriday = 2026y / March / 6;

struct Case {
    std::string text;
    Day today;
    Lean lean;
    std::optional<Day> want;
};

TEST(DateOf, ReadsWordsWeekdaysNamedDaysAndMonthDates) {
    const std::vector<Case> cases = {
        {"today", kFriday, Lean::Back, kFriday},
        {"  now!? ", kFriday, Lean::Ahead, kFriday},
        {"tomorrow", kFriday, Lean::Back, 2026y / March / 7},
        {"yesterday", 2026y / January / 1, Lean::Ahead, 2025y / December / 31},
        // Weekdays are always strictly ahead, whatever the lean.
        {"friday", kFriday, Lean::Back, 2026y / March / 13},
        {"this friday", kFriday, Lean::Ahead, 2026y / March / 13},
        {"on fri", kFriday, Lean::AsWritten, 2026y / March / 13},
        {"monday", kFriday, Lean::Back, 2026y / March / 9},
        {"next thurs", kFriday, Lean::Ahead, 2026y / March / 12},
        {"last friday", kFriday, Lean::Ahead, std::nullopt},
        // Named days with each lean.
        {"the christmas!", kFriday, Lean::AsWritten, 2026y / December / 25},
        {"christmas day", 2026y / December / 26, Lean::Ahead, 2027y / December / 25},
        {"xmas", 2026y / December / 25, Lean::Ahead, 2026y / December / 25},
        {"xmas", kFriday, Lean::Back, 2025y / December / 25},
        {"new year", 2026y / January / 1, Lean::Ahead, 2027y / January / 1},
        {"new year", 2026y / March / 5, Lean::Back, 2026y / January / 1},
        {"new year's day", kFriday, Lean::AsWritten, 2027y / January / 1},
        {"thanksgiving", kFriday, Lean::Back, 2025y / November / 27},
        {"easter", kFriday, Lean::Ahead, 2026y / April / 5},
        {"valentine's day", kFriday, Lean::Ahead, 2027y / February / 14},
        // ISO dates.
        {"2026-12-25", kFriday, Lean::Back, 2026y / December / 25},
        {"2026-02-30", kFriday, Lean::Back, std::nullopt},
        {"2026-13-01", kFriday, Lean::Back, std::nullopt},
        // Month and day, either order, with the lean; the year form ignores it.
        {"march 1", kFriday, Lean::Ahead, 2027y / March / 1},
        {"1st march", kFriday, Lean::Back, 2026y / March / 1},
        {"dec 25", kFriday, Lean::Back, 2025y / December / 25},
        {"april 1", kFriday, Lean::AsWritten, 2026y / April / 1},
        {"feb 30", kFriday, Lean::AsWritten, std::nullopt},
        {"feb 29", 2024y / March / 1, Lean::Ahead, std::nullopt},
        {"feb 29", 2024y / March / 1, Lean::Back, 2024y / February / 29},
        {"feb 29", 2025y / January / 10, Lean::Back, std::nullopt},
        {"march 3rd, 2026", 2020y / May / 5, Lean::Ahead, 2026y / March / 3},
        {"3 march 2026", 2020y / May / 5, Lean::Back, 2026y / March / 3},
        {"march 3 1850", kFriday, Lean::Back, std::nullopt},
        {"march 3 2201", kFriday, Lean::Back, std::nullopt},
        {"february 29 2100", kFriday, Lean::Back, std::nullopt},
        {"someday soon", kFriday, Lean::Back, std::nullopt},
        {"", kFriday, Lean::Back, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(date_of(c.text, c.today, c.lean), c.want);
    }
}

TEST(DateOf, NamedDaysAtTheEndOfTheDateRangeGiveNoDate) {
    EXPECT_EQ(date_of("new year", year::max() / December / 31, Lean::AsWritten), std::nullopt);
    EXPECT_EQ(date_of("tomorrow", year::max() / December / 31, Lean::AsWritten), std::nullopt);
    EXPECT_EQ(date_of("christmas", year::max() / December / 26, Lean::Ahead), std::nullopt);
}

TEST(Named, EasterAndThanksgivingOverTheYears) {
    const std::vector<std::pair<int, Day>> easters = {
        {1961, 1961y / April / 2},  {2000, 2000y / April / 23}, {2008, 2008y / March / 23},
        {2011, 2011y / April / 24}, {2019, 2019y / April / 21}, {2024, 2024y / March / 31},
        {2025, 2025y / April / 20}, {2026, 2026y / April / 5},  {2038, 2038y / April / 25},
    };
    for (const auto& [y, d] : easters) {
        SCOPED_TRACE(y);
        EXPECT_EQ(easter(y), d);
        EXPECT_EQ(named("easter", y), d);
    }
    // November 1 on each weekday, Monday (2021) to Sunday (2020).
    const std::vector<std::pair<int, unsigned>> thanks = {{2021, 25}, {2022, 24}, {2023, 23}, {2024, 28},
                                                          {2019, 28}, {2025, 27}, {2020, 26}};
    for (const auto& [y, d] : thanks) {
        SCOPED_TRACE(y);
        const Day t = thanksgiving(y);
        EXPECT_EQ(t, year{y} / November / std::chrono::day{d});
        EXPECT_EQ(weekday{sys_days{t}}, Thursday);
    }
    EXPECT_EQ(named("new years eve", 2026), 2026y / December / 31);
    EXPECT_EQ(named("4th of july", 2026), 2026y / July / 4);
    EXPECT_EQ(named("christmas eve", 2026), 2026y / December / 24);
    EXPECT_EQ(named("halloween", 2026), 2026y / October / 31);
    EXPECT_EQ(named("summer", 2026), 2026y / June / 21);
    EXPECT_EQ(named("winter", 2026), 2026y / December / 21);
    EXPECT_EQ(named("easter day", 2026), std::nullopt);
    EXPECT_EQ(named("christmas", 40000), std::nullopt);
}

TEST(Words, MonthsAndDayNumbers) {
    const std::vector<std::pair<std::string, std::optional<unsigned>>> months = {{"ma", std::nullopt},
                                                                                 {"mar", 3},
                                                                                 {"may", 5},
                                                                                 {"jun", 6},
                                                                                 {"jul", 7},
                                                                                 {"sept", 9},
                                                                                 {"sept.", 9},
                                                                                 {"september", 9},
                                                                                 {"septembers", std::nullopt},
                                                                                 {"janu,", 1},
                                                                                 {"marz", std::nullopt},
                                                                                 {"", std::nullopt}};
    for (const auto& [word, want] : months) {
        SCOPED_TRACE(word);
        EXPECT_EQ(month(word), want);
    }
    const std::vector<std::pair<std::string, std::optional<unsigned>>> numbers = {{"1", 1},
                                                                                  {"31", 31},
                                                                                  {"+3", 3},
                                                                                  {"3rd,", 3},
                                                                                  {"2st", 2},
                                                                                  {"21st", 21},
                                                                                  {"0", std::nullopt},
                                                                                  {"32nd", std::nullopt},
                                                                                  {"3xx", std::nullopt},
                                                                                  {"st", std::nullopt},
                                                                                  {"4294967297", std::nullopt},
                                                                                  {"-3", std::nullopt},
                                                                                  {"3th", 3}};
    for (const auto& [word, want] : numbers) {
        SCOPED_TRACE(word);
        EXPECT_EQ(day_number(word), want);
    }
}

TEST(Arithmetic, MonthsClampAndRangesHold) {
    EXPECT_EQ(add_months(2026y / January / 31, 1), 2026y / February / 28);
    EXPECT_EQ(add_months(2024y / January / 31, 1), 2024y / February / 29);
    EXPECT_EQ(add_months(2026y / March / 31, -1), 2026y / February / 28);
    EXPECT_EQ(add_months(2026y / December / 15, 1), 2027y / January / 15);
    EXPECT_EQ(add_months(2026y / January / 15, -13), 2024y / December / 15);
    EXPECT_EQ(add_months(2026y / January / 15, 0), 2026y / January / 15);
    EXPECT_EQ(add_months(2026y / January / 15, std::int64_t{1} << 31), std::nullopt);
    EXPECT_EQ(add_days(2026y / December / 31, 1), 2027y / January / 1);
    EXPECT_EQ(add_days(2024y / February / 28, 1), 2024y / February / 29);
    EXPECT_EQ(add_days(2026y / January / 1, std::int64_t{1} << 40), std::nullopt);
    EXPECT_EQ(days_between(2026y / March / 1, 2026y / April / 1), 31);
}

}  // namespace
}  // namespace dates
