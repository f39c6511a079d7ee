// Price questions, the price formatter and the quote lookups against stub
// crypto, spot, quote and rate services on 127.0.0.1.

#include "prices/prices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "currency/currency.h"
#include "support/env_guard.h"
#include "support/stub_http.h"

namespace {

using testing_support::StubHttp;
using prices::Asked;

TEST(PriceQuestion, WhatIsAsked) {
    using Want = std::optional<std::pair<Asked, std::optional<std::string_view>>>;
    auto coin = [](const char* id, const char* name, double n = 1, std::optional<std::string_view> c = {}) {
        return Want(std::pair(Asked{Asked::Coin{id, name, n}}, c));
    };
    auto stock = [](const char* t, std::optional<std::string_view> c = {}) {
        return Want(std::pair(Asked{Asked::Stock{t}}, c));
    };
    struct Case {
        const char* s;
        Want want;
    } cases[] = {
        {"btc", coin("bitcoin", "Bitcoin")},
        {"sol", std::nullopt},
        {"sol price", coin("solana", "Solana")},
        {"price of sol", coin("solana", "Solana")},
        {"2 sol", coin("solana", "Solana", 2)},
        {"1 sol", std::nullopt},
        {"2,000 btc", coin("bitcoin", "Bitcoin", 2000)},
        {"eth in eur", coin("ethereum", "Ethereum", 1, "EUR")},
        {"eth to usd", coin("ethereum", "Ethereum", 1, "USD")},
        {"shiba inu", coin("shiba-inu", "Shiba Inu")},
        {"aapl stock", stock("aapl")},
        {"microsoft stock", stock("microsoft")},
        {"$brk.b", stock("BRK.B")},
        {"$brk/b", std::nullopt},
        {"stock price of tesla motors inc", stock("tesla motors inc")},
        {"price of apple", Want(std::pair(Asked{Asked::Named{"apple"}}, std::nullopt))},
        {"apple", std::nullopt},
        {"price of the biggest bank in the world", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prices::asked_what(c.s), c.want) << c.s;
}

TEST(PriceText, Amounts) {
    struct Case {
        double price;
        const char* code;
        const char* text;
    } cases[] = {
        {0.000123, "USD", "0.000123"}, {0.5, "USD", "0.500000"},  {1234.5, "USD", "1,234.50"},
        {12345.678, "USD", "12,346"},  {150, "JPY", "150"},        {1234, "KRW", "1,234"},
        {-1234.5, "USD", "-1,234.500000"}, {67120.5, "USD", "67,120"}, {67120.7, "USD", "67,121"}, {999.999, "USD", "1,000.00"},
        {std::nan(""), "USD", "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prices::amount(c.price, c.code), c.text) << c.price;
}

class Quotes : public testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_WEB_BASE", stub.base());
        prices::forget();
        currency::forget();
        std::filesystem::remove(currency::cache_path());
        stub.serve("/v1/latest", {200, R"({"date":"2025-01-03","rates":{"USD":1.25}})"});
    }
    StubHttp stub;
    testing_support::EnvGuard env_;
};

TEST_F(Quotes, CoinPricesSecondCurrencyAndTheCache) {
    stub.serve("/api/v3/simple/price",
               {200, R"({"bitcoin":{"usd":105154.375,"usd_24h_change":-1.234,"eur":84123.5,"eur_24h_change":-1.1}})"});
    auto got = prices::coin("bitcoin", "Bitcoin", std::nullopt, 1, std::string("EUR"));
    ASSERT_TRUE(std::holds_alternative<prices::Price>(got)) << std::get<std::string>(got);
    const auto& p = std::get<prices::Price>(got);
    EXPECT_EQ(p.value, 105154.375);
    EXPECT_EQ(p.currency, "USD");
    EXPECT_EQ(p.source, "84,124 EUR · CoinGecko");
    EXPECT_EQ(p.change, -1.234);
    EXPECT_EQ(p.link, "https://www.coingecko.com/en/coins/bitcoin");
    ASSERT_EQ(stub.seen().size(), 1u);
    EXPECT_EQ(stub.seen()[0], "/api/v3/simple/price?ids=bitcoin&vs_currencies=usd,usd,eur&include_24hr_change=true");

    // Within a minute the same question downloads nothing.
    EXPECT_EQ(prices::coin("bitcoin", "Bitcoin", std::nullopt, 1, std::string("EUR")), got);
    EXPECT_EQ(stub.count("/api/v3/simple/price"), 1);
    // A US locale: no second currency in the source.
    auto us = prices::coin("bitcoin", "2 Bitcoin", std::nullopt, 2, std::string("USD"));
    EXPECT_EQ(std::get<prices::Price>(us).source, "CoinGecko");
    EXPECT_EQ(std::get<prices::Price>(us).value, 2 * 105154.375);
    // No GBP price: the dollar price converted with the reference rates.
    stub.serve("/api/v3/simple/price", {200, R"({"bitcoin":{"usd":100.0}})"});
    prices::forget();
    auto eur = prices::coin("bitcoin", "Bitcoin", "EUR", 1, std::string("USD"));
    EXPECT_EQ(std::get<prices::Price>(eur).value, 80.0);
    EXPECT_EQ(std::get<prices::Price>(eur).change, std::nullopt);
}

TEST_F(Quotes, CoinIdsAreEncodedAndFailuresFallBack) {
    stub.serve("/api/v3/simple/price", {500, "{}"});
    stub.serve("/v2/prices/BTC-USD/spot", {200, R"({"data":{"amount":"100.50","currency":"USD"}})"});
    auto spot = prices::coin("bitcoin", "Bitcoin", "EUR", 2, std::string("USD"));
    ASSERT_TRUE(std::holds_alternative<prices::Price>(spot));
    EXPECT_EQ(std::get<prices::Price>(spot).source, "Coinbase");
    EXPECT_EQ(std::get<prices::Price>(spot).currency, "EUR");
    EXPECT_DOUBLE_EQ(std::get<prices::Price>(spot).value, 2 * 100.5 / 1.25);

    struct Case {
        const char* id;
        StubHttp::Reply spot;
        const char* error;
    } cases[] = {
        {"not-a-listed-coin&ids=bitcoin", {200, "{}"}, "CoinGecko didn't answer."},
        {"bitcoin", {500, "{}"}, "Neither CoinGecko nor Coinbase answered (no connection?)."},
        {"bitcoin", {200, R"({"data":{"amount":100}})"}, "Coinbase didn't say."},
        {"bitcoin", {200, "<html>"}, "Neither CoinGecko nor Coinbase answered (no connection?)."},
    };
    for (const auto& c : cases) {
        prices::forget();
        stub.serve("/v2/prices/BTC-USD/spot", c.spot);
        EXPECT_EQ(prices::coin(c.id, "x", std::nullopt, 1, std::string("USD")), prices::Lookup(std::string(c.error)))
            << c.id;
    }
    bool encoded = false;
    for (const auto& target : stub.seen())
        encoded = encoded || target.find("ids=not-a-listed-coin%26ids%3Dbitcoin&") != std::string::npos;
    EXPECT_TRUE(encoded) << "the id is one query value";
    // Failures are not cached: the next ask downloads again.
    const int before = stub.count("/api/v3/simple/price");
    prices::coin("bitcoin", "x", std::nullopt, 1, std::string("USD"));
    EXPECT_EQ(stub.count("/api/v3/simple/price"), before + 1);
}

TEST_F(Quotes, StocksCandidatesRegionAndCurrency) {
    stub.serve("/v1/finance/search", {200, R"({"quotes":[
        {"symbol":"TM","quoteType":"EQUITY"},{"symbol":"TM","quoteType":"EQUITY"},
        {"symbol":"TOYOF","quoteType":"OPTION"},{"symbol":"7203.T","quoteType":"EQUITY"},
        {"symbol":"TYT.L","quoteType":"EQUITY"}]})"});
    stub.serve("/v8/finance/chart/7203.T", {200, R"({"chart":{"result":[{"meta":{
        "regularMarketPrice":2650.5,"chartPreviousClose":2600,"longName":"Toyota Motor Corporation",
        "fullExchangeName":"Tokyo","currency":"JPY","symbol":"7203.T"}}]}})"});
    auto jp = prices::stock("toyota motor", std::nullopt, std::string("JP"));
    ASSERT_TRUE(std::holds_alternative<prices::Price>(jp)) << std::get<std::string>(jp);
    const auto& p = std::get<prices::Price>(jp);
    EXPECT_EQ(p.label, "Toyota Motor Corporation (7203.T)");
    EXPECT_EQ(p.currency, "JPY");
    EXPECT_EQ(p.source, "Tokyo · Yahoo Finance · may be delayed");
    EXPECT_NEAR(*p.change, 1.9423, 1e-3);
    EXPECT_EQ(p.link, "https://finance.yahoo.com/quote/7203.T");
    EXPECT_EQ(stub.count("/v8/finance/chart/TM"), 0) << "the region's exchange is tried first";

    // Ticker-like text stays first; at most three charts are asked for, each
    // on both hosts when the first fails.
    prices::forget();
    stub.serve("/v8/finance/chart/7203.T", {500, "{}"});
    const int tokyo = stub.count("/v8/finance/chart/7203.T");
    auto none = prices::stock("toyota", std::nullopt, std::string("US"));
    EXPECT_EQ(none, prices::Lookup(std::string("Yahoo Finance didn't answer (no connection, or it's changed).")));
    EXPECT_EQ(stub.count("/v8/finance/chart/TOYOTA"), 2);
    EXPECT_EQ(stub.count("/v8/finance/chart/TM"), 2);
    EXPECT_EQ(stub.count("/v8/finance/chart/7203.T"), tokyo + 2);
    EXPECT_EQ(stub.count("/v8/finance/chart/TYT.L"), 0);

    // A dollar quote asked in euros; no previous close, no change.
    stub.serve("/v8/finance/chart/AAPL", {200, R"({"chart":{"result":[{"meta":{
        "regularMarketPrice":189.5,"shortName":"Apple Inc.","exchangeName":"NMS","currency":"USD"}}]}})"});
    stub.serve("/v1/finance/search", {500, ""});
    prices::forget();
    auto apple = prices::stock("aapl", "EUR", std::string("US"));
    ASSERT_TRUE(std::holds_alternative<prices::Price>(apple));
    const auto& a = std::get<prices::Price>(apple);
    EXPECT_EQ(a.currency, "EUR");
    EXPECT_DOUBLE_EQ(a.value, 189.5 / 1.25);
    EXPECT_EQ(a.source, "189.50 USD · NMS · Yahoo Finance · may be delayed");
    EXPECT_EQ(a.label, "Apple Inc. (AAPL)");
    EXPECT_FALSE(a.change);
    EXPECT_EQ(prices::stock("apple inc", std::nullopt, std::string("US")),
              prices::Lookup(std::string("No stock called “apple inc” found.")));
}

}  // namespace
