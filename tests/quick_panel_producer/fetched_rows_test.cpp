// Fetched rows against a stub service on 127.0.0.1: the coming holidays, the
// public address, the holiday section's waiting row, and the panel's race of
// fetched rows against its 150 ms wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fixture.h"
#include "holidays/holidays.h"
#include "prices/prices.h"
#include "quick_panel/fetch_rows.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "search/fixture.h"
#include "support/env_guard.h"
#include "support/stub_http.h"
#include "support/wait_for.h"
#include "wired_panel.h"

namespace quick_panel {
namespace {

using namespace std::chrono;
using testing::Fixture;
using testing::read;
using testing::Rows;
using testing::titles;
using testing_support::StubHttp;

constexpr const char* kUs2025 = R"([
 {"date":"2025-11-27","name":"Thanksgiving Day","localName":"Thanksgiving Day"},
 {"date":"2025-12-24","name":"Christmas Eve","localName":"Heiligabend"},
 {"date":"2025-12-25","name":"Christmas Day","localName":"Christmas Day"}
])";
constexpr const char* kUs2026 = R"([
 {"date":"2026-01-01","name":"New Year's Day","localName":"New Year's Day"},
 {"date":"2026-01-19","name":"Martin Luther King, Jr. Day","localName":"Martin Luther King, Jr. Day"},
 {"date":"2026-02-16","name":"Presidents Day","localName":"Washington's Birthday"},
 {"date":"2026-05-25","name":"Memorial Day","localName":"Memorial Day"},
 {"date":"2026-07-03","name":"Independence Day","localName":"Independence Day","global":false}
])";

class FetchedRows : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_WEB_BASE", stub.base());
        std::filesystem::remove_all(std::filesystem::path(holidays::file_of("US", 2025)).parent_path());
        stub.serve("/api/v3/PublicHolidays/2025/US", {200, kUs2025});
        stub.serve("/api/v3/PublicHolidays/2026/US", {200, kUs2026});
    }
    StubHttp stub;
    testing_support::EnvGuard env_;
};

TEST_F(FetchedRows, HolidaysFromTodayWithNextYearWhenFewAreLeft) {
    const Items items = holiday_rows("US", year(2025) / 12 / 24);
    const Rows r = read(items);
    EXPECT_EQ(r.titles, (std::vector<std::string>{"Christmas Eve · Wed 24 Dec", "Christmas Day · Thu 25 Dec",
                                                  "New Year's Day · Thu 1 Jan", "Martin Luther King, Jr. Day · Mon 19 Jan",
                                                  "Presidents Day · Mon 16 Feb", "Memorial Day · Mon 25 May"}));
    EXPECT_EQ(r.details[0], "Today · Heiligabend");
    EXPECT_EQ(r.details[1], "Tomorrow");
    EXPECT_EQ(r.details[2], "in 8 days");
    EXPECT_EQ(r.details[4], "in 54 days · Washington's Birthday");
    const auto* first = items[0].as<Item::Answer>();
    EXPECT_EQ(first->copy, "Christmas Eve, 24 December 2025");
    EXPECT_EQ(first->kind, "Holiday");
    EXPECT_EQ(first->symbol, "gift.fill");
    EXPECT_EQ(first->tint, 0xFF3B30u);

    // Early in the year six are left: next year is not asked for.
    stub.serve("/api/v3/PublicHolidays/2025/US",
               {200, R"([{"date":"2025-01-01","name":"A"},{"date":"2025-02-01","name":"B"},{"date":"2025-03-01","name":"C"},
                         {"date":"2025-04-01","name":"D"},{"date":"2025-05-01","name":"E"},{"date":"2025-06-01","name":"F"}])"});
    std::filesystem::remove(holidays::file_of("US", 2025));
    std::filesystem::remove(holidays::file_of("US", 2026));
    const int asked = stub.count("/api/v3/PublicHolidays/2026/US");
    EXPECT_EQ(read(holiday_rows("US", year(2025) / 1 / 1)).titles.size(), 6u);
    EXPECT_EQ(stub.count("/api/v3/PublicHolidays/2026/US"), asked);
}

TEST_F(FetchedRows, NoHolidaysRowsAndNothingLeft) {
    // The service doesn't know the country: the row says so with the reason.
    const Rows unknown = read(holiday_rows("ZZ", year(2025) / 6 / 1));
    EXPECT_EQ(unknown.titles, std::vector<std::string>{"No Holidays Found"});
    EXPECT_EQ(unknown.details, std::vector<std::string>{std::string(holidays::kFetchError)});
    // A service that sends something else than a list gives no rows at all.
    stub.serve("/api/v3/PublicHolidays/2025/XX", {200, "{}"});
    stub.serve("/api/v3/PublicHolidays/2026/XX", {200, "{}"});
    EXPECT_TRUE(holiday_rows("XX", year(2025) / 6 / 1).empty());
}

TEST_F(FetchedRows, PublicAddressAndItsMinute) {
    stub.serve("/", {200, "<html>hello</html>\n", "text/html"});
    EXPECT_EQ(read(public_ip_rows()).titles, std::vector<std::string>{"Public IP Unknown"});
    stub.serve("/", {200, "203.0.113.7\n", "text/plain"});
    EXPECT_EQ(read(public_ip_rows()).titles, std::vector<std::string>{"Public IP Unknown"}) << "kept for a minute";
    EXPECT_EQ(stub.count("/"), 1);
}

TEST_F(FetchedRows, PriceRowsForCoinsStocksAndNames) {
    prices::forget();
    stub.serve("/api/v3/simple/price", {200, R"({"bitcoin":{"usd":67120.5,"usd_24h_change":-1.234}})"});
    const Items coin = price_rows({"btc", std::nullopt, prices::Asked{prices::Asked::Coin{"bitcoin", "Bitcoin", 0.5}}});
    ASSERT_EQ(coin.size(), 2u);
    const auto* a = coin[0].as<Item::Answer>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->title, "33,560 USD");
    EXPECT_EQ(a->copy, "33560");
    EXPECT_EQ(a->detail, "0.5 Bitcoin · \u22121.2% in 24 h · CoinGecko");
    EXPECT_EQ(a->symbol, "chart.line.downtrend.xyaxis");
    EXPECT_EQ(a->tint, 0xFF453Au);
    const auto* open = coin[1].as<Item::Command>();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->command.title, "Open on CoinGecko");
    EXPECT_EQ(open->command.run, commands::Run{commands::Run::OpenUrl{"https://www.coingecko.com/en/coins/bitcoin"}});

    // A name the stock search calls a crypto-currency is priced as a coin.
    stub.serve("/v1/finance/search", {200, R"({"quotes":[{"symbol":"PEPE24478-USD","quoteType":"CRYPTOCURRENCY"}]})"});
    stub.serve("/api/v3/search", {200, R"({"coins":[{"id":"pepe","name":"Pepe"}]})"});
    stub.serve("/api/v3/simple/price", {200, R"({"pepe":{"usd":0.00001234}})"});
    const Rows pepe = read(price_rows({"price of pepe coin", std::nullopt, prices::Asked{prices::Asked::Named{"pepe coin"}}}));
    EXPECT_EQ(pepe.titles, (std::vector<std::string>{"0.000012 USD", "Open on CoinGecko"}));
    EXPECT_EQ(pepe.details[0], "Pepe · CoinGecko") << "no change: no change text";

    // Neither service knows it: the stock service's error is shown.
    prices::forget();
    stub.serve("/v1/finance/search", {200, R"({"quotes":[]})"});
    stub.serve("/api/v3/search", {200, R"({"coins":[]})"});
    const Items none = price_rows({"price of zorblax corp", std::nullopt, prices::Asked{prices::Asked::Named{"zorblax corp"}}});
    const Rows r = read(none);
    EXPECT_EQ(r.titles, std::vector<std::string>{"No Price"});
    EXPECT_EQ(r.details, std::vector<std::string>{"No stock called “zorblax corp” found."});
    EXPECT_EQ(none[0].as<Item::Command>()->command.run, commands::Run{commands::Run::Ask{"price of zorblax corp"}});
}

TEST(HolidaySection, WaitingRowUnderTheCountry) {
    Fixture fx;
    fx.sources.region = std::optional<std::string>("IS");
    struct Case {
        const char* query;
        std::optional<std::string> title;
        std::string code;
    } cases[] = {
        {"Holidays?", "Holidays in Iceland", "IS"},
        {"holidays in japan", "Holidays in Japan", "JP"},
        {"japan holidays", "Holidays in Japan", "JP"},
        {"日本の祝日", "Holidays in Japan", "JP"},
        {"uk bank holidays", "Holidays in United Kingdom", "GB"},
        {"holidays in the united states of america", std::nullopt, ""},
        {"public holidays in", std::nullopt, ""},
        {"holidays in atlantis", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const Output out = fx.run(c.query);
        const auto t = titles(out);
        const auto at = std::find_if(t.begin(), t.end(), [](const std::string& s) { return s.starts_with("Holidays in"); });
        if (!c.title) {
            EXPECT_EQ(at, t.end()) << c.query;
            continue;
        }
        ASSERT_NE(at, t.end()) << c.query;
        EXPECT_EQ(*at, *c.title) << c.query;
        const auto start = out.sections[static_cast<std::size_t>(at - t.begin())].start;
        const auto* pending = out.items[start].as<Item::Pending>();
        ASSERT_NE(pending, nullptr) << c.query;
        EXPECT_EQ(pending->title, "The next public holidays");
        EXPECT_EQ(pending->fetch, (Fetch{Fetch::Holidays{c.code}})) << c.query;
    }
}

// The panel shows the list with its waiting row when the fetch takes longer
// than 150 ms, and fills the row in when the answer arrives.
TEST_F(FetchedRows, SlowFetchShowsTheWaitingRowFirst) {
    // Every year holds holidays through its last day, so some are always ahead.
    const int now_year = static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
    for (int y = now_year - 1; y <= now_year + 1; ++y) {
        const std::string ys = std::to_string(y);
        StubHttp::Reply slow{200, "[{\"date\":\"" + ys + "-06-01\",\"name\":\"Midyear\"},{\"date\":\"" + ys +
                                      "-12-31\",\"name\":\"Last Day\"}]"};
        slow.delay = milliseconds(1500);
        stub.serve("/api/v3/PublicHolidays/" + ys + "/US", slow);
    }

    testing::WiredPanel wired;
    QuickPanel& panel = *wired.panel;
    std::vector<bool> waiting_when_shown;  // per change: whether a waiting row was listed
    QObject::connect(&panel, &QuickPanel::changed, [&] {
        waiting_when_shown.push_back(std::any_of(panel.items.begin(), panel.items.end(),
                                                 [](const Item& i) { return i.is<Item::Pending>(); }));
    });
    panel.type("usa holidays");
    ASSERT_TRUE(testing_support::wait_for([&] {
        return std::any_of(panel.items.begin(), panel.items.end(), [](const Item& i) {
            const auto* a = i.as<Item::Answer>();
            return a && a->kind == "Holiday";
        });
    }));
    ASSERT_FALSE(waiting_when_shown.empty());
    EXPECT_TRUE(waiting_when_shown.front()) << "shown at 150 ms with the waiting row";
    EXPECT_FALSE(waiting_when_shown.back());
}

}  // namespace
}  // namespace quick_panel

namespace quick_panel {
namespace {

constexpr const char* kAir = R"({"current":{"us_aqi":50.4,"pm10":31,"pm2_5":12.5,"uv_index":2.5},
                                 "hourly":{"uv_index":[0,1.2,"x",10.5,3]}})";

TEST(AirRows, ReadingsGradesAndTheCache) {
    StubHttp stub;
    testing_support::EnvGuard web("TOLVANE_WEB_BASE", stub.base());
    stub.serve("/v1/air-quality", {200, kAir});
    const weather::Place seoul{"Seoul", 37.566f, 126.978f, "Asia/Seoul"};
    const Rows us = read(air_rows({std::string("seoul"), false}, seoul, "US"));
    EXPECT_EQ(us.titles, (std::vector<std::string>{"Moderate · AQI 50", "UV 2 · Moderate"}));
    EXPECT_EQ(us.details[0], "Seoul · PM2.5 12 · PM10 31 µg/m³ · Fine for most; if you're sensitive, take it easy outside");
    EXPECT_EQ(us.details[1], "Seoul · today's high 10 (extreme) · Stay out of the midday sun");
    ASSERT_EQ(stub.seen().size(), 1u);
    EXPECT_EQ(stub.seen()[0],
              "/v1/air-quality?latitude=37.57&longitude=126.98&current=us_aqi,pm10,pm2_5,uv_index&hourly=uv_index"
              "&forecast_days=1&timezone=auto");

    // Within ten minutes and a hundredth of a degree: the first reading, its label too; UV first when asked.
    const weather::Place near{"Jung-gu", 37.561f, 126.971f, "Asia/Seoul"};
    const Rows kr = read(air_rows({std::nullopt, true}, near, "KR"));
    EXPECT_EQ(kr.titles, (std::vector<std::string>{"UV 2 · Moderate", "Moderate"})) << "graded by particles in Korea";
    EXPECT_EQ(kr.details[1], "Seoul · PM2.5 12 · PM10 31 µg/m³ · Fine for most; if you're sensitive, take it easy outside");
    EXPECT_EQ(stub.seen().size(), 1u);

    struct Case {
        const char* name;
        StubHttp::Reply reply;
        const char* subtitle;
    } failures[] = {
        {"server error", {500, kAir}, "The air couldn't be looked up (no connection?)."},
        {"no particles", {200, R"({"current":{"us_aqi":20}})"}, "No reading there."},
        {"html", {200, "<html>", "text/html"}, "The air service sent something unreadable."},
    };
    const weather::Place paris{"Paris", 48.85f, 2.35f, "Europe/Paris"};
    for (const auto& c : failures) {
        stub.serve("/v1/air-quality", c.reply);
        const Rows r = read(air_rows({std::nullopt, false}, paris, "FR"));
        EXPECT_EQ(r.titles, std::vector<std::string>{"Couldn't Look Up the Air"}) << c.name;
        EXPECT_EQ(r.details, std::vector<std::string>{c.subtitle}) << c.name;
    }
    stub.serve("/v1/air-quality", {200, R"({"current":{"pm2_5":3}})"});
    EXPECT_EQ(read(air_rows({std::nullopt, false}, paris, "FR")).titles[0], "Good · AQI 0") << "failures aren't kept";
    EXPECT_EQ(read(air_rows({std::string("atlantis"), false}, std::nullopt, "FR")).titles,
              std::vector<std::string>{"No Place Called “atlantis”"});
}

TEST(AirSection, QuestionsAndPlaces) {
    Fixture fx;
    fx.sources.zone = "Asia/Seoul";
    struct Case {
        const char* query;
        std::optional<Fetch::Air> want;
        const char* title;
    } cases[] = {
        {"uv", Fetch::Air{std::nullopt, true}, "Seoul, South Korea"},
        {"UV index?", Fetch::Air{std::nullopt, true}, "Seoul, South Korea"},
        {"aqi in seoul", Fetch::Air{std::string("seoul"), false}, "seoul"},
        {"seoul air quality", Fetch::Air{std::string("seoul"), false}, "seoul"},
        {"서울의 미세먼지", Fetch::Air{std::string("서울"), false}, "서울"},
        {"the air quality", std::nullopt, ""},
        {"air quality now", std::nullopt, ""},
        {"dust in the big old town", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const Output out = fx.run(c.query);
        const Item* found = nullptr;
        for (std::size_t i = 0; i < out.items.size(); ++i)
            if (testing::section_of(out, i) == "Air Quality")
                found = &out.items[i];
        if (!c.want) {
            EXPECT_EQ(found, nullptr) << c.query;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.query;
        const auto* p = found->as<Item::Pending>();
        ASSERT_NE(p, nullptr) << c.query;
        EXPECT_EQ(p->fetch, Fetch{*c.want}) << c.query;
        EXPECT_EQ(p->title, c.title) << c.query;
    }
}

}  // namespace
}  // namespace quick_panel

namespace quick_panel {
namespace {

// Each kind of waiting row reaches its rows through the application's fetch port.
TEST(FetchPort, EveryKindThroughTheAppWiring) {
    StubHttp stub;
    testing_support::EnvGuard web("TOLVANE_WEB_BASE", stub.base());
    prices::forget();
    stub.serve("/api/v3/simple/price", {200, R"({"ethereum":{"usd":3000.5}})"});
    stub.serve("/v1/air-quality", {200, R"({"current":{"us_aqi":20,"pm10":5,"pm2_5":3,"uv_index":1}})"});
    stub.serve("/", {200, "198.51.100.4\n", "text/plain"});
    stub.serve("/hotspot-detect.html", {200, "Success"});
    Ports ports;
    set_producer_ports(ports);
    ASSERT_TRUE(ports.fetch);
    auto first_title = [&](const Fetch& f) {
        const Rows r = read(ports.fetch(f));
        return r.titles.empty() ? std::string("(none)") : r.titles.front();
    };
    EXPECT_EQ(first_title(Fetch{Fetch::Price{"eth", std::nullopt, prices::Asked{prices::Asked::Coin{"ethereum", "Ethereum", 1}}}}),
              "3,000.50 USD");
    EXPECT_EQ(first_title(Fetch{Fetch::Air{std::string("tokyo"), false}}), "Good · AQI 20");
    EXPECT_EQ(first_title(Fetch{Fetch::Air{std::string("atlantis"), false}}), "No Place Called “atlantis”");
    // The address row (or, within an earlier lookup's minute, its outcome) is the public-address row.
    const Items ip = ports.fetch(Fetch{Fetch::PublicIp{}});
    ASSERT_EQ(ip.size(), 1u);
    const std::string_view ip_kind =
        ip[0].as<Item::Answer>() ? ip[0].as<Item::Answer>()->kind : ip[0].as<Item::Command>()->command.kind;
    EXPECT_EQ(ip_kind, "Public IP");
    const Rows online = read(ports.fetch(Fetch{Fetch::Online{}}));
    EXPECT_FALSE(online.titles.empty());
    EXPECT_EQ(online.titles.back(), "Open Wi-Fi Settings");
}

}  // namespace
}  // namespace quick_panel
