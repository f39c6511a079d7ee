#pragma once
// Reading the date part of a question ("christmas", "next friday", "march 3rd",
// "2026-12-25", "tomorrow") into a calendar day, relative to today and with a
// preference for the past or the future. Days are proleptic Gregorian dates
// without time or zone (std::chrono::year_month_day); a day outside the
// library's range (years -32767..32767) counts as no date.
//
// Pure functions of their arguments: any thread, no allocation beyond the
// word split. Texts given to them are already lower case.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dates/zone.h"

namespace dates {

// Which occurrence of a date without a year is meant.
enum class Lean : std::uint8_t {
    Ahead = 0,      // the next one: today or later
    Back = 1,       // the last one: today or earlier
    AsWritten = 2,  // the one in the current year
};

std::optional<Day> date_of(std::string_view text, Day today, Lean lean);
// The named day (christmas, easter, thanksgiving, ...) of `year`.
std::optional<Day> named(std::string_view text, int year);
// A month name or its start of 3 to 9 letters ("sept", "march") as 1-12.
std::optional<unsigned> month(std::string_view word);
// A day-of-month number ("3", "3rd", "+21") as 1-31.
std::optional<unsigned> day_number(std::string_view word);

// Easter Sunday of the Gregorian year (anonymous algorithm).
Day easter(int year);
// The fourth Thursday of November.
Day thanksgiving(int year);

// Calendar arithmetic that answers none outside the date range.
std::optional<Day> add_days(Day day, std::int64_t count);
// Keeps the day of the month, clamped to the target month's last day.
std::optional<Day> add_months(Day day, std::int64_t count);
// b - a in days.
std::int64_t days_between(Day a, Day b);

// ASCII white space trimmed from both ends; the white-space-separated words.
std::string_view trim(std::string_view s);
std::vector<std::string_view> split_words(std::string_view s);

// A whole number with an optional "+" that fits 32 unsigned bits.
std::optional<std::uint32_t> whole_number(std::string_view word);

}  // namespace dates
