#include "quick_panel/sun_rows.h"

#include <chrono>

#include "dates/zone.h"
#include "quick_panel/weather_rows.h"
#include "sun/sun.h"

namespace quick_panel {
namespace {

using namespace std::chrono;

std::string until(std::int64_t seconds) {
    const std::int64_t m = seconds <= 0 ? 0 : (seconds + 59) / 60;
    if (m < 60)
        return std::to_string(m) + " min";
    if (m % 60 == 0)
        return std::to_string(m / 60) + " h";
    return std::to_string(m / 60) + " h " + std::to_string(m % 60) + " min";
}

year_month_day day_of(std::int64_t local_seconds) {
    return year_month_day(floor<days>(sys_seconds(seconds(local_seconds))));
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

}  // namespace

Items sun_rows(std::uint8_t which, const std::string& label, const std::string& zone, bool elsewhere, float lat,
               float lon, const SunAt& at) {
    const std::string local = at.local_zone.empty() ? "UTC" : at.local_zone;
    const std::int32_t offset = dates::offset_at(zone, at.now).value_or(0);
    const year_month_day today = day_of(at.now + offset);
    const year_month_day tomorrow = year_month_day(sys_days(today) + days(1));
    Items rows;
    for (int event = 0; event < 2; ++event) {
        if (which != 2 && which != event)
            continue;
        const bool rise = event == 0;
        auto pick = [&](const sun::Times& t) { return rise ? t.sunrise : t.sunset; };
        std::optional<std::int64_t> when = pick(sun::times(today, lat, lon));
        bool is_tomorrow = false;
        if (!when || *when <= at.now) {
            when = pick(sun::times(tomorrow, lat, lon));
            is_tomorrow = true;
            if (when && *when <= at.now)
                when.reset();
        }
        const std::string_view name = rise ? "Sunrise" : "Sunset";
        const std::string_view symbol = rise ? "sunrise.fill" : "sunset.fill";
        if (!when) {
            rows.push_back(Item::Command{commands::Command{
                std::string(name), rise ? "The sun doesn't rise there today" : "The sun doesn't set there today",
                commands::Icon{commands::Icon::Symbol{0xFF9F0A, symbol}}, commands::Run::OpenUrl{weather_link(label)},
                std::nullopt, std::nullopt, name}});
            continue;
        }
        const std::string there = dates::format_skeleton(zone, at.locale, "jmm", *when);
        std::string shown = there;
        if (elsewhere && zone != local)
            shown += " (" + dates::format_skeleton(local, at.locale, "jmm", *when) + " here)";
        rows.push_back(Item::Answer{std::string(name) + " " + shown, there,
                                    label + " · " + (is_tomorrow ? "Tomorrow" : "Today") + " · in " +
                                        until(*when - at.now),
                                    name, symbol, 0xFF9F0A});
    }
    if (which == 2) {
        const auto t = sun::times(today, lat, lon);
        if (t.sunrise && t.sunset) {
            const std::int64_t d = *t.sunset - *t.sunrise;
            const std::string length = std::to_string(d / 3600) + " h " + std::to_string(d / 60 % 60) + " min";
            rows.push_back(Item::Answer{length + " of daylight", length, label + " · today", "Daylight", "sun.max.fill",
                                        0xFF9F0A});
        }
    }
    return rows;
}

std::optional<std::pair<std::uint8_t, std::optional<std::string>>> sun_asked(std::string_view query) {
    static constexpr std::pair<std::string_view, std::uint8_t> kWords[] = {
        {"sunrise and sunset", 2}, {"sunrise", 0},    {"sun rise", 0},  {"sunset", 1},          {"sun set", 1},
        {"dawn", 0},               {"dusk", 1},       {"day length", 2}, {"daylight", 2}, {"hours of daylight", 2}};
    std::string s(trim(query));
    while (!s.empty() && s.back() == '?')
        s.pop_back();
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::string_view t = s;
    for (std::string_view opening : {"when is ", "what time is ", "when's ", "time of "})
        if (t.starts_with(opening)) {
            t.remove_prefix(opening.size());
            break;
        }
    t = trim(t);
    for (const auto& [word, kind] : kWords) {
        if (t == word)
            return std::pair(kind, std::optional<std::string>());
        const std::string after = std::string(word) + " ", before = " " + std::string(word);
        if (t.starts_with(after)) {
            std::string_view place = trim(t.substr(after.size()));
            if (place.starts_with("in ") || place.starts_with("at "))
                place = trim(place.substr(3));
            // "sunrise in" names no place yet.
            if (place.empty() || place == "in" || place == "at")
                return std::nullopt;
            return std::pair(kind, std::optional<std::string>(place));
        }
        if (t.ends_with(before)) {
            std::string_view place = trim(t.substr(0, t.size() - before.size()));
            if (const auto owner = place.rfind("'s"); owner != std::string_view::npos)
                place = trim(place.substr(0, owner));
            std::size_t words = 0;
            for (std::size_t i = 0; i < place.size(); ++i)
                words += place[i] != ' ' && (i == 0 || place[i - 1] == ' ');
            if (place.empty() || words > 3)
                return std::nullopt;
            return std::pair(kind, std::optional<std::string>(place));
        }
    }
    return std::nullopt;
}

}  // namespace quick_panel
