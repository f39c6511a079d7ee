#pragma once
// Date answers for the launcher: days until, since and between days, the
// weekday of a day, day arithmetic ("in 3 weeks", "2 days ago", "a month after
// january 31"), today's date and the week number. The dates inside questions
// are read by date_of (expressions.h).
//
// "Now", the local zone and the locale come in a Clock so that callers and
// tests choose them; answer(text) without one reads the host's. Pure apart from
// that: any thread; formatting builds ICU formatters per call (microseconds).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dates/expressions.h"

namespace dates {

struct Clock {
    std::int64_t now = 0;  // Unix seconds
    std::string zone;      // the local zone text (IANA name or "offset:N"); empty or unknown: UTC
    std::string locale;    // ICU locale id for written dates ("en_US")
};

// The host's clock, zone and locale.
Clock host_clock();
// The local calendar date at clock.now.
Day today_of(const Clock& clock);

struct Answer {
    std::string title;   // the big result
    std::string detail;  // the line under it
    std::string copy;    // what choosing the row copies
    bool operator==(const Answer&) const = default;
};

std::optional<Answer> answer(std::string_view text, const Clock& clock);
std::optional<Answer> answer(std::string_view text);

// "1 day", "0 days", "1,000 days": the magnitude with separators; the sign is dropped.
std::string days(std::int64_t count);
// "yesterday", "today", "tomorrow", "in 3 days", "3 days ago".
std::string from_today(Day day, Day today);
// The full localized date with weekday (en_US: "Friday, March 6, 2026"), as the
// day's local noon in the clock's zone and locale.
std::string written(Day day, const Clock& clock);

// ISO 8601 week: (week-numbering year, week 1-53).
std::pair<int, unsigned> iso_week(Day day);

}  // namespace dates
