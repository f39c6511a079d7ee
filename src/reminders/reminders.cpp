#include "reminders/reminders.h"

#include <QString>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "dates/zone.h"
#include "text/unicode.h"

namespace reminders {
namespace {

namespace ch = std::chrono;

bool ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view strip_trailing(std::string_view s, char c) {
    while (!s.empty() && s.back() == c)
        s.remove_suffix(1);
    return s;
}

bool digits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A decimal number: sign, digits, fraction, exponent; nothing else.
std::optional<double> decimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t mantissa = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++mantissa;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++mantissa;
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exp = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++exp;
        if (exp == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    const double v = std::strtod(std::string(s).c_str(), nullptr);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> amount(std::string_view typed) {
    const std::string w = unicode::lower(typed);
    static constexpr std::pair<std::string_view, double> kWords[] = {
        {"a", 1}, {"an", 1}, {"one", 1}, {"two", 2}, {"three", 3}, {"five", 5}, {"ten", 10}, {"fifteen", 15},
        {"thirty", 30}};
    for (const auto& [word, value] : kWords)
        if (w == word)
            return value;
    return decimal(typed);
}

// now + amount × unit seconds, cut toward zero; none when out of range.
std::optional<std::int64_t> offset(std::int64_t now, double amount, std::int64_t unit) {
    const double product = std::trunc(amount * static_cast<double>(unit));
    // Keep well inside the range the date functions handle (about ±290,000 years).
    constexpr double kLimit = 9.0e15;
    if (!std::isfinite(product) || product > kLimit || product < -kLimit)
        return std::nullopt;
    return now + static_cast<std::int64_t>(product);
}

dates::Day plus_days(dates::Day d, int n) {
    return dates::Day{ch::sys_days{d} + ch::days{n}};
}

int weekday_of(dates::Day d) {
    // Monday 0.
    return static_cast<int>((ch::weekday{ch::sys_days{d}}.c_encoding() + 6) % 7);
}

std::optional<dates::Day> month_day(dates::Day today, int m, int d) {
    const ch::year y = today.year();
    const dates::Day date{y, ch::month{static_cast<unsigned>(m)}, ch::day{static_cast<unsigned>(d)}};
    if (!date.ok())
        return std::nullopt;
    if (ch::sys_days{date} >= ch::sys_days{today})
        return date;
    const dates::Day next{y + ch::years{1}, ch::month{static_cast<unsigned>(m)}, ch::day{static_cast<unsigned>(d)}};
    if (!next.ok())
        return std::nullopt;
    return next;
}

// The number part of a clock time: hours, and minutes when a separator and two characters follow.
// Minutes are -1 when the part has none.
struct NumberPart {
    int hours = 0;
    int minutes = -1;
};
std::optional<NumberPart> number_part(std::string_view s) {
    const std::size_t sep = s.find_first_of(":.");
    const std::string_view h = s.substr(0, sep);
    if (!digits(h) || h.size() > 4)
        return std::nullopt;
    NumberPart out;
    out.hours = std::stoi(std::string(h));
    if (sep == std::string_view::npos)
        return out;
    const std::string_view m = s.substr(sep + 1);
    if (m.size() != 2 || !digits(m))
        return std::nullopt;
    out.minutes = std::stoi(std::string(m));
    return out;
}

std::optional<int> minutes_of(int h, int m) {
    if (h < 0 || h > 23 || m < 0 || m > 59)
        return std::nullopt;
    return h * 60 + m;
}

std::optional<int> twelve_hour(std::string_view number, bool pm) {
    auto part = number_part(number);
    if (!part || part->hours < 1 || part->hours > 12)
        return std::nullopt;
    int h = part->hours % 12;
    if (pm)
        h += 12;
    return minutes_of(h, std::max(part->minutes, 0));
}

constexpr std::array<std::string_view, 4> kMeridiem = {"a.m.", "p.m.", "am", "pm"};

bool is_at_on_by(std::string_view w) {
    return w == "at" || w == "on" || w == "by";
}

std::string upper_first(std::string_view s) {
    QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    if (q.isEmpty())
        return {};
    const qsizetype n = q.at(0).isHighSurrogate() && q.size() > 1 ? 2 : 1;
    return (q.left(n).toUpper() + q.mid(n)).toStdString();
}

std::string tidy_title(const std::vector<std::string>& words, const std::vector<bool>& taken) {
    std::vector<std::string> left;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (!taken[i])
            left.push_back(words[i]);
    static constexpr std::string_view kLead[] = {",", "-", "to", "at", "on", "by", "and", "that"};
    static constexpr std::string_view kTail[] = {",", "-", "to", "at", "on", "by", "and"};
    auto in = [](const auto& list, const std::string& w) {
        const std::string l = unicode::lower(w);
        for (std::string_view x : list)
            if (l == x)
                return true;
        return false;
    };
    std::size_t first = 0, last = left.size();
    while (first < last && in(kLead, left[first]))
        ++first;
    while (last > first && in(kTail, left[last - 1]))
        --last;
    std::string joined;
    for (std::size_t i = first; i < last; ++i)
        joined += (joined.empty() ? "" : " ") + left[i];
    return upper_first(strip_trailing(joined, ','));
}

std::string format(std::string_view zone, std::string_view locale, std::string_view skeleton, std::int64_t t) {
    return dates::format_skeleton(zone, locale.empty() ? dates::local_locale() : std::string(locale), skeleton, t);
}

// Days from the local date of `now` to the local date of `t`; none out of range.
std::optional<long> days_ahead(std::int64_t t, const Now& now) {
    constexpr std::int64_t kRange = 8'000'000'000'000LL;  // about 250,000 years
    if (t > kRange || t < -kRange)
        return std::nullopt;
    const dates::Day today = dates::day_at(now.zone, now.unix_seconds);
    const dates::Day then = dates::day_at(now.zone, t);
    return static_cast<long>((ch::sys_days{then} - ch::sys_days{today}).count());
}

std::string day_label(std::int64_t t, const Now& now, std::string_view far_skeleton) {
    const auto ahead = days_ahead(t, now);
    if (!ahead)
        return {};
    if (*ahead == 0)
        return "Today";
    if (*ahead == 1)
        return "Tomorrow";
    if (*ahead >= 2 && *ahead <= 6)
        return format(now.zone, now.locale, "EEEE", t);
    return format(now.zone, now.locale, far_skeleton, t);
}

}  // namespace

Now now() {
    Now n;
    n.unix_seconds = ch::duration_cast<ch::seconds>(ch::system_clock::now().time_since_epoch()).count();
    n.zone = dates::local_zone();
    if (n.zone.empty())
        n.zone = "UTC";
    return n;
}

int weekday(std::string_view w) {
    static constexpr std::pair<std::string_view, int> kDays[] = {
        {"mon", 0},      {"tue", 1},       {"wed", 2},         {"thu", 3},        {"fri", 4},
        {"sat", 5},      {"sun", 6},       {"tues", 1},        {"thurs", 3},      {"monday", 0},
        {"tuesday", 1},  {"wednesday", 2}, {"thursday", 3},    {"friday", 4},     {"saturday", 5},
        {"sunday", 6}};
    for (const auto& [name, n] : kDays)
        if (w == name)
            return n;
    return 7;
}

std::optional<int> month(std::string_view w) {
    w = strip_trailing(w, '.');
    static constexpr std::string_view kNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                                  "july",    "august",   "september", "october", "november", "december"};
    for (int m = 0; m < 12; ++m)
        if (w == kNames[m] || w == kNames[m].substr(0, 3))
            return m + 1;
    if (w == "june")
        return 6;
    if (w == "july")
        return 7;
    if (w == "sept")
        return 9;
    return std::nullopt;
}

std::optional<int> day_of_month(std::string_view w) {
    w = strip_trailing(w, ',');
    if (!w.empty() && w.front() == '+')
        w.remove_prefix(1);
    std::size_t n = 0;
    while (n < w.size() && w[n] >= '0' && w[n] <= '9')
        ++n;
    if (n == 0 || n > 9)
        return std::nullopt;
    const std::string_view suffix = w.substr(n);
    if (!suffix.empty() && suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th")
        return std::nullopt;
    const int d = std::stoi(std::string(w.substr(0, n)));
    if (d < 1 || d > 31)
        return std::nullopt;
    return d;
}

std::optional<std::int64_t> span_unit(std::string_view w) {
    w = strip_trailing(w, ',');
    static constexpr std::pair<std::string_view, std::int64_t> kUnits[] = {
        {"s", 1},       {"sec", 1},     {"secs", 1},     {"second", 1},     {"seconds", 1},
        {"m", 60},      {"min", 60},    {"mins", 60},    {"minute", 60},    {"minutes", 60},
        {"h", 3600},    {"hr", 3600},   {"hrs", 3600},   {"hour", 3600},    {"hours", 3600},
        {"d", 86400},   {"day", 86400}, {"days", 86400}, {"w", 604800},     {"week", 604800},
        {"weeks", 604800}};
    for (const auto& [name, secs] : kUnits)
        if (w == name)
            return secs;
    return std::nullopt;
}

std::optional<std::pair<int, int>> time_of(std::span<const std::string> words, bool after_at_or_by) {
    if (words.empty())
        return std::nullopt;
    const std::string_view w = words[0];
    if (w == "noon" || w == "midday")
        return std::pair{12 * 60, 1};
    if (w == "midnight")
        return std::pair{23 * 60 + 59, 1};
    for (std::string_view end : kMeridiem)
        if (w.size() > end.size() && w.ends_with(end)) {
            auto t = twelve_hour(w.substr(0, w.size() - end.size()), end.front() == 'p');
            if (!t)
                return std::nullopt;
            return std::pair{*t, 1};
        }
    if (words.size() > 1) {
        const std::string_view next = strip_trailing(words[1], ',');
        for (std::string_view end : kMeridiem)
            if (next == end) {
                auto t = twelve_hour(w, end.front() == 'p');
                if (!t)
                    return std::nullopt;
                return std::pair{*t, 2};
            }
    }
    if (const std::size_t sep = w.find_first_of(":."); sep != std::string_view::npos) {
        if (w.size() - sep - 1 != 2)
            return std::nullopt;
        auto part = number_part(w);
        if (!part)
            return std::nullopt;
        auto t = minutes_of(part->hours, part->minutes);
        if (!t)
            return std::nullopt;
        return std::pair{*t, 1};
    }
    if (!after_at_or_by)
        return std::nullopt;
    auto part = number_part(w);
    if (!part)
        return std::nullopt;
    int h = part->hours;
    if (h >= 1 && h <= 7)
        h += 12;
    auto t = minutes_of(h, 0);
    if (!t)
        return std::nullopt;
    return std::pair{*t, 1};
}

std::optional<Split> split_when(std::string_view text, const Now& now) {
    const std::vector<std::string> typed = unicode::words(text);
    const std::size_t n = typed.size();
    std::vector<std::string> lw(n), cw(n);  // lower case; and without trailing commas
    for (std::size_t i = 0; i < n; ++i) {
        lw[i] = unicode::lower(typed[i]);
        cw[i] = std::string(strip_trailing(lw[i], ','));
    }
    std::vector<bool> taken(n, false);

    const dates::Day today = dates::day_at(now.zone, now.unix_seconds);
    std::optional<dates::Day> date;
    std::optional<std::int64_t> offset_at;
    std::optional<int> clock;
    std::optional<int> hour;

    auto word = [&](std::size_t k) -> std::string_view { return k < n ? std::string_view(cw[k]) : std::string_view{}; };
    auto ahead_to = [&](int target, bool same_is_today) {
        int diff = (target - weekday_of(today) + 7) % 7;
        if (diff == 0 && !same_is_today)
            diff = 7;
        return plus_days(today, diff);
    };

    std::size_t i = 0;
    while (i < n) {
        const std::string_view w = cw[i];
        const std::string_view before = i > 0 ? std::string_view(cw[i - 1]) : std::string_view{};
        std::size_t used = 0;
        bool tried_in = false;

        if (w == "today") {
            date = today, used = 1;
        } else if (w == "tomorrow" || w == "tmrw" || w == "tmr") {
            date = plus_days(today, 1), used = 1;
        } else if (w == "day" && word(i + 1) == "after" && word(i + 2) == "tomorrow") {
            date = plus_days(today, 2), used = 3;
        } else if (w == "next" && word(i + 1) == "week") {
            date = plus_days(today, 7), used = 2;
        } else if (w == "next" && i + 1 < n && weekday(word(i + 1)) != 7) {
            date = ahead_to(weekday(word(i + 1)), false), used = 2;
        } else if (w == "this" && i + 1 < n && weekday(word(i + 1)) != 7) {
            date = ahead_to(weekday(word(i + 1)), true), used = 2;
        } else if (w == "this" &&
                   (word(i + 1) == "afternoon" || word(i + 1) == "morning" || word(i + 1) == "evening")) {
            date = today, used = 1;
        } else if (w == "this" && word(i + 1) == "night") {
            used = 1;
        } else if (w == "tonight") {
            date = today, hour = 20, used = 1;
        } else if (w == "morning") {
            hour = 9, used = 1;
        } else if (w == "afternoon") {
            hour = 15, used = 1;
        } else if (w == "evening") {
            hour = 18, used = 1;
        } else if (w == "night" && (before == "this" || before == "tomorrow")) {
            hour = 20, used = 1;
        } else if (w == "in") {
            tried_in = true;
            if (i + 2 < n) {
                const std::string& typed_amount = typed[i + 1];
                auto a = typed_amount.ends_with(',') ? std::nullopt : amount(typed_amount);
                auto u = span_unit(cw[i + 2]);
                if (a && u)
                    if (auto t = offset(now.unix_seconds, *a, *u))
                        offset_at = t, used = 3;
            }
            if (used == 0 && i + 1 < n) {
                const std::string_view one = cw[i + 1];
                std::size_t k = 0;
                while (k < one.size() && ((one[k] >= '0' && one[k] <= '9') || one[k] == '.'))
                    ++k;
                if (k > 0 && k < one.size()) {
                    auto a = decimal(one.substr(0, k));
                    auto u = span_unit(one.substr(k));
                    if (a && u)
                        if (auto t = offset(now.unix_seconds, *a, *u))
                            offset_at = t, used = 2;
                }
            }
            if (used == 0 && word(i + 1) == "half" && word(i + 2) == "an" && i + 3 < n &&
                span_unit(word(i + 3)) == 3600) {
                offset_at = now.unix_seconds + 1800, used = 4;
            }
        }

        if (used == 0 && !tried_in) {
            const int wd = weekday(w);
            if (wd != 7 && (w.size() >= 4 || (w.size() == 3 && (before == "on" || before == "by" ||
                                                                 before == "next" || before == "this")))) {
                date = ahead_to(wd, false), used = 1;
            } else if (auto m = month(w); m && i + 1 < n && day_of_month(word(i + 1))) {
                date = month_day(today, *m, *day_of_month(word(i + 1))), used = 2;
            } else if (auto d = day_of_month(w); d && i + 1 < n && month(word(i + 1))) {
                date = month_day(today, *month(word(i + 1)), *d), used = 2;
            } else {
                const bool at_by = i > 0 && (lw[i - 1] == "at" || lw[i - 1] == "by");
                if (auto t = time_of(std::span<const std::string>(lw).subspan(i), at_by))
                    clock = t->first, used = static_cast<std::size_t>(t->second);
            }
        }

        if (used == 0) {
            ++i;
            continue;
        }
        for (std::size_t k = i; k < i + used && k < n; ++k)
            taken[k] = true;
        if (i > 0 && is_at_on_by(lw[i - 1]))
            taken[i - 1] = true;
        i += used;
    }

    Split out;
    out.title = tidy_title(typed, taken);
    if (out.title.empty())
        return std::nullopt;
    out.dated = offset_at.has_value() || date.has_value();
    if (offset_at) {
        out.due = *offset_at;
        out.kind = Due::At;
    } else if (clock || hour) {
        const int minutes = clock ? *clock : *hour * 60;
        const dates::Day day = date.value_or(today);
        auto t = dates::instant_of(now.zone, day, minutes * 60);
        if (!t)
            return std::nullopt;
        if (!date && *t <= now.unix_seconds) {
            t = dates::instant_of(now.zone, plus_days(day, 1), minutes * 60);
            if (!t)
                return std::nullopt;
        }
        out.due = *t;
        out.kind = Due::At;
    } else if (date) {
        auto t = dates::instant_of(now.zone, *date, 9 * 3600);
        if (!t)
            return std::nullopt;
        out.due = *t;
        out.kind = Due::Day;
    }
    return out;
}

std::optional<Reminder> parse(std::string_view text, const Now& now) {
    while (!text.empty() && ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && ascii_space(text.back()))
        text.remove_suffix(1);
    static constexpr std::string_view kLeads[] = {"remind me to ", "remind me ",       "reminder to ",
                                                  "reminder: ",    "reminder ",        "add a reminder to ",
                                                  "add a reminder ", "add reminder ", "new reminder "};
    for (std::string_view lead : kLeads) {
        if (text.size() < lead.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < lead.size() && same; ++k) {
            char c = text[k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == lead[k];
        }
        if (!same)
            continue;
        auto split = split_when(text.substr(lead.size()), now);
        if (!split)
            return std::nullopt;
        return Reminder{std::move(split->title), split->due, split->kind};
    }
    return std::nullopt;
}

std::optional<Reminder> parse(std::string_view text) {
    return parse(text, now());
}

std::string clock_time(std::int64_t unix_seconds, std::string_view zone, std::string_view locale) {
    return format(zone.empty() ? std::string_view("UTC") : zone, locale, "jmm", unix_seconds);
}

std::string when(std::int64_t due, bool timed, const Now& now) {
    const std::string day = day_label(due, now, "MMMMd");
    if (day.empty())
        return {};
    if (!timed)
        return day;
    return day + " at " + clock_time(due, now.zone, now.locale);
}

std::string due_label(const Reminder& r, const Now& now) {
    if (r.kind == Due::NoDate)
        return "No date";
    return when(r.due, r.kind == Due::At, now);
}

}  // namespace reminders

namespace calendar {

std::string when(std::int64_t start, std::int64_t end, bool all_day, const reminders::Now& now) {
    const std::string day = reminders::day_label(start, now, "EEEMMMd");
    if (day.empty())
        return {};
    if (all_day)
        return day + ", all day";
    return day + " at " + reminders::clock_time(start, now.zone, now.locale) + "–" +
           reminders::clock_time(end, now.zone, now.locale);
}

std::optional<int> lasting_unit(std::string_view w) {
    while (!w.empty() && (w.back() == '.' || w.back() == ','))
        w.remove_suffix(1);
    static constexpr std::pair<std::string_view, int> kUnits[] = {
        {"h", 60}, {"hr", 60}, {"hrs", 60}, {"hour", 60}, {"hours", 60},
        {"m", 1},  {"min", 1}, {"mins", 1}, {"minute", 1}, {"minutes", 1}};
    for (const auto& [name, minutes] : kUnits)
        if (w == name)
            return minutes;
    return std::nullopt;
}

}  // namespace calendar
