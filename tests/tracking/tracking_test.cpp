// Parcel numbers and their carriers; flight numbers and their status pages.

#include <gtest/gtest.h>

#include "flights/flights.h"
#include "tracking/tracking.h"

namespace {

std::vector<std::string> names(std::string_view text, std::string_view currency = "") {
    std::vector<std::string> out;
    for (const auto& c : tracking::carriers(text, currency))
        out.emplace_back(c.name);
    return out;
}

TEST(Tracking, NumbersAndCarriers) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* currency;
        V want;
    } cases[] = {
        {"1Z999AA10123456784", "", {"UPS", "17TRACK"}},
        {"track 1Z 999 AA1 012 3456 784", "", {"UPS", "17TRACK"}},
        {"1z999aa10123456784", "", {"UPS", "17TRACK"}},
        {"1Z999AA1012345678", "", {}},
        {"TBA123456789000", "", {"Amazon", "17TRACK"}},
        {"TBA12345", "", {}},
        {"RR123456789US", "", {"USPS", "17TRACK"}},
        {"RR123456789JP", "", {"Japan Post", "17TRACK"}},
        {"RR123456789GB", "", {"Royal Mail", "17TRACK"}},
        {"RR123456789DE", "", {"17TRACK"}},
        {"9400111899223456789012", "", {"USPS", "FedEx", "17TRACK"}},
        {"1400111899223456789012", "", {"FedEx", "17TRACK"}},
        {"140011189922345678901", "", {}},
        {"1234567890", "", {"DHL", "17TRACK"}},
        {"1234567890", "JPY", {"Sagawa Express", "DHL", "17TRACK"}},
        {"123456789012", "", {"FedEx", "Yamato Transport", "Japan Post", "17TRACK"}},
        {"123456789012", "JPY", {"Yamato Transport", "Japan Post", "Sagawa Express", "FedEx", "17TRACK"}},
        {"12345678901", "", {}},
        {"12345678901", "JPY", {"Japan Post", "Sagawa Express", "17TRACK"}},
        {"1234-5678-9012", "", {}},
        {"tracking 1234-5678-9012", "", {"FedEx", "Yamato Transport", "Japan Post", "17TRACK"}},
        {"123456789", "", {}},
        {"12345678901234567890123456789012345", "", {}},
        {"ABCDEFGHIJK", "", {}},
        {"AB1234567890123", "", {}},
        {"1Z999AA10123456784 x", "", {}},
        {"track 1Z999AA1012345678&x=1", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(c.text, c.currency), c.want) << c.text;
    const auto ups = tracking::carriers("track 1z 999 aa1 012 3456 784", "");
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[0].url, "https://www.ups.com/track?tracknum=1Z999AA10123456784");
    EXPECT_EQ(ups[1].url, "https://t.17track.net/en#nums=1Z999AA10123456784");
    EXPECT_EQ(tracking::carriers("RR123456789JP", "")[0].url,
              "https://trackings.post.japanpost.jp/services/srv/search/direct?reqCodeNo1=RR123456789JP&locale=en");
}

TEST(Flights, QueriesThatNameAFlight) {
    using A = std::optional<flights::Asked>;
    auto f = [](const char* code, const char* number, std::optional<std::string_view> airline) {
        return A(flights::Asked{code, number, airline});
    };
    struct Case {
        const char* query;
        A want;
    } cases[] = {
        {"ua 123", f("UA", "123", "United")},
        {"UA123", f("UA", "123", "United")},
        {"ba0012", f("BA", "12", "British Airways")},
        {"ba 0000", std::nullopt},
        {"dl 100", std::nullopt},
        {"flight dl 100", f("DL", "100", "Delta")},
        {"dl 100 flight", std::nullopt},
        {"flight status ua 123", f("UA", "123", "United")},
        {"ua 123 flight status", f("UA", "123", "United")},
        {"flight KLM 605", f("KLM", "605", std::nullopt)},
        {"KLM 605", std::nullopt},
        {"xy 123", std::nullopt},
        {"flight xy 123", f("XY", "123", std::nullopt)},
        {"ua 12345", std::nullopt},
        {"united airlines 123", std::nullopt},
        {"ua 123a", f("UA", "123", "United")},
        {"", std::nullopt},
        {"flight ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flights::asked(c.query), c.want) << c.query;
    const auto pages = flights::pages("BA", "117");
    EXPECT_EQ(pages[0].first, "FlightAware");
    EXPECT_EQ(pages[0].second, "https://www.flightaware.com/live/flight/BA117");
    EXPECT_EQ(pages[1].second, "https://www.flightradar24.com/data/flights/ba117");
    EXPECT_EQ(pages[2].second, "https://www.google.com/search?q=BA117+flight+status");
}

}  // namespace
