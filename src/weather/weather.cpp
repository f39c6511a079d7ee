#include "weather/weather.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "web_get/strict_json.h"
#include "web_get/web_get.h"

namespace weather {
namespace {

constexpr std::uint32_t kOrange = 0xFF9F0A, kIndigo = 0x5E5CE6, kGray = 0x8E8E93, kBlue = 0x0A84FF,
                        kCyan = 0x64D2FF;

struct Known {
    std::mutex mutex;
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::uint64_t, Forecast>> entries;
};

Known& cache() {
    static Known k;
    return k;
}

double number(const nlohmann::json& object, const char* name) {
    if (!object.is_object())
        return 0;
    auto it = object.find(name);
    return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

// An integral JSON number that fits i64; else 0.
std::int64_t integer(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {  // also an "integer" to the reader: check it first
        const auto u = v.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(u) : 0;
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    return 0;
}

const nlohmann::json& member(const nlohmann::json& object, const char* name) {
    static const nlohmann::json none;
    if (!object.is_object())
        return none;
    auto it = object.find(name);
    return it != object.end() ? *it : none;
}

const nlohmann::json& at(const nlohmann::json& array, std::size_t i) {
    static const nlohmann::json none;
    return array.is_array() && i < array.size() ? array[i] : none;
}

}  // namespace

Sky sky(std::int64_t code, bool is_day) {
    switch (code) {
    case 0: return is_day ? Sky{"Clear", "sun.max.fill", kOrange} : Sky{"Clear", "moon.stars.fill", kIndigo};
    case 1: return is_day ? Sky{"Mostly Clear", "sun.max.fill", kOrange} : Sky{"Mostly Clear", "moon.fill", kIndigo};
    case 2: return {"Partly Cloudy", is_day ? "cloud.sun.fill" : "cloud.moon.fill", kGray};
    case 3: return {"Cloudy", "cloud.fill", kGray};
    case 45:
    case 48: return {"Fog", "cloud.fog.fill", kGray};
    case 51:
    case 53:
    case 55: return {"Drizzle", "cloud.drizzle.fill", kBlue};
    case 56:
    case 57:
    case 66:
    case 67: return {"Freezing Rain", "cloud.sleet.fill", kCyan};
    case 61:
    case 63: return {"Rain", "cloud.rain.fill", kBlue};
    case 65: return {"Heavy Rain", "cloud.heavyrain.fill", kBlue};
    case 71:
    case 73:
    case 77: return {"Snow", "cloud.snow.fill", kCyan};
    case 75: return {"Heavy Snow", "cloud.snow.fill", kCyan};
    case 80:
    case 81:
    case 82: return {"Showers", "cloud.sun.rain.fill", kBlue};
    case 85:
    case 86: return {"Snow Showers", "cloud.snow.fill", kCyan};
    case 95: return {"Thunderstorm", "cloud.bolt.rain.fill", kIndigo};
    case 96:
    case 99: return {"Thunderstorm, Hail", "cloud.bolt.rain.fill", kIndigo};
    default: return {"", "cloud.fill", kGray};
    }
}

std::pair<std::int32_t, std::int32_t> key(float lat, float lon) {
    // Out-of-range or non-finite coordinates (no real place) share key 0
    // rather than overflow the conversion.
    auto part = [](float degrees) {
        const float v = degrees * 100.0f;
        return std::isfinite(v) && std::fabs(v) < 2.0e9f ? static_cast<std::int32_t>(v) : 0;
    };
    return {part(lat), part(lon)};
}

std::optional<Forecast> known(float lat, float lon, bool fahrenheit, std::uint64_t now) {
    auto& k = cache();
    std::lock_guard lock(k.mutex);
    auto it = k.entries.find(key(lat, lon));
    if (it == k.entries.end())
        return std::nullopt;
    const auto& [fetched, forecast] = it->second;
    if (now >= fetched + kFresh || forecast.fahrenheit != fahrenheit)
        return std::nullopt;
    return forecast.clone();
}

void remember(float lat, float lon, const Forecast& forecast, std::uint64_t fetched) {
    auto& k = cache();
    std::lock_guard lock(k.mutex);
    k.entries[key(lat, lon)] = {fetched, forecast.clone()};
}

void forget() {
    auto& k = cache();
    std::lock_guard lock(k.mutex);
    k.entries.clear();
}

std::optional<Forecast> read(std::string_view body, std::string place, bool fahrenheit) {
    auto json = web_get::strict_json(body);
    if (!json || !json->is_object())
        return std::nullopt;
    const auto& current = member(*json, "current");
    if (!current.is_object() || !member(current, "temperature_2m").is_number())
        return std::nullopt;
    Forecast f;
    f.place = std::move(place);
    f.fahrenheit = fahrenheit;
    f.temperature = number(current, "temperature_2m");
    f.feels_like = number(current, "apparent_temperature");
    f.code = integer(member(current, "weather_code"));
    f.wind = number(current, "wind_speed_10m");
    const auto& is_day = member(current, "is_day");
    f.is_day = !(is_day.is_number_integer() && integer(is_day) == 0);
    const auto& daily = member(*json, "daily");
    const auto& time = member(daily, "time");
    if (time.is_array()) {
        const auto &codes = member(daily, "weather_code"), &highs = member(daily, "temperature_2m_max"),
                   &lows = member(daily, "temperature_2m_min"),
                   &rain = member(daily, "precipitation_probability_max");
        for (std::size_t i = 0; i < time.size(); ++i) {
            Day d;
            d.date = time[i].is_string() ? time[i].get<std::string>() : std::string();
            d.code = integer(at(codes, i));
            d.high = at(highs, i).is_number() ? at(highs, i).get<double>() : 0;
            d.low = at(lows, i).is_number() ? at(lows, i).get<double>() : 0;
            d.rain = integer(at(rain, i));
            f.days.push_back(std::move(d));
        }
    }
    return f;
}

std::string request(float lat, float lon, bool fahrenheit) {
    char coords[96];
    std::snprintf(coords, sizeof coords, "latitude=%.2f&longitude=%.2f", static_cast<double>(lat),
                  static_cast<double>(lon));
    std::string q = "/v1/forecast?" + std::string(coords) +
                    "&current=temperature_2m,apparent_temperature,weather_code,wind_speed_10m,is_day"
                    "&daily=weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max"
                    "&timezone=auto&forecast_days=4";
    if (fahrenheit)
        q += "&temperature_unit=fahrenheit&wind_speed_unit=mph";
    return q;
}

std::variant<Forecast, std::string> fetch(const std::string& place, float lat, float lon, bool fahrenheit) {
    const auto reply = web_get::get(web_get::Service::Forecast, request(lat, lon, fahrenheit), std::chrono::seconds(6));
    if (!reply.ok)
        return std::string("The weather couldn't be fetched (no connection?).");
    auto forecast = read(reply.body, place, fahrenheit);
    if (!forecast)
        return std::string("The weather service sent no forecast.");
    remember(lat, lon, *forecast, now());
    return std::move(*forecast);
}

std::uint64_t now() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

}  // namespace weather
