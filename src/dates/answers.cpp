#include "dates/answers.h"

#include <array>
#include <cctype>
#include <ctime>
#include <limits>
#include <vector>

namespace dates {
namespace {

using std::chrono::January;
using std::chrono::sys_days;
using std::chrono::weekday;
using std::chrono::year_month_day;
namespace chr = std::chrono;

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int32_t kNoon = 12 * 3600;
// Below this many days an "until" answer shows no weeks.
constexpr std::int64_t kWeeksFrom = 14;
// Counts in day arithmetic stay below 2^31 days or months.
constexpr std::int64_t kCountLimit = std::int64_t{1} << 31;

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string iso_text(Day d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

// The rest after the first matching opening, trimmed.
std::optional<std::string_view> after_opening(std::string_view text, std::initializer_list<std::string_view> openings) {
    for (auto o : openings)
        if (text.starts_with(o))
            return trim(text.substr(o.size()));
    return std::nullopt;
}

std::optional<Answer> until(std::string_view rest, Day today, const Clock& clock) {
    auto d = date_of(rest, today, Lean::Ahead);
    if (!d)
        return std::nullopt;
    const std::int64_t n = days_between(today, *d);
    Answer a;
    std::string suffix;
    if (n == 0) {
        a.title = "Today";
    } else if (n < 0) {
        a.title = days(n) + " ago";
    } else {
        a.title = days(n);
        if (n >= kWeeksFrom) {
            suffix = " · " + std::to_string(n / 7) + " weeks";
            if (n % 7 != 0)
                suffix += " and " + days(n % 7);
        }
    }
    a.detail = "until " + written(*d, clock) + suffix;
    a.copy = std::to_string(n);
    return a;
}

std::optional<Answer> since(std::string_view rest, Day today, const Clock& clock) {
    auto d = date_of(rest, today, Lean::Back);
    if (!d)
        return std::nullopt;
    const std::int64_t n = days_between(*d, today);
    return Answer{days(n), "since " + written(*d, clock), std::to_string(n)};
}

std::optional<Answer> between(std::string_view rest, Day today, const Clock& clock) {
    std::size_t cut = rest.find(" and ");
    std::size_t width = 5;
    if (cut == std::string_view::npos) {
        cut = rest.find(" to ");
        width = 4;
    }
    if (cut == std::string_view::npos)
        return std::nullopt;
    auto a = date_of(rest.substr(0, cut), today, Lean::AsWritten);
    auto b = date_of(rest.substr(cut + width), today, Lean::AsWritten);
    if (!a || !b)
        return std::nullopt;
    const std::int64_t n = days_between(*a, *b);
    const Day early = std::min(*a, *b), late = std::max(*a, *b);
    return Answer{days(n), "from " + written(early, clock) + " to " + written(late, clock), std::to_string(n)};
}

Answer today_card(Day today, const Clock& clock) {
    const auto [iso_year, week] = iso_week(today);
    const std::int64_t day_of_year = days_between(today.year() / January / 1, today) + 1;
    const int length = today.year().is_leap() ? 366 : 365;
    return Answer{
        written(today, clock),
        "Week " + std::to_string(week) + " · day " + std::to_string(day_of_year) + " of " + std::to_string(length),
        iso_text(today)};
}

Answer week_card(Day today, const Clock& clock) {
    const auto [iso_year, week] = iso_week(today);
    return Answer{"Week " + std::to_string(week), written(today, clock) + " · ISO week of " + std::to_string(iso_year),
                  std::to_string(week)};
}

std::optional<Answer> weekday_of(std::string_view text, std::string_view rest, Day today, const Clock& clock) {
    const Lean lean = text.find(" was ") != std::string_view::npos ? Lean::Back : Lean::Ahead;
    auto d = date_of(rest, today, lean);
    if (!d) {
        if (text == "what day is it")
            return today_card(today, clock);
        return std::nullopt;
    }
    const std::string w = written(*d, clock);
    const std::string title = w.substr(0, w.find_first_of(", "));
    return Answer{title, w + " · " + from_today(*d, today), title};
}

std::optional<std::uint32_t> count_word(std::string_view w) {
    if (w == "a" || w == "an" || w == "one")
        return 1;
    if (w == "two")
        return 2;
    if (w == "three")
        return 3;
    if (w == "ten")
        return 10;
    return whole_number(w);
}

enum class Unit { Days, Months };

// (count in days or months, unit) of an offset of exactly two words; none otherwise.
std::optional<std::pair<std::int64_t, Unit>> offset_of(std::string_view offset) {
    const auto words = split_words(offset);
    if (words.size() != 2)
        return std::nullopt;
    auto count = count_word(words[0]);
    std::string_view unit = words[1];
    while (!unit.empty() && (unit.back() == '?' || unit.back() == '.'))
        unit.remove_suffix(1);
    if (!count)
        return std::nullopt;
    const std::int64_t c = *count;
    if (unit == "day" || unit == "days")
        return std::pair{c, Unit::Days};
    if (unit == "week" || unit == "weeks")
        return std::pair{c * 7, Unit::Days};
    if (unit == "month" || unit == "months")
        return std::pair{c, Unit::Months};
    if (unit == "year" || unit == "years")
        return std::pair{c * 12, Unit::Months};
    return std::nullopt;
}

struct Arithmetic {
    bool matched = false;  // the text had a base and a two-word offset
    std::optional<Answer> answer;
};

Arithmetic arithmetic(std::string_view text, Day today, const Clock& clock) {
    std::string_view offset;
    std::optional<Day> base;
    bool forward = true;
    if (text.ends_with(" ago")) {
        offset = text.substr(0, text.size() - 4);
        base = today;
        forward = false;
    } else if (text.starts_with("in ")) {
        offset = text.substr(3);
        base = today;
    } else {
        std::size_t cut = std::string_view::npos, width = 0;
        for (auto [word, ahead] :
             {std::pair{std::string_view(" from "), true}, std::pair{std::string_view(" after "), true},
              std::pair{std::string_view(" before "), false}}) {
            cut = text.find(word);
            if (cut != std::string_view::npos) {
                width = word.size();
                forward = ahead;
                break;
            }
        }
        if (cut == std::string_view::npos)
            return {};
        offset = text.substr(0, cut);
        base = date_of(text.substr(cut + width), today, Lean::AsWritten);
        if (!base)
            return {true, std::nullopt};
    }
    offset = trim(offset);
    auto parsed = offset_of(offset);
    if (!parsed)
        return {};
    const auto [count, unit] = *parsed;
    if (count >= kCountLimit)
        return {true, std::nullopt};
    const std::int64_t signed_count = forward ? count : -count;
    auto result = unit == Unit::Days ? add_days(*base, signed_count) : add_months(*base, signed_count);
    if (!result)
        return {true, std::nullopt};
    Answer a;
    a.title = written(*result, clock);
    a.detail = std::string(offset) + (forward ? " after " : " before ") +
               (*base == today ? std::string("today") : written(*base, clock)) + " · " + from_today(*result, today);
    a.copy = iso_text(*result);
    return {true, a};
}

std::optional<Answer> exact(std::string_view text, Day today, const Clock& clock) {
    static constexpr std::array<std::string_view, 10> kToday = {
        "date",          "today",          "todays date",     "today's date",     "what's today",
        "what is today", "whats the date", "what's the date", "what is the date", "what day is it"};
    static constexpr std::array<std::string_view, 5> kWeek = {"week number", "current week", "what week is it",
                                                              "week of the year", "which week is it"};
    for (auto t : kToday)
        if (t == text)
            return today_card(today, clock);
    for (auto t : kWeek)
        if (t == text)
            return week_card(today, clock);
    return std::nullopt;
}

}  // namespace

Clock host_clock() {
    return Clock{static_cast<std::int64_t>(std::time(nullptr)), local_zone(), local_locale()};
}

Day today_of(const Clock& clock) {
    return day_at(clock.zone, clock.now);
}

std::string days(std::int64_t count) {
    const std::uint64_t magnitude =
        count < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    if (magnitude == 1)
        return "1 day";
    std::string digits = std::to_string(magnitude), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out + " days";
}

std::string from_today(Day day, Day today) {
    const std::int64_t n = days_between(today, day);
    if (n == -1)
        return "yesterday";
    if (n == 0)
        return "today";
    if (n == 1)
        return "tomorrow";
    return n > 1 ? "in " + days(n) : days(n) + " ago";
}

std::string written(Day day, const Clock& clock) {
    auto noon = instant_of(clock.zone, day, kNoon);
    const std::int64_t at =
        noon ? *noon : std::int64_t{sys_days{day}.time_since_epoch().count()} * kSecondsPerDay + kNoon;
    return format_skeleton(clock.zone, clock.locale, "EEEEMMMMdy", at);
}

std::pair<int, unsigned> iso_week(Day day) {
    const sys_days d{day};
    const unsigned from_monday = weekday{d}.iso_encoding() - 1;
    const year_month_day thursday{d - chr::days{from_monday} + chr::days{3}};
    const auto day_of_year = (sys_days{thursday} - sys_days{thursday.year() / January / 1}).count();
    return {static_cast<int>(thursday.year()), static_cast<unsigned>(day_of_year / 7 + 1)};
}

std::optional<Answer> answer(std::string_view raw, const Clock& clock) {
    std::string lowered = lower_ascii(trim(raw));
    std::string_view text = lowered;
    while (!text.empty() && text.back() == '?')
        text.remove_suffix(1);
    text = trim(text);
    const Day today = today_of(clock);

    if (auto rest = after_opening(
            text, {"how many days until ", "how many days till ", "how many days to ", "how long until ",
                   "how long till ", "days until ", "days till ", "days to ", "countdown to ", "time until "}))
        return until(*rest, today, clock);
    if (auto rest = after_opening(text, {"how many days since ", "how long since ", "days since "}))
        return since(*rest, today, clock);
    if (auto rest = after_opening(text, {"days between ", "how many days between ", "days from "}))
        return between(*rest, today, clock);
    if (auto rest = after_opening(
            text, {"what day is ", "what day was ", "what day of the week is ", "which day is ", "day of "}))
        return weekday_of(text, *rest, today, clock);
    if (auto sum = arithmetic(text, today, clock); sum.matched)
        return sum.answer;
    return exact(text, today, clock);
}

std::optional<Answer> answer(std::string_view text) {
    return answer(text, host_clock());
}

}  // namespace dates
