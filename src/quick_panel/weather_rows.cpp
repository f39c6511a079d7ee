#include "quick_panel/weather_rows.h"

#include <chrono>
#include <cmath>
#include <variant>

#include "commands/web.h"

namespace quick_panel {
namespace {

// Rounded to a whole number, halves away from zero: "12°", "-3°".
std::string degrees(double t) {
    return std::to_string(std::lround(t)) + "°";
}

std::string day_name(std::size_t index, const std::string& date) {
    if (index == 1)
        return "Tomorrow";
    int y = 0;
    unsigned m = 0, d = 0;
    char dash1 = 0, dash2 = 0;
    if (std::sscanf(date.c_str(), "%d%c%u%c%u", &y, &dash1, &m, &dash2, &d) == 5 && dash1 == '-' && dash2 == '-') {
        const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
        if (ymd.ok()) {
            static constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
            return kDays[std::chrono::weekday(std::chrono::sys_days(ymd)).c_encoding()];
        }
    }
    return date;
}

std::string lower_trimmed(std::string_view q) {
    std::string s(q);
    while (!s.empty() && (s.back() == '?' || s.back() == ' '))
        s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && s[start] == ' ')
        ++start;
    s.erase(0, start);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::string weather_link(std::string_view place) {
    return std::string(commands::kWebSearch) + commands::form_encode("weather " + std::string(place));
}

std::optional<std::optional<std::string>> weather_asked(std::string_view query) {
    static constexpr std::string_view kPhrases[] = {
        "天気",          "날씨",          "天气",          "weather",           "forecast",         "the weather",
        "weather now",   "temperature",   "will it rain",  "天気予報",          "weather today",    "is it raining",
        "hows the weather", "how's the weather", "how is the weather", "will it rain today", "will it rain tomorrow"};
    static constexpr std::string_view kPrefixes[] = {
        "weather in ",  "weather at ",           "weather for ",         "forecast for ",
        "forecast in ", "temperature in ",       "how's the weather in ", "hows the weather in ",
        "how is the weather in ", "weather ",     "forecast "};
    static constexpr std::string_view kSuffixes[] = {" weather", " forecast", "の天気予報", "の天気", " 天気", "天気",
                                                     "의 날씨", " 날씨",     "날씨",       "的天气", " 天气", "天气"};
    // Trailing "?" dropped, then lower-cased (ASCII: the other words are CJK).
    std::string s(trim(query));
    while (!s.empty() && s.back() == '?')
        s.pop_back();
    s = lower_trimmed(s);
    for (auto p : kPhrases)
        if (s == p)
            return std::optional<std::string>();
    std::optional<std::string_view> place;
    for (auto p : kPrefixes)
        if (std::string_view(s).starts_with(p)) {
            place = std::string_view(s).substr(p.size());
            break;
        }
    if (!place)
        for (auto p : kSuffixes)
            if (std::string_view(s).ends_with(p)) {
                place = std::string_view(s).substr(0, s.size() - p.size());
                break;
            }
    if (!place)
        return std::nullopt;
    const std::string_view t = trim(*place);
    if (t.empty() || t == "in" || t == "at" || t == "for")
        return std::nullopt;
    return std::optional<std::string>(std::string(t));
}

Card weather_card(const weather::Forecast& f) {
    const weather::Sky now = weather::sky(f.code, f.is_day);
    const std::string wind = "wind " + std::to_string(std::lround(f.wind)) + (f.fahrenheit ? " mph" : " km/h");
    Card card;
    card.heading = f.place + " · now";
    card.title = degrees(f.temperature) + " " + std::string(now.label);
    card.subtitle = f.days.empty() ? "feels " + degrees(f.feels_like) + " · " + wind
                                   : "feels " + degrees(f.feels_like) + " · H " + degrees(f.days[0].high) + " L " +
                                         degrees(f.days[0].low) + " · " + wind;
    for (std::size_t i = 1; i < f.days.size(); ++i) {
        const auto& d = f.days[i];
        if (!card.under.empty())
            card.under += '\n';
        card.under += day_name(i, d.date) + ": " + std::string(weather::sky(d.code, true).label) + ", " +
                      degrees(d.high) + " / " + degrees(d.low);
        if (d.rain > 0)
            card.under += ", " + std::to_string(d.rain) + "% chance of rain";
    }
    card.copy = card.title + " in " + f.place;
    card.copy_label = "Copy";
    card.link = weather_link(f.place);
    card.link_label = kWeatherLinkLabel;
    card.kind = "Weather";
    card.symbol = now.symbol;
    card.tint = now.tint;
    card.link_first = true;
    return card;
}

Card waiting_weather_card(const weather::Place& place) {
    Card card;
    card.heading = place.label;
    card.title = "Looking at the sky…";
    card.link = weather_link(place.label);
    card.link_label = kWeatherLinkLabel;
    card.pending = Pending{Pending::Weather{place.label, place.lat, place.lon}};
    card.kind = "Weather";
    card.symbol = "cloud.sun.fill";
    card.tint = 0x0A84FF;
    card.link_first = true;
    return card;
}

Item weather(const weather::Place& place, bool fahrenheit, std::uint64_t now) {
    if (auto cached = weather::known(place.lat, place.lon, fahrenheit, now))
        return Item::Card{weather_card(*cached)};
    return Item::Card{waiting_weather_card(place)};
}

Card finish_weather(const Pending::Weather& waiting, bool fahrenheit) {
    auto got = weather::fetch(waiting.place, waiting.lat, waiting.lon, fahrenheit);
    if (auto* forecast = std::get_if<weather::Forecast>(&got))
        return weather_card(*forecast);
    Card card = waiting_weather_card({waiting.place, waiting.lat, waiting.lon, {}});
    card.pending.reset();
    card.title = "No weather to be had";
    card.under = std::get<std::string>(got);
    return card;
}

}  // namespace quick_panel
