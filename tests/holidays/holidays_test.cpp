// Countries named in questions, the reading of holiday answers and the
// per-year cache against a stub holiday service on 127.0.0.1.

#include "holidays/holidays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/env_guard.h"
#include "support/stub_http.h"
#include "web_get/cache_file.h"

namespace {

using namespace std::chrono;
using testing_support::StubHttp;
using Pair = std::optional<std::pair<std::string, std::string>>;

constexpr const char* kJapan2025 = R"([
 {"date":"2025-01-01","localName":"元日","name":"New Year's Day","countryCode":"JP","global":true},
 {"date":"2025-01-13","localName":"成人の日","name":"Coming of Age Day","global":true}
])";

TEST(HolidayCountry, WordsNamesAndTheRegion) {
    struct Case {
        std::optional<std::string_view> text;
        std::optional<std::string> region;
        Pair want;
    } cases[] = {
        {"usa", {}, std::pair("US", "United States")},
        {"us", {}, std::pair("US", "United States")},
        {"USA", {}, std::nullopt},
        {"uk", {}, std::pair("GB", "United Kingdom")},
        {"日本", {}, std::pair("JP", "Japan")},
        {"한국", {}, std::pair("KR", "South Korea")},
        {"japan", {}, std::pair("JP", "Japan")},
        {"JAPAN", {}, std::pair("JP", "Japan")},
        {"united states", {}, std::pair("US", "United States")},
        {"atlantis", {}, std::nullopt},
        {"", {}, std::nullopt},
        {std::nullopt, std::string("IS"), std::pair("IS", "Iceland")},
        {std::nullopt, std::string("QQ"), std::pair("QQ", "QQ")},
        {std::nullopt, std::string(""), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holidays::country(c.text, c.region), c.want) << c.text.value_or("(none)");
}

TEST(HolidayRead, MembersRunsAndShape) {
    const auto list = holidays::read(R"j([
        {"date":"2025-01-01","localName":"Nýársdagur","name":"New Year's Day"},
        {"date":"2025-01-01","name":"New Year (regional)","global":true},
        {"date":"2025-04-17","name":"Maundy Thursday","global":false},
        {"date":"2025-04-18","name":"Good Friday","global":"yes","localName":5},
        {"date":"2025-4-21","name":"Bad date"},
        {"date":"2025-02-30","name":"No such day"},
        {"date":20250501,"name":"Number date"},
        {"date":"2025-05-01"},
        7,
        {"date":"2025-01-01","name":"Same date, not in a run"}
    ])j");
    ASSERT_TRUE(list);
    const std::vector<holidays::Holiday> want = {
        {"New Year's Day", "Nýársdagur", year(2025) / 1 / 1},
        {"Good Friday", "", year(2025) / 4 / 18},
        {"Same date, not in a run", "", year(2025) / 1 / 1},
    };
    EXPECT_EQ(*list, want);
    for (const char* bad : {"", "{}", "<html>", R"({"type":"error","status":404})", "[1,"})
        EXPECT_FALSE(holidays::read(bad)) << bad;
}

class HolidayYear : public testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_WEB_BASE", stub.base());
        std::filesystem::remove_all(std::filesystem::path(holidays::file_of("JP", 2025)).parent_path());
    }
    StubHttp stub;
    testing_support::EnvGuard env_;
};

TEST_F(HolidayYear, DownloadsOnceThenAnswersFromTheFile) {
    stub.serve("/api/v3/PublicHolidays/2025/JP", {200, kJapan2025});
    auto first = holidays::year("JP", 2025);
    ASSERT_TRUE(std::holds_alternative<std::vector<holidays::Holiday>>(first));
    EXPECT_EQ(std::get<0>(first).size(), 2u);
    EXPECT_EQ(web_get::read_file(holidays::file_of("JP", 2025)), std::string(kJapan2025));
    EXPECT_TRUE(holidays::file_of("JP", 2025).ends_with("/Holidays/JP-2025.json"));

    stub.serve("/api/v3/PublicHolidays/2025/JP", {500, "down", "text/plain"});  // offline now
    EXPECT_EQ(holidays::year("JP", 2025), first);
    EXPECT_EQ(stub.count("/api/v3/PublicHolidays/2025/JP"), 1);
}

TEST_F(HolidayYear, FailuresAreNotCached) {
    struct Case {
        const char* name;
        StubHttp::Reply reply;
        bool error;  // else an empty list
    } cases[] = {
        {"server error", {500, kJapan2025}, true},
        {"unknown country", {404, "", "text/plain"}, true},
        {"empty body", {200, ""}, true},
        {"time-out", {200, kJapan2025, "application/json", std::chrono::milliseconds(8000)}, true},
        {"html page", {200, "<html>captive portal</html>", "text/html"}, false},
        {"not an array", {200, R"({"holidays":[]})"}, false},
    };
    for (const auto& c : cases) {
        stub.serve("/api/v3/PublicHolidays/2025/JP", c.reply);
        auto r = holidays::year("JP", 2025);
        if (c.error)
            EXPECT_EQ(r, holidays::Year(std::string(holidays::kFetchError))) << c.name;
        else
            EXPECT_EQ(r, holidays::Year(std::vector<holidays::Holiday>())) << c.name;
        EXPECT_FALSE(std::filesystem::exists(holidays::file_of("JP", 2025))) << c.name;
    }
    // A file that isn't a holiday list is fetched again instead of answering empty for good.
    ASSERT_TRUE(web_get::write_file(holidays::file_of("JP", 2025), "<html>"));
    stub.serve("/api/v3/PublicHolidays/2025/JP", {200, kJapan2025});
    auto r = holidays::year("JP", 2025);
    ASSERT_TRUE(std::holds_alternative<std::vector<holidays::Holiday>>(r));
    EXPECT_EQ(std::get<0>(r).size(), 2u);
}

TEST_F(HolidayYear, OnlyTwoCapitalsReachThePathAndTheAddress) {
    for (const char* code : {"jp", "../x", "J", "JPN", "J/", "", "..", "%2e"}) {
        EXPECT_EQ(holidays::year(code, 2025), holidays::Year(std::string(holidays::kFetchError))) << code;
    }
    EXPECT_TRUE(stub.seen().empty());
    EXPECT_EQ(holidays::year("JP", 0), holidays::Year(std::string(holidays::kFetchError)));
}

}  // namespace
