// The web answers in the launcher: the weather question and card, the
// currency section, and a panel wired by set_producer_ports completing a
// waiting forecast card from a stub service on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "currency/currency.h"
#include "fixture.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel/weather_rows.h"
#include "search/fixture.h"
#include "support/env_guard.h"
#include "support/stub_http.h"
#include "support/wait_for.h"
#include "web_get/cache_file.h"
#include "wired_panel.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::titles;
using testing_support::StubHttp;

constexpr const char* kForecast = R"({
  "current": {"temperature_2m": 7.5, "apparent_temperature": -0.4, "weather_code": 3, "wind_speed_10m": 9.5, "is_day": 1},
  "daily": {"time": ["2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05"],
            "weather_code": [3, 61, 0, 4], "temperature_2m_max": [8.2, 12.5, 6.0, 1],
            "temperature_2m_min": [2.1, 4.0, -1.5, -3.5], "precipitation_probability_max": [5, 80, 0, 10]}
})";

TEST(WeatherQuestion, OwnPlaceNamedPlaceOrNone) {
    using Asked = std::optional<std::optional<std::string>>;
    const Asked own = std::optional<std::string>();
    auto at = [](const char* p) { return Asked(std::optional<std::string>(p)); };
    struct Case {
        const char* query;
        Asked asked;
    } cases[] = {
        {"weather", own},
        {"Weather?", own},
        {"how's the weather", own},
        {"天気", own},
        {"weather in london", at("london")},
        {"London weather", at("london")},
        {"weather tokyo", at("tokyo")},
        {"forecast tokyo", at("tokyo")},
        {"東京の天気", at("東京")},
        {"서울 날씨", at("서울")},
        {"weather in", std::nullopt},
        {"weather for", std::nullopt},
        {"東京天気予報", std::nullopt},  // the suffixes are compared whole, joining "の" included
        {"whether", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(weather_asked(c.query), c.asked) << c.query;
}

TEST(WeatherCard, FromAForecast) {
    auto f = weather::read(kForecast, "London", false);
    ASSERT_TRUE(f);
    const Card card = weather_card(*f);
    EXPECT_EQ(card.heading, "London · now");
    EXPECT_EQ(card.title, "8° Cloudy");
    EXPECT_EQ(card.subtitle, "feels 0° · H 8° L 2° · wind 10 km/h");
    EXPECT_EQ(card.under, "Tomorrow: Rain, 13° / 4°, 80% chance of rain\nSaturday: Clear, 6° / -2°\nSunday: , 1° / -4°, 10% chance of rain");
    EXPECT_EQ(card.copy, "8° Cloudy in London");
    EXPECT_EQ(card.kind, "Weather");
    EXPECT_EQ(card.symbol, "cloud.fill");
    EXPECT_EQ(card.tint, 0x8E8E93u);
    EXPECT_TRUE(card.link_first);
    EXPECT_FALSE(card.pending);
    EXPECT_EQ(card.link, weather_link("London"));

    f->fahrenheit = true;
    f->days.resize(1);
    EXPECT_EQ(weather_card(*f).under, "");
    EXPECT_EQ(weather_card(*f).subtitle, "feels 0° · H 8° L 2° · wind 10 mph");
    f->days.clear();
    EXPECT_EQ(weather_card(*f).subtitle, "feels 0° · wind 10 mph");
    f->days.push_back({"not a date", 0, 1, 1, 0});
    f->days.push_back({"x", 0, 1, 1, 0});
    f->days.push_back({"2025-13-01", 0, 1, 1, 0});
    EXPECT_EQ(weather_card(*f).under, "Tomorrow: Clear, 1° / 1°\n2025-13-01: Clear, 1° / 1°");
}

TEST(WeatherSection, CachedCardOrWaitingCard) {
    weather::forget();
    Fixture fx;
    fx.sources.fahrenheit = false;
    auto out = fx.run("weather in london");
    ASSERT_EQ(titles(out).at(0), "Weather");
    const auto* card = out.items[0].as<Item::Card>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->card.title, "Looking at the sky…");
    EXPECT_EQ(card->card.heading, "London, United Kingdom");
    ASSERT_TRUE(card->card.pending);
    const auto* waiting = std::get_if<Pending::Weather>(&card->card.pending->value);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->place, "London, United Kingdom");

    auto f = weather::read(kForecast, "London", false);
    weather::remember(waiting->lat, waiting->lon, *f, weather::now());
    out = fx.run("london weather");
    EXPECT_EQ(out.items[0].as<Item::Card>()->card.title, "8° Cloudy");
    fx.sources.fahrenheit = true;  // fetched in °C: not used for °F
    out = fx.run("london weather");
    EXPECT_EQ(out.items[0].as<Item::Card>()->card.title, "Looking at the sky…");

    EXPECT_EQ(titles(fx.run("weather in atlantis")), std::vector<std::string>{"Web"});
    fx.sources.zone = "Europe/Paris";
    out = fx.run("weather");
    ASSERT_EQ(titles(out).at(0), "Weather");
    EXPECT_EQ(out.items[0].as<Item::Card>()->card.heading, "Paris, France");
}

TEST(CurrencySection, ConvertsWithTheStubRates) {
    StubHttp stub;
    testing_support::EnvGuard web("TOLVANE_WEB_BASE", stub.base());
    std::filesystem::remove(currency::cache_path());
    currency::forget();
    stub.serve("/v1/latest", {200, R"({"date":"2025-01-03","rates":{"USD":1.0352,"JPY":163.05}})"});
    Fixture fx;
    auto out = fx.run("100 usd in eur");
    ASSERT_EQ(titles(out).at(0), "Currency");
    EXPECT_EQ(rows_of(out, "Currency"), std::vector<std::string>{"96.60 EUR"});
    const auto* a = out.items[0].as<Item::Answer>();
    EXPECT_EQ(a->copy, "96.60");
    EXPECT_EQ(a->detail, "100 USD in EUR · ECB rate of 3 Jan");
    // The fixture's locale currency is USD: a bare euro amount goes to dollars.
    EXPECT_EQ(rows_of(fx.run("€5"), "Currency"), std::vector<std::string>{"5.18 USD"});
    EXPECT_EQ(stub.count("/v1/latest"), 1);
    currency::forget();
}

// Without rates (none cached, the rate service unreachable) a conversion,
// typed whole or with its target left to the locale, says in its section
// that the rates can't be reached, in a row that only informs (the footer
// offers no Return on it), and the selection starts past it. No guessed
// amount, no Calculator or Price reading of the words. The failure is
// remembered, so the next keystrokes don't wait on the service again. Rates
// saved by an earlier fetch still answer, however old, while the service is
// down.
TEST(CurrencySection, OfflineSaysTheRatesCantBeReached) {
    // What the rows of the Currency section that only inform say.
    auto notes = [](const Output& out) {
        std::vector<std::string> v;
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (const auto* u = out.items[i].as<Item::Unfinished>(); u && testing::section_of(out, i) == "Currency")
                v.push_back(u->hint);
        return v;
    };
    StubHttp stub;
    testing_support::EnvGuard web("TOLVANE_WEB_BASE", stub.base());
    std::filesystem::remove(currency::cache_path());
    currency::forget();
    stub.serve("/v1/latest", {503, "down"});
    Fixture fx;
    for (const char* query : {"10 usd to eur", "10 USD in EUR", "usd in eur", "10 usd", "€5"}) {
        SCOPED_TRACE(query);
        const auto out = fx.run(query);
        ASSERT_EQ(titles(out).at(0), "Currency");
        EXPECT_EQ(notes(out), std::vector<std::string>{
                                  "Exchange rates can't be reached: none are saved, and the service isn't answering"});
        EXPECT_TRUE(rows_of(out, "Currency").empty()) << "nothing to choose in the section";
        const auto* row = out.items[0].as<Item::Unfinished>();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->typed, query);
        EXPECT_EQ(row->topic, "Calculator");
    }
    // In the panel the row is passed over: Return acts on the row after it.
    testing::WiredPanel wired;
    QuickPanel& panel = *wired.panel;
    panel.type("10 usd in eur");
    ASSERT_TRUE(testing_support::wait_for([&] { return !panel.items.empty(); }));
    ASSERT_TRUE(panel.items[0].is<Item::Unfinished>());
    ASSERT_GT(panel.items.size(), 1u);
    EXPECT_EQ(panel.selected, 1u);
    EXPECT_EQ(stub.count("/v1/latest"), 1) << "one attempt, then the back-off";
    EXPECT_FALSE(std::filesystem::exists(currency::cache_path())) << "a failure writes no rates";
    for (const char* query : {"usd", "100 usd in xyz", "10 apples"}) {
        SCOPED_TRACE(query);
        const auto out = fx.run(query);
        EXPECT_TRUE(notes(out).empty()) << "no conversion, no word of rates";
    }

    // Rates a day old in the cache file: answered from them, one refresh tried.
    currency::forget();
    const auto day_ago = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch() - std::chrono::hours(24))
                             .count();
    const currency::Rates saved{
        "2025-01-03", static_cast<std::uint64_t>(day_ago), {{"EUR", 1.0}, {"USD", 1.0352}, {"JPY", 163.05}}};
    ASSERT_TRUE(web_get::write_file(currency::cache_path(), currency::to_file(saved)));
    const auto out = fx.run("100 usd in eur");
    ASSERT_EQ(titles(out).at(0), "Currency");
    EXPECT_EQ(rows_of(out, "Currency"), std::vector<std::string>{"96.60 EUR"});
    const auto* a = out.items[0].as<Item::Answer>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->detail, "100 USD in EUR \u00B7 ECB rate of 3 Jan");
    EXPECT_TRUE(testing_support::wait_for([] { return !currency::refreshing(); }));
    EXPECT_EQ(stub.count("/v1/latest"), 2);
    EXPECT_EQ(web_get::read_file(currency::cache_path()), currency::to_file(saved)) << "the saved rates stay";

    currency::forget();
    std::filesystem::remove(currency::cache_path());
}

TEST(LinkSections, PackagesAndFlights) {
    Fixture fx;
    EXPECT_EQ(rows_of(fx.run("1Z999AA10123456784"), "Track Package"),
              (std::vector<std::string>{"Track with UPS", "Track with 17TRACK"}));
    const auto flight = fx.run("ba 117");
    EXPECT_EQ(rows_of(flight, "Flight"),
              (std::vector<std::string>{"BA 117 on FlightAware", "BA 117 on Flightradar24", "BA 117 on Google"}));
    const auto* row = flight.items[flight.sections[0].start].as<Item::Command>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->command.subtitle, "British Airways BA 117 · today's times, gate and where it is");
    EXPECT_EQ(row->command.run, commands::Run{commands::Run::OpenUrl{"https://www.flightaware.com/live/flight/BA117"}});
    EXPECT_TRUE(rows_of(fx.run("dl 100"), "Flight").empty());
}

TEST(CurrencyGhost, HalfTypedConversionsComplete) {
    Ports ports;
    set_producer_ports(ports);
    ASSERT_TRUE(ports.ghost_hint);
    EXPECT_EQ(ports.ghost_hint("100 usd"), " in eur");
    EXPECT_EQ(ports.ghost_hint("100 USD in j"), "py");
    EXPECT_EQ(ports.ghost_hint("€5"), " in usd");
    EXPECT_EQ(ports.ghost_hint("100 usd in jpy"), std::nullopt);
}

TEST(WebPorts, PanelCompletesTheWaitingForecastCard) {
    StubHttp stub;
    testing_support::EnvGuard web("TOLVANE_WEB_BASE", stub.base());
    weather::forget();
    StubHttp::Reply slow{200, kForecast};
    slow.delay = std::chrono::milliseconds(400);  // the card is shown waiting first
    stub.serve("/v1/forecast", slow);

    testing::WiredPanel wired;
    QuickPanel& panel = *wired.panel;
    auto card = [&]() -> const Card* {
        for (const auto& i : panel.items)
            if (const auto* c = i.as<Item::Card>())
                return &c->card;
        return nullptr;
    };
    panel.type("weather in london");
    ASSERT_TRUE(testing_support::wait_for([&] { return card() != nullptr; }));
    ASSERT_TRUE(testing_support::wait_for([&] { return card() && !card()->pending; }));
    EXPECT_EQ(card()->title, "8° Cloudy");
    EXPECT_EQ(card()->heading, "London, United Kingdom · now");
    EXPECT_EQ(stub.count("/v1/forecast"), 1);

    // Offline: the card says so instead of waiting for good.
    weather::forget();
    stub.serve("/v1/forecast", {500, "down", "text/plain"});
    panel.type("weather in paris");
    ASSERT_TRUE(testing_support::wait_for([&] { return card() && card()->heading == "Paris, France" && !card()->pending; }));
    EXPECT_EQ(card()->title, "No weather to be had");
    EXPECT_EQ(card()->under, "The weather couldn't be fetched (no connection?).");
}

}  // namespace
}  // namespace quick_panel
