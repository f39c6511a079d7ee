// World-clock answers: the time in a place, and a clock time converted
// between places.

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

#include "dates/zone.h"
#include "world_time/world_time.h"

namespace world_time {
namespace {

using namespace std::string_view_literals;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view ltrim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = ltrim(s);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

std::string lower(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Trims and strips every trailing " time".
std::string_view without_time(std::string_view s) {
    s = trim(s);
    while (s.ends_with(" time"))
        s = trim(s.substr(0, s.size() - 5));
    return s;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::string format(const Env& env, std::string_view zone, std::string_view skeleton, std::int64_t at) {
    return dates::format_skeleton(zone, env.locale, skeleton, at);
}

constexpr std::array kLeading = {
    "what time is it in "sv, "what time is it at "sv, "what time is it "sv, "what day is it in "sv,
    "current time in "sv,    "what time in "sv,       "local time in "sv,   "the time in "sv,
    "time now in "sv,        "time in "sv,            "time at "sv,         "time for "sv,
    "clock in "sv,           "date in "sv,            "now in "sv,
};
constexpr std::array kTrailing = {
    " time now"sv, " local time"sv, " time"sv, " now"sv, " clock"sv,
    "\u306e\u73fe\u5728\u6642\u523b"sv,  // の現在時刻
    "\u306e\u6642\u523b"sv,              // の時刻
    "\u306e\u6642\u9593"sv,              // の時間
    "\u306e\u6642\u5dee"sv,              // の時差
    " \u6642\u9593"sv, "\u6642\u9593"sv,  // 時間
    "\u7684\u65f6\u95f4"sv,              // 的时间
    " \u65f6\u95f4"sv, "\u65f6\u95f4"sv,  // 时间
    "\uc758 \uc2dc\uac04"sv,             // 의 시간
    " \uc2dc\uac04"sv, "\uc2dc\uac04"sv,  // 시간
};

std::string difference(std::int32_t place, std::int32_t local) {
    if (place == local)
        return "Same time as here";
    const std::int32_t d = place - local;
    const std::int32_t a = d < 0 ? -d : d;
    const std::int32_t h = a / 3600, m = a % 3600 / 60;
    std::string amount;
    if (h == 0)
        amount = std::to_string(m) + " minutes";
    else if (h == 1 && m == 0)
        amount = "1 hour";
    else if (m == 0)
        amount = std::to_string(h) + " hours";
    else if (m == 30)
        amount = std::to_string(h) + "\u00bd hours";
    else
        amount = std::to_string(h) + " h " + std::to_string(m) + " min";
    return amount + (d > 0 ? " ahead" : " behind");
}

std::vector<Row> time_in(const std::vector<Place>& found, const Env& env) {
    std::vector<Row> rows;
    const std::int32_t local = env.offset_of(env.zone_or_utc(), env.now).value_or(0);
    for (const Place& place : found) {
        const std::string time = format(env, place.zone, "jmm", env.now);
        const std::string date = format(env, place.zone, "EEEEMMMMd", env.now);
        const std::int32_t offset = env.offset_of(place.zone, env.now).value_or(0);
        rows.push_back({time, place.label + " \u00b7 " + date + " \u00b7 " + difference(offset, local), time});
    }
    return rows;
}

std::optional<std::vector<Row>> question(std::string_view t, const Env& env) {
    std::optional<std::string_view> place;
    bool loose = true;
    for (std::string_view form : kLeading)
        if (t.starts_with(form)) {
            place = t.substr(form.size());
            break;
        }
    if (!place) {
        loose = false;
        for (std::string_view form : kTrailing)
            if (t.ends_with(form)) {
                place = t.substr(0, t.size() - form.size());
                break;
            }
    }
    if (!place && t.starts_with("time "))
        place = t.substr(5);
    if (!place)
        return std::nullopt;
    const std::string_view p = trim(*place);
    if (p == "for" || p == "in" || p == "at")
        return std::nullopt;
    const auto found = find(p, loose, env);
    if (found.empty())
        return std::nullopt;
    return time_in(found, env);
}

std::optional<std::vector<Row>> conversion(const TimeOfDay& time, const Env& env) {
    const std::string_view r = without_time(time.rest);
    const Place local{"here", env.zone_or_utc(), std::nullopt};
    std::vector<Place> origins, destinations;
    if (r.starts_with("in ") || r.starts_with("to ")) {
        origins = {local};
        destinations = find(r.substr(3), false, env);
    } else if (auto in = r.rfind(" in "), to = r.rfind(" to ");
               in != std::string_view::npos || to != std::string_view::npos) {
        const auto at = in != std::string_view::npos ? in : to;
        origins = find(without_time(r.substr(0, at)), false, env);
        destinations = find(r.substr(at + 4), false, env);
    } else if (!r.empty()) {
        origins = find(r, false, env);
        destinations = {local};
    } else {
        return std::nullopt;
    }
    if (origins.empty() || destinations.empty())
        return std::nullopt;
    const Place& origin = origins.front();
    const std::int32_t off0 = env.offset_of(origin.zone, env.now).value_or(0);
    const std::int64_t day = floor_div(env.now + off0, 86400);
    const std::int64_t wall = day * 86400 + std::int64_t(time.hour) * 3600 + std::int64_t(time.minute) * 60;
    const std::int64_t guess = wall - off0;
    const std::int64_t instant = wall - env.offset_of(origin.zone, guess).value_or(0);
    const std::string origin_text = format(env, origin.zone, "jmm", instant);
    const bool origin_here = origin.label == "here" || origin.label == "Here";
    const std::string when = origin_here ? "when it's " + origin_text + " here"
                                         : "when it's " + origin_text + " in " + origin.label;
    std::vector<Row> rows;
    for (const Place& destination : destinations) {
        const std::string time_text = format(env, destination.zone, "jmm", instant);
        const std::string name =
            destination.zone == env.zone_or_utc() && destination.label == "here" ? "Here" : destination.label;
        const std::string date = format(env, destination.zone, "EEEEMMMMd", instant);
        rows.push_back({time_text, name + " \u00b7 " + date + " \u00b7 " + when, time_text});
    }
    return rows;
}

}  // namespace

std::optional<TimeOfDay> clock(std::string_view text) {
    for (const auto& [word, hour] : {std::pair("noon"sv, 12u), std::pair("midday"sv, 12u), std::pair("midnight"sv, 0u)})
        if (text == word || (text.starts_with(word) && text.size() > word.size() && text[word.size()] == ' '))
            return TimeOfDay{hour, 0, ltrim(text.substr(word.size()))};
    std::size_t i = 0;
    while (i < text.size() && digit(text[i]))
        ++i;
    if (i == 0 || i > 2)
        return std::nullopt;
    std::uint32_t hour = 0, minute = 0;
    for (std::size_t k = 0; k < i; ++k)
        hour = hour * 10 + static_cast<std::uint32_t>(text[k] - '0');
    bool minutes = false;
    if (i < text.size() && (text[i] == '.' || text[i] == ':')) {
        std::size_t j = i + 1;
        while (j < text.size() && digit(text[j]))
            ++j;
        if (j - i - 1 != 2)
            return std::nullopt;
        minute = static_cast<std::uint32_t>((text[i + 1] - '0') * 10 + (text[i + 2] - '0'));
        minutes = true;
        i = j;
    }
    const std::string_view after_number = text.substr(i);
    const std::string_view rest = ltrim(after_number);
    for (std::string_view designator : {"am"sv, "a.m."sv, "a"sv, "pm"sv, "p.m."sv, "p"sv}) {
        if (!rest.starts_with(designator) || (rest.size() > designator.size() && rest[designator.size()] != ' '))
            continue;
        if (hour < 1 || hour > 12 || minute >= 60)
            return std::nullopt;
        std::uint32_t h = hour == 12 ? 0 : hour;
        if (designator.front() == 'p')
            h += 12;
        return TimeOfDay{h, minute, ltrim(rest.substr(designator.size()))};
    }
    if (!minutes || hour > 23 || minute >= 60)
        return std::nullopt;
    return TimeOfDay{hour, minute, rest};
}

std::optional<std::vector<Row>> answer(std::string_view query, const Env& env) {
    std::string t = lower(trim(query));
    for (std::string_view opening : {"what is "sv, "what's "sv, "whats "sv, "convert "sv})
        if (t.starts_with(opening)) {
            t.erase(0, opening.size());
            break;
        }
    std::optional<std::vector<Row>> rows;
    if (auto time = clock(t))
        rows = conversion(*time, env);
    else
        rows = question(t, env);
    if (rows && rows->empty())
        return std::nullopt;
    return rows;
}

}  // namespace world_time
