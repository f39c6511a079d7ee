// Currency recognition, the ghost completion, conversion answers and the
// rates cache against a stub rate service on 127.0.0.1.

#include "currency/currency.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/env_guard.h"
#include "support/stub_http.h"
#include "web_get/cache_file.h"

namespace {

using testing_support::StubHttp;

constexpr const char* kLatest =
    R"({"amount":1.0,"base":"EUR","date":"2025-01-03","rates":{"USD":1.0352,"JPY":163.05,"GBP":0.8304,"HUF":412.3,"CHF":0.9377}})";

std::uint64_t now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

currency::Rates sample(std::uint64_t fetched, std::string date = "2025-01-03") {
    return {std::move(date), fetched, {{"EUR", 1.0}, {"USD", 1.0352}, {"JPY", 163.05}, {"GBP", 0.8304}}};
}

class Currency : public testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_WEB_BASE", stub.base());
        std::filesystem::remove(currency::cache_path());
        currency::forget();
    }
    void TearDown() override {
        // A background refresh must not outlive the stub.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (currency::refreshing() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        currency::forget();
    }
    void store(const currency::Rates& r) { ASSERT_TRUE(web_get::write_file(currency::cache_path(), currency::to_file(r))); }
    std::string file() { return web_get::read_file(currency::cache_path()).value_or("<none>"); }
    void wait_refresh() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (currency::refreshing() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(currency::refreshing());
    }

    StubHttp stub;
    testing_support::EnvGuard env_;
};

TEST(CurrencyWords, CodesSymbolsAndWords) {
    struct Case {
        const char* text;
        std::optional<std::string_view> code;
    } cases[] = {
        {"usd", "USD"}, {"Eur", "EUR"}, {"€", "EUR"}, {"¥", "JPY"}, {"dollars", "USD"}, {"EUROS", "EUR"},
        {"francs", "CHF"}, {"yuan", "CNY"}, {"pound", std::nullopt}, {" usd", std::nullopt}, {"xyz", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(currency::code(c.text), c.code) << c.text;
}

TEST(CurrencyWords, AmountsAndTheirCurrency) {
    struct Case {
        const char* text;
        bool bare;
        std::optional<std::pair<double, std::string_view>> want;
    } cases[] = {
        {"100 usd", false, std::pair(100.0, "USD")},
        {"100usd", false, std::pair(100.0, "USD")},
        {"usd 100", false, std::pair(100.0, "USD")},
        {"$5", false, std::pair(5.0, "USD")},
        {"5 $", false, std::pair(5.0, "USD")},
        {"1,000.50 dollars", false, std::pair(1000.5, "USD")},
        {"usd", true, std::pair(1.0, "USD")},
        {"usd", false, std::nullopt},
        {"-5 usd", false, std::nullopt},
        {"1.2.3 usd", false, std::nullopt},
        {". usd", false, std::nullopt},
        {"usd 10 x", false, std::nullopt},
        {"100 zz", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(currency::amount_of(c.text, c.bare), c.want) << c.text;
}

TEST(CurrencyWords, GhostCompletion) {
    struct Case {
        const char* query;
        std::optional<std::string> ghost;
    } cases[] = {
        {"100 usd", " in eur"},      {"100 usd ", "in eur"},     {"100 eur", " in usd"},
        {"100 usd i", "n eur"},      {"100 usd t", "o eur"},     {"100 usd in j", "py"},
        {"100 usd to g", "bp"},      {"100 USD IN J", "py"},     {"100 usd in jpy", std::nullopt},
        {"100 usd in zz", std::nullopt}, {"€5", " in usd"},      {"5€", " in usd"},
        {"usd", std::nullopt},       {"hello world", std::nullopt}, {"100 usd x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(currency::hint(c.query), c.ghost) << c.query;
}

TEST_F(Currency, AnswersFromTheCacheFile) {
    store(sample(now()));
    struct Case {
        const char* query;
        std::optional<std::string> locale;
        std::optional<std::tuple<std::string, std::string, std::string>> want;
    } cases[] = {
        {"100 usd in eur", std::nullopt,
         std::tuple("96.60 EUR", "96.60", "100 USD in EUR · ECB rate of 3 Jan")},
        {"  100 USD to eur ", std::nullopt, std::tuple("96.60 EUR", "96.60", "100 USD in EUR · ECB rate of 3 Jan")},
        {"usd in eur", std::nullopt, std::tuple("0.97 EUR", "0.97", "1 USD in EUR · ECB rate of 3 Jan")},
        {"100 eur in jpy", std::nullopt, std::tuple("16,305 JPY", "16305", "100 EUR in JPY · ECB rate of 3 Jan")},
        {"1234.5 eur in eur", std::nullopt, std::tuple("1234.50 EUR", "1234.50", "1234.5 EUR in EUR · ECB rate of 3 Jan")},
        {"12345.6 eur in eur", std::nullopt,
         std::tuple("12,345.60 EUR", "12345.60", "12,345.6 EUR in EUR · ECB rate of 3 Jan")},
        {"1,000 yen to dollars", std::nullopt, std::tuple("6.35 USD", "6.35", "1000 JPY in USD · ECB rate of 3 Jan")},
        // No typed target: the locale's currency, else USD (EUR for dollars).
        {"100 usd", std::string("EUR"), std::tuple("96.60 EUR", "96.60", "100 USD in EUR · ECB rate of 3 Jan")},
        {"100 usd", std::string("JPY"), std::tuple("15,751 JPY", "15751", "100 USD in JPY · ECB rate of 3 Jan")},
        {"100 eur", std::string("EUR"), std::tuple("103.52 USD", "103.52", "100 EUR in USD · ECB rate of 3 Jan")},
        {"100 usd", std::string("USD"), std::tuple("96.60 EUR", "96.60", "100 USD in EUR · ECB rate of 3 Jan")},
        {"100 usd", std::nullopt, std::tuple("96.60 EUR", "96.60", "100 USD in EUR · ECB rate of 3 Jan")},
        {"100 usd in xyz", std::nullopt, std::nullopt},
        {"100 usd in eur in gbp", std::nullopt, std::nullopt},
        {"100 usd in chf", std::nullopt, std::nullopt},  // CHF is not in these rates
        {"usd", std::nullopt, std::nullopt},
        {"what is love", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(currency::answer_with(c.query, c.locale), c.want) << c.query;
        EXPECT_FALSE(currency::conversion(c.query, c.locale).unreachable) << c.query << ": the rates are there";
    }
    EXPECT_EQ(stub.seen().size(), 0u) << "fresh rates need no download";
}

TEST_F(Currency, DateThatIsNotADayIsShownAsItIs) {
    store(sample(now(), "last friday"));
    auto a = currency::answer_with("1 eur in usd", std::nullopt);
    ASSERT_TRUE(a);
    EXPECT_EQ(std::get<2>(*a), "1 EUR in USD · ECB rate of last friday");
}

TEST_F(Currency, DownloadsWhenNothingIsCachedAndWritesTheFile) {
    stub.serve("/v1/latest", {200, kLatest});
    auto a = currency::answer_with("100 usd in eur", std::nullopt);
    ASSERT_TRUE(a);
    EXPECT_EQ(std::get<0>(*a), "96.60 EUR");
    EXPECT_EQ(stub.count("/v1/latest"), 1);

    const std::string bytes = file();
    EXPECT_EQ(bytes.find(' '), std::string::npos);
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_TRUE(bytes.starts_with(R"({"date":"2025-01-03","fetched":)")) << bytes;
    auto read = currency::from_file(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rates.at("EUR"), 1.0);
    EXPECT_EQ(read->rates.at("USD"), 1.0352);  // shortest form reads back exactly
    EXPECT_LE(now() - read->fetched, 60u);

    // Fresh now: a second question and a conversion download nothing.
    EXPECT_TRUE(currency::answer_with("5 gbp in usd", std::nullopt));
    EXPECT_TRUE(currency::convert("USD", "JPY", 10));
    EXPECT_EQ(stub.count("/v1/latest"), 1);
}

TEST_F(Currency, FailedDownloadsGiveNothingAndBackOff) {
    struct Case {
        const char* name;
        StubHttp::Reply reply;
    } cases[] = {
        {"server error", {500, R"({"date":"2025-01-03","rates":{"USD":1.0}})"}},
        {"html page", {200, "<html><body>Sign in to the network</body></html>", "text/html"}},
        {"no rates", {200, R"({"date":"2025-01-03","rates":{}})"}},
        {"rates not numbers", {200, R"({"date":"2025-01-03","rates":{"USD":"1.03"}})"}},
        {"date missing", {200, R"({"rates":{"USD":1.03}})"}},
        {"member twice", {200, R"({"date":"2025-01-03","rates":{"USD":1.03},"rates":{}})"}},
        {"cut off", {200, R"({"date":"2025-01-03","rates":{"USD":1.0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        currency::forget();
        std::filesystem::remove(currency::cache_path());
        stub.serve("/v1/latest", c.reply);
        const int before = stub.count("/v1/latest");
        EXPECT_FALSE(currency::answer_with("100 usd in eur", std::nullopt));
        EXPECT_EQ(stub.count("/v1/latest"), before + 1);
        EXPECT_FALSE(std::filesystem::exists(currency::cache_path())) << "nothing cached from a bad answer";
        // Within the back-off the next question gives nothing at once, and
        // is told apart from a query that is no conversion.
        EXPECT_FALSE(currency::answer_with("100 usd in eur", std::nullopt));
        EXPECT_TRUE(currency::conversion("100 usd in eur", std::nullopt).unreachable);
        EXPECT_TRUE(currency::conversion("5 €", std::nullopt).unreachable);
        EXPECT_FALSE(currency::conversion("100 usd in xyz", std::nullopt).unreachable);
        EXPECT_FALSE(currency::conversion("usd", std::nullopt).unreachable);
        EXPECT_FALSE(currency::convert("USD", "EUR", 1));
        EXPECT_EQ(stub.count("/v1/latest"), before + 1);
        // Equal codes need no rates at all.
        EXPECT_EQ(currency::convert("USD", "USD", 7.5), 7.5);
    }
}

TEST_F(Currency, StaleRatesAnswerAtOnceAndRefreshOnceInTheBackground) {
    store(sample(now() - 13 * 3600, "2024-12-01"));
    StubHttp::Reply slow{200, kLatest};
    slow.delay = std::chrono::milliseconds(300);
    stub.serve("/v1/latest", slow);

    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i)
        askers.emplace_back([] {
            auto a = currency::answer_with("100 usd in eur", std::nullopt);
            ASSERT_TRUE(a);
            EXPECT_EQ(std::get<0>(*a), "96.60 EUR");
        });
    for (auto& t : askers)
        t.join();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stub.count("/v1/latest") == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    wait_refresh();
    EXPECT_EQ(stub.count("/v1/latest"), 1);
    auto read = currency::from_file(file());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->date, "2025-01-03");
    auto fresh = currency::rates();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->date, "2025-01-03");
}

TEST_F(Currency, FailedRefreshKeepsThePreviousCache) {
    struct Case {
        const char* name;
        StubHttp::Reply reply;
    } cases[] = {
        {"server error", {500, "oops", "text/plain"}},
        {"malformed", {200, "{\"date\":"}},
        {"time-out", {200, kLatest, "application/json", std::chrono::milliseconds(8000)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        currency::forget();
        const auto old = sample(now() - 13 * 3600, "2024-12-01");
        store(old);
        const std::string before = file();
        stub.serve("/v1/latest", c.reply);
        const int asked = stub.count("/v1/latest");
        auto a = currency::answer_with("100 usd in eur", std::nullopt);
        ASSERT_TRUE(a) << "stale rates still answer";
        EXPECT_EQ(std::get<2>(*a), "100 USD in EUR · ECB rate of 1 Dec");
        wait_refresh();
        EXPECT_EQ(stub.count("/v1/latest"), asked + 1);
        EXPECT_EQ(file(), before);
        EXPECT_EQ(currency::rates(), old);
        wait_refresh();
        EXPECT_EQ(stub.count("/v1/latest"), asked + 1) << "no new attempt within the back-off";
    }
}

TEST(CurrencyFile, ReadingIsStrict) {
    struct Case {
        const char* name;
        const char* bytes;
        bool ok;
    } cases[] = {
        {"object", R"({"date":"2025-01-03","fetched":5,"rates":{"EUR":1,"USD":1.5}})", true},
        {"array", R"(["2025-01-03",5,{"EUR":1}])", true},
        {"other members ignored", R"({"x":[1],"date":"d","fetched":5,"rates":{}})", true},
        {"null rate skipped", R"({"date":"d","fetched":5,"rates":{"USD":null}})", true},
        {"member twice", R"({"date":"d","date":"e","fetched":5,"rates":{}})", false},
        {"rate twice", R"({"date":"d","fetched":5,"rates":{"USD":1,"USD":2}})", false},
        {"fetched missing", R"({"date":"d","rates":{}})", false},
        {"fetched negative", R"({"date":"d","fetched":-5,"rates":{}})", false},
        {"not json", "exchange", false},
        {"trailing bytes", R"({"date":"d","fetched":5,"rates":{}} x)", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(currency::from_file(c.bytes).has_value(), c.ok) << c.name;

    currency::Rates r{"2025-01-03", 42, {{"EUR", 1.0}, {"USD", 0.1 + 0.2}, {"NAN", std::nan("")}}};
    auto back = currency::from_file(currency::to_file(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rates.at("USD"), 0.1 + 0.2);
    EXPECT_FALSE(back->rates.contains("NAN"));
    EXPECT_NE(currency::to_file(r).find(R"("NAN":null)"), std::string::npos);
}

}  // namespace
