// WMO code labels, the forecast record read from service answers, its cache
// and the download against a stub forecast service on 127.0.0.1.

#include "weather/weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/env_guard.h"
#include "support/stub_http.h"
#include "weather/place.h"

namespace {

using testing_support::StubHttp;

constexpr const char* kForecast = R"({
  "latitude": 51.5, "longitude": -0.12, "timezone": "Europe/London",
  "current": {"time": "2025-01-03T10:00", "temperature_2m": 7.5, "apparent_temperature": 4.4,
              "weather_code": 3, "wind_speed_10m": 9.5, "is_day": 1},
  "daily": {"time": ["2025-01-03", "2025-01-04", "2025-01-05", "2025-01-06"],
            "weather_code": [3, 61, 0, 75],
            "temperature_2m_max": [8.2, 9.5, 6.0],
            "temperature_2m_min": [2.1, 4.0, -1.5, -3.2],
            "precipitation_probability_max": [5, 80, 0, 40]}
})";

TEST(WeatherSky, CodesByDayAndNight) {
    struct Case {
        std::int64_t code;
        bool day;
        weather::Sky sky;
    } cases[] = {
        {0, true, {"Clear", "sun.max.fill", 0xFF9F0A}},
        {0, false, {"Clear", "moon.stars.fill", 0x5E5CE6}},
        {1, true, {"Mostly Clear", "sun.max.fill", 0xFF9F0A}},
        {1, false, {"Mostly Clear", "moon.fill", 0x5E5CE6}},
        {2, false, {"Partly Cloudy", "cloud.moon.fill", 0x8E8E93}},
        {3, false, {"Cloudy", "cloud.fill", 0x8E8E93}},
        {45, false, {"Fog", "cloud.fog.fill", 0x8E8E93}},
        {57, true, {"Freezing Rain", "cloud.sleet.fill", 0x64D2FF}},
        {63, true, {"Rain", "cloud.rain.fill", 0x0A84FF}},
        {65, true, {"Heavy Rain", "cloud.heavyrain.fill", 0x0A84FF}},
        {75, true, {"Heavy Snow", "cloud.snow.fill", 0x64D2FF}},
        {77, true, {"Snow", "cloud.snow.fill", 0x64D2FF}},
        {82, true, {"Showers", "cloud.sun.rain.fill", 0x0A84FF}},
        {86, true, {"Snow Showers", "cloud.snow.fill", 0x64D2FF}},
        {95, true, {"Thunderstorm", "cloud.bolt.rain.fill", 0x5E5CE6}},
        {99, false, {"Thunderstorm, Hail", "cloud.bolt.rain.fill", 0x5E5CE6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(weather::sky(c.code, c.day), c.sky) << c.code << " " << c.day;
    for (std::int64_t unknown : {4, 50, 62, 97, 100, -1})
        EXPECT_EQ(weather::sky(unknown, true), (weather::Sky{"", "cloud.fill", 0x8E8E93})) << unknown;
}

TEST(WeatherCache, KeysTruncateTowardZero) {
    EXPECT_EQ(weather::key(51.509f, -0.128f), weather::key(51.501f, -0.121f));
    EXPECT_EQ(weather::key(51.509f, -0.128f), (std::pair<std::int32_t, std::int32_t>(5150, -12)));
    EXPECT_EQ(weather::key(64.1466f, 0).first, 6414);
    EXPECT_EQ(weather::key(64.1401f, 0).first, 6414);
    EXPECT_EQ(weather::key(std::nanf(""), 1e30f), (std::pair<std::int32_t, std::int32_t>(0, 0)));
}

TEST(WeatherCache, FreshnessAndUnit) {
    weather::forget();
    weather::Forecast f;
    f.place = "London";
    f.temperature = 7;
    weather::remember(51.509f, -0.128f, f, 1000);
    EXPECT_EQ(weather::known(51.501f, -0.121f, false, 1599), f) << "same key, 599 s old";
    EXPECT_FALSE(weather::known(51.501f, -0.121f, false, 1600)) << "600 s old";
    EXPECT_FALSE(weather::known(51.501f, -0.121f, true, 1100)) << "fetched in °C, asked in °F";
    EXPECT_FALSE(weather::known(48.85f, 2.35f, false, 1100)) << "another place";
    f.temperature = 9;
    weather::remember(51.509f, -0.128f, f, 1500);
    EXPECT_EQ(weather::known(51.5f, -0.12f, false, 1600)->temperature, 9) << "a new fetch replaces the old";
}

TEST(WeatherRead, LenientFieldsStrictShape) {
    auto f = weather::read(kForecast, "London", false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->place, "London");
    EXPECT_EQ(f->temperature, 7.5);
    EXPECT_EQ(f->feels_like, 4.4);
    EXPECT_EQ(f->code, 3);
    EXPECT_EQ(f->wind, 9.5);
    EXPECT_TRUE(f->is_day);
    ASSERT_EQ(f->days.size(), 4u);
    EXPECT_EQ(f->days[1], (weather::Day{"2025-01-04", 61, 9.5, 4.0, 80}));
    EXPECT_EQ(f->days[3], (weather::Day{"2025-01-06", 75, 0, -3.2, 40})) << "a short max array gives 0";

    struct Case {
        const char* name;
        const char* body;
        bool day;
        std::int64_t code;
    } lenient[] = {
        {"is_day 0", R"({"current":{"temperature_2m":1,"is_day":0,"weather_code":2}})", false, 2},
        {"is_day fraction", R"({"current":{"temperature_2m":1,"is_day":0.0}})", true, 0},
        {"is_day missing", R"({"current":{"temperature_2m":1}})", true, 0},
        {"code fraction", R"({"current":{"temperature_2m":1,"weather_code":2.5}})", true, 0},
        {"code too big", R"({"current":{"temperature_2m":1,"weather_code":18446744073709551615}})", true, 0},
    };
    for (const auto& c : lenient) {
        auto r = weather::read(c.body, "x", false);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->is_day, c.day) << c.name;
        EXPECT_EQ(r->code, c.code) << c.name;
        EXPECT_TRUE(r->days.empty()) << c.name;
    }
    auto odd = weather::read(R"({"current":{"temperature_2m":1},"daily":{"time":[5,"2025-01-02"]}})", "x", true);
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->days.size(), 2u);
    EXPECT_EQ(odd->days[0].date, "");
    EXPECT_TRUE(odd->fahrenheit);

    for (const char* bad : {"", "<html>Service Unavailable</html>", "[]", R"({"error":true,"reason":"x"})",
                            R"({"current":{}})", R"({"current":{"temperature_2m":"7"}})", R"({"current":{"temperature_2m":1})"})
        EXPECT_FALSE(weather::read(bad, "x", false)) << bad;
}

TEST(WeatherFetch, StubAnswersFailuresAndTheCache) {
    StubHttp stub;
    testing_support::EnvGuard web("TOLVANE_WEB_BASE", stub.base());
    weather::forget();
    stub.serve("/v1/forecast", {200, kForecast});

    auto got = weather::fetch("London", 51.51f, -0.13f, true);
    ASSERT_TRUE(std::holds_alternative<weather::Forecast>(got));
    ASSERT_EQ(stub.seen().size(), 1u);
    EXPECT_EQ(stub.seen()[0],
              "/v1/forecast?latitude=51.51&longitude=-0.13&current=temperature_2m,apparent_temperature,weather_code,"
              "wind_speed_10m,is_day&daily=weather_code,temperature_2m_max,temperature_2m_min,"
              "precipitation_probability_max&timezone=auto&forecast_days=4&temperature_unit=fahrenheit&wind_speed_unit=mph");
    const auto cached = weather::known(51.51f, -0.13f, true, weather::now());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->temperature, 7.5);

    struct Case {
        const char* name;
        StubHttp::Reply reply;
        const char* error;
    } failures[] = {
        {"server error", {500, kForecast}, "The weather couldn't be fetched (no connection?)."},
        {"html", {200, "<html>captive</html>", "text/html"}, "The weather service sent no forecast."},
        {"wrong shape", {200, R"({"error":true})"}, "The weather service sent no forecast."},
        {"time-out", {200, kForecast, "application/json", std::chrono::milliseconds(9000)},
         "The weather couldn't be fetched (no connection?)."},
    };
    for (const auto& c : failures) {
        stub.serve("/v1/forecast", c.reply);
        auto r = weather::fetch("London", 51.51f, -0.13f, true);
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.name;
        EXPECT_EQ(std::get<std::string>(r), c.error) << c.name;
        EXPECT_EQ(weather::known(51.51f, -0.13f, true, weather::now()), cached) << c.name << ": cache kept";
    }
}

TEST(WeatherPlace, ZoneTableCoordinates) {
    auto a = weather::coordinates("+4852+00220");
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->first, 48.8667, 1e-3);
    EXPECT_NEAR(a->second, 2.3333, 1e-3);
    auto b = weather::coordinates("+513030-0000731");
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->first, 51.5083, 1e-3);
    EXPECT_NEAR(b->second, -0.1253, 1e-3);
    for (const char* bad : {"", "+48", "4852+00220", "+48x2+00220", "+4852+0022"})
        EXPECT_FALSE(weather::coordinates(bad)) << bad;

    auto london = weather::place_of_zone("Europe/London");
    ASSERT_TRUE(london);
    EXPECT_EQ(london->label, "London");
    auto ny = weather::locate("new york");
    ASSERT_TRUE(ny);
    EXPECT_EQ(ny->zone, "America/New_York");
    EXPECT_FALSE(weather::locate("atlantis"));
    EXPECT_FALSE(weather::place_of_zone("offset:3600"));
}

}  // namespace
