#pragma once
// The words of a reminder request: the lead phrase ("remind me to ..."), the
// date, time-of-day and offset words in the text (removed from the title),
// and the due instant they name in a local zone. Also the labels of due
// instants and event times ("Tomorrow at 5:00 PM").
//
// Pure functions of the text, the given now and zone; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace reminders {

enum class Due : std::uint8_t { Day = 0, At = 1, NoDate = 2 };

// The local now: an instant and the zone ("Europe/Berlin"; unknown zones act as UTC).
struct Now {
    std::int64_t unix_seconds = 0;
    std::string zone;
    std::string locale;  // ICU locale id for written times; empty: the host's
};
// The clock and the host's zone ("UTC" when the host names none).
Now now();

struct Split {
    std::string title;
    std::int64_t due = 0;  // Unix seconds; 0 when nothing was given
    Due kind = Due::NoDate;
    bool dated = false;  // an offset or a date was found
    bool operator==(const Split&) const = default;
};

struct Reminder {
    std::string title;
    std::int64_t due = 0;
    Due kind = Due::NoDate;
    bool operator==(const Reminder&) const = default;
};

// A reminder request ("remind me to ..., "new reminder ...") read at `now`.
std::optional<Reminder> parse(std::string_view text, const Now& now);
// The same, at the clock's now.
std::optional<Reminder> parse(std::string_view text);

// Takes the date and time words out of `text`; none when nothing is left of
// the title or the local time named does not exist.
std::optional<Split> split_when(std::string_view text, const Now& now);

// A clock time at the start of `words` (lower case, trailing commas kept):
// minutes since midnight and the number of words it takes (1 or 2).
std::optional<std::pair<int, int>> time_of(std::span<const std::string> words, bool after_at_or_by);

// 0..6 for Monday..Sunday, 7 for no weekday.
int weekday(std::string_view lower_word);
std::optional<int> month(std::string_view lower_word);
std::optional<int> day_of_month(std::string_view lower_word);
// Seconds per unit of an offset ("min" 60, "w" 604800).
std::optional<std::int64_t> span_unit(std::string_view lower_word);

// "Today", "Tomorrow", a weekday or "March 5", with " at 5:00 PM" when timed.
std::string when(std::int64_t due, bool timed, const Now& now);
// The due label of a new-reminder row: "No date" without a date.
std::string due_label(const Reminder& r, const Now& now);
// The clock time ("jmm") of an instant in the zone, in `locale` (empty: the host's).
std::string clock_time(std::int64_t unix_seconds, std::string_view zone, std::string_view locale = {});

}  // namespace reminders

namespace calendar {
// Event labels: "Today, all day", "Tomorrow at 9:00 AM–10:00 AM".
std::string when(std::int64_t start, std::int64_t end, bool all_day, const reminders::Now& now);
// Minutes per unit of an event length ("h" 60, "min" 1).
std::optional<int> lasting_unit(std::string_view lower_word);
}  // namespace calendar
