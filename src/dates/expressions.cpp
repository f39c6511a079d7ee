#include "dates/expressions.h"

#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace dates {
namespace {

using std::chrono::December;
using std::chrono::January;
using std::chrono::month_day_last;
using std::chrono::November;
using std::chrono::sys_days;
using std::chrono::weekday;
using std::chrono::year;
using std::chrono::year_month;
using std::chrono::year_month_day;
using std::chrono::year_month_day_last;
namespace chr = std::chrono;

constexpr int kFirstYearWritten = 1900, kLastYearWritten = 2200;

std::string_view drop_trailing(std::string_view s, std::string_view chars) {
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return s;
}

std::optional<Day> checked(year_month_day d) {
    if (!d.ok())
        return std::nullopt;
    return d;
}

std::optional<Day> in_year(int y, unsigned m, unsigned d) {
    if (y < static_cast<int>(year::min()) || y > static_cast<int>(year::max()))
        return std::nullopt;
    return checked(year{y} / chr::month{m} / chr::day{d});
}

// Monday = 0 ... Sunday = 6.
std::optional<unsigned> weekday_name(std::string_view w) {
    struct Name {
        std::string_view word;
        unsigned index;
    };
    static constexpr std::array<Name, 16> kNames = {{{"mon", 0},
                                                     {"monday", 0},
                                                     {"tue", 1},
                                                     {"tues", 1},
                                                     {"tuesday", 1},
                                                     {"wed", 2},
                                                     {"wednesday", 2},
                                                     {"thu", 3},
                                                     {"thurs", 3},
                                                     {"thursday", 3},
                                                     {"fri", 4},
                                                     {"friday", 4},
                                                     {"sat", 5},
                                                     {"saturday", 5},
                                                     {"sun", 6},
                                                     {"sunday", 6}}};
    for (const auto& n : kNames)
        if (n.word == w)
            return n.index;
    return std::nullopt;
}

std::optional<Day> next_weekday(Day today, unsigned monday_based) {
    unsigned now = weekday{sys_days{today}}.iso_encoding() - 1;
    unsigned ahead = (monday_based + 7 - now) % 7;
    return add_days(today, ahead == 0 ? 7 : ahead);
}

// A month and a day number in either order, the first word tried as the month first.
std::optional<std::pair<unsigned, unsigned>> month_and_day(std::string_view a, std::string_view b) {
    if (auto m = month(a))
        if (auto d = day_number(b))
            return std::pair{*m, *d};
    if (auto m = month(b))
        if (auto d = day_number(a))
            return std::pair{*m, *d};
    return std::nullopt;
}

std::optional<Day> iso_date(std::string_view s) {
    // %Y-%m-%d: digits, "-", digits, "-", digits.
    auto first = s.find('-');
    if (first == 0 || first == std::string_view::npos)
        return std::nullopt;
    auto second = s.find('-', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    auto number = [](std::string_view part) -> std::optional<int> {
        if (part.empty() || part.size() > 6)
            return std::nullopt;
        int v = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (ec != std::errc() || end != part.data() + part.size() || v < 0)
            return std::nullopt;
        return v;
    };
    auto y = number(s.substr(0, first));
    auto m = number(s.substr(first + 1, second - first - 1));
    auto d = number(s.substr(second + 1));
    if (!y || !m || !d || *m > 12 || *d > 31)
        return std::nullopt;
    return in_year(*y, static_cast<unsigned>(*m), static_cast<unsigned>(*d));
}

std::optional<Day> with_lean(std::optional<Day> d, Day today, Lean lean, auto&& in_other_year) {
    if (!d)
        return std::nullopt;
    if (lean == Lean::Back && *d > today)
        return in_other_year(static_cast<int>(today.year()) - 1);
    if (lean == Lean::Ahead && *d < today)
        return in_other_year(static_cast<int>(today.year()) + 1);
    return d;
}

}  // namespace

std::string_view trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    auto b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> out;
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    std::size_t i = 0;
    while (true) {
        i = s.find_first_not_of(kSpace, i);
        if (i == std::string_view::npos)
            break;
        auto e = s.find_first_of(kSpace, i);
        out.push_back(s.substr(i, e == std::string_view::npos ? s.size() - i : e - i));
        if (e == std::string_view::npos)
            break;
        i = e;
    }
    return out;
}

std::optional<std::uint32_t> whole_number(std::string_view word) {
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty() || word.front() < '0' || word.front() > '9')
        return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return v;
}

std::optional<Day> add_days(Day day, std::int64_t count) {
    if (!day.ok())
        return std::nullopt;
    constexpr std::int64_t kMin = sys_days{year::min() / January / 1}.time_since_epoch().count();
    constexpr std::int64_t kMax = sys_days{year::max() / December / 31}.time_since_epoch().count();
    const std::int64_t base = sys_days{day}.time_since_epoch().count();
    if (count > kMax - base || count < kMin - base)
        return std::nullopt;
    return Day{sys_days{chr::days{base + count}}};
}

std::optional<Day> add_months(Day day, std::int64_t count) {
    if (!day.ok())
        return std::nullopt;
    const std::int64_t index =
        std::int64_t{static_cast<int>(day.year())} * 12 + (static_cast<unsigned>(day.month()) - 1);
    constexpr std::int64_t kFirst = std::int64_t{static_cast<int>(year::min())} * 12;
    constexpr std::int64_t kLast = std::int64_t{static_cast<int>(year::max())} * 12 + 11;
    if (count > kLast - index || count < kFirst - index)
        return std::nullopt;
    const std::int64_t target = index + count;
    const std::int64_t y = target >= 0 ? target / 12 : -((-target + 11) / 12);
    const unsigned m = static_cast<unsigned>(target - y * 12) + 1;
    const year_month ym = year{static_cast<int>(y)} / chr::month{m};
    const unsigned last = static_cast<unsigned>(year_month_day_last{ym.year(), month_day_last{ym.month()}}.day());
    const unsigned d = std::min(static_cast<unsigned>(day.day()), last);
    return checked(ym / chr::day{d});
}

std::int64_t days_between(Day a, Day b) {
    return std::int64_t{(sys_days{b} - sys_days{a}).count()};
}

std::optional<unsigned> month(std::string_view word) {
    word = drop_trailing(word, ".,");
    if (word.size() < 3 || word.size() > 9)
        return std::nullopt;
    static constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                                 "may",       "june",     "july",     "august",
                                                                 "september", "october",  "november", "december"};
    for (unsigned i = 0; i < kMonths.size(); ++i)
        if (kMonths[i].starts_with(word))
            return i + 1;
    return std::nullopt;
}

std::optional<unsigned> day_number(std::string_view word) {
    word = drop_trailing(word, ",");
    std::size_t letters = 0;
    while (letters < word.size()) {
        char c = word[word.size() - 1 - letters];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            break;
        ++letters;
    }
    if (letters != 0) {
        std::string_view suffix = word.substr(word.size() - letters);
        if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th")
            return std::nullopt;
        word.remove_suffix(letters);
    }
    auto n = whole_number(word);
    if (!n || *n < 1 || *n > 31)
        return std::nullopt;
    return *n;
}

Day easter(int y) {
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
    const int n = h + l - 7 * m + 114;
    return year{y} / chr::month{static_cast<unsigned>(n / 31)} / chr::day{static_cast<unsigned>(n % 31 + 1)};
}

Day thanksgiving(int y) {
    const unsigned w = weekday{sys_days{year{y} / November / 1}}.iso_encoding() - 1;
    const unsigned d = w <= 3 ? 22 + (3 - w) : 22 + (10 - w);
    return year{y} / November / chr::day{d};
}

std::optional<Day> named(std::string_view text, int y) {
    if (y < static_cast<int>(year::min()) || y > static_cast<int>(year::max()))
        return std::nullopt;
    auto any = [&](std::initializer_list<std::string_view> names) {
        for (auto n : names)
            if (n == text)
                return true;
        return false;
    };
    if (any({"xmas", "christmas", "christmas day"}))
        return in_year(y, 12, 25);
    if (any({"xmas eve", "christmas eve"}))
        return in_year(y, 12, 24);
    if (any({"new year", "new years", "new year's", "new years day", "new year's day"}))
        return in_year(y + 1, 1, 1);
    if (any({"new years eve", "new year's eve"}))
        return in_year(y, 12, 31);
    if (any({"july 4th", "4th of july", "independence day"}))
        return in_year(y, 7, 4);
    if (any({"valentines", "valentine's", "valentines day", "valentine's day"}))
        return in_year(y, 2, 14);
    if (text == "halloween")
        return in_year(y, 10, 31);
    if (text == "summer")
        return in_year(y, 6, 21);
    if (text == "winter")
        return in_year(y, 12, 21);
    if (text == "easter")
        return checked(easter(y));
    if (text == "thanksgiving")
        return checked(thanksgiving(y));
    return std::nullopt;
}

std::optional<Day> date_of(std::string_view text, Day today, Lean lean) {
    text = trim(drop_trailing(trim(text), "!.?"));
    if (text.size() >= 4 && text.starts_with("the "))
        text.remove_prefix(4);
    if (text == "now" || text == "today")
        return today;
    if (text == "tomorrow")
        return add_days(today, 1);
    if (text == "yesterday")
        return add_days(today, -1);

    std::string_view name = text;
    if (name.ends_with(" day") && named(name.substr(0, name.size() - 4), static_cast<int>(today.year())))
        name = name.substr(0, name.size() - 4);
    const int this_year = static_cast<int>(today.year());
    if (auto d = named(name, this_year))
        return with_lean(d, today, lean, [&](int y) { return named(name, y); });

    if (auto d = iso_date(text))
        return d;

    const auto words = split_words(text);
    if (words.size() == 1) {
        if (auto w = weekday_name(words[0]))
            return next_weekday(today, *w);
        return std::nullopt;
    }
    if (words.size() == 2) {
        if (words[0] == "next" || words[0] == "this" || words[0] == "on")
            if (auto w = weekday_name(words[1]))
                return next_weekday(today, *w);
        auto md = month_and_day(words[0], words[1]);
        if (!md)
            return std::nullopt;
        auto [m, d] = *md;
        return with_lean(in_year(this_year, m, d), today, lean, [&, m = m, d = d](int y) { return in_year(y, m, d); });
    }
    if (words.size() == 3) {
        auto md = month_and_day(words[0], words[1]);
        auto y = whole_number(drop_trailing(words[2], ","));
        if (!md || !y || *y < kFirstYearWritten || *y > kLastYearWritten)
            return std::nullopt;
        return in_year(static_cast<int>(*y), md->first, md->second);
    }
    return std::nullopt;
}

}  // namespace dates
