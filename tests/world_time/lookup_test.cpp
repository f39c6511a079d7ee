#include <gtest/gtest.h>

#include "tests/world_time/env.h"

namespace {

using world_time::Place;
using world_time_test::env;
using world_time_test::labels;
using Labels = std::vector<std::string>;

TEST(WorldTimeFind, FixedOffsetsAndAbbreviations) {
    const auto e = env();
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"utc", "UTC", "UTC"},
        {"gmt", "GMT", "UTC"},
        {"gmt+1", "UTC+1", "offset:3600"},
        {"utc-3:30", "UTC-3:30", "offset:-12600"},
        {"utc + 5:30", "UTC+5:30", "offset:19800"},
        {"gmt-0500", "UTC-5", "offset:-18000"},
        {"utc+14", "UTC+14", "offset:50400"},
        {"utc+5:05", "UTC+5:05", "offset:18300"},
        {"pst", "Pacific Time", "America/Los_Angeles"},
        {"JST", "Japan Time", "Asia/Tokyo"},
    };
    for (const auto& [text, label, zone] : cases) {
        const auto found = world_time::find(text, false, e);
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(found[0], (Place{label, zone, std::nullopt})) << text;
    }
    // Malformed offsets fall through to the ordinary lookup, which finds nothing.
    for (const char* text : {"utc+15", "utc+25", "utc+5:75", "utc5", "utc+-5", "utc+x"})
        EXPECT_TRUE(world_time::find(text, false, e).empty()) << text;
}

TEST(WorldTimeFind, TheUsersPlace) {
    for (const char* text : {"here", "Local", "my time", "local time"}) {
        const auto found = world_time::find(text, false, env("Asia/Kolkata"));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], (Place{"Here", "Asia/Kolkata", std::nullopt}));
    }
    EXPECT_EQ(world_time::find("here", false, env(""))[0].zone, "UTC");
}

TEST(WorldTimeFind, CitiesCountriesAndStates) {
    const auto e = env();
    struct Case {
        const char* text;
        bool loose;
        Labels expected;
    };
    const Case cases[] = {
        {"London", false, {"London, United Kingdom", "London, Canada"}},
        {"london ontario", false, {"London, Canada"}},
        {"london uk", false, {"London, United Kingdom"}},
        {"london ca", false, {"London, Canada"}},
        {"japan", false, {"Japan"}},
        {"california", false, {"California"}},
        {"texas", false, {"Houston, Texas", "El Paso, Texas"}},
        {"st petersburg", false, {"St. Petersburg, Russia", "St. Petersburg, Florida"}},
        {"ny", false, {"New York City"}},
        {"kiev", false, {"Kyiv, Ukraine"}},
        {"\u6771\u4eac", false, {"Tokyo, Japan"}},
        {"tok", false, {}},
        {"???", true, {}},
        {"zzzz", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(world_time::find(c.text, c.loose, e)), c.expected) << c.text;
}

TEST(WorldTimeFind, SpringfieldKeepsOnePerOffset) {
    const auto found = world_time::find("springfield", false, env());
    ASSERT_FALSE(found.empty());
    std::set<std::string> zones;
    for (const auto& p : found)
        EXPECT_TRUE(zones.insert(p.zone).second);
    // Missouri (Central) is larger than Illinois (also Central): Illinois is dropped.
    const auto l = labels(found);
    EXPECT_NE(std::find(l.begin(), l.end(), "Springfield, Missouri"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "Springfield, Massachusetts"), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "Springfield, Illinois"), l.end());
}

TEST(WorldTimeFind, CountriesSortEastToWest) {
    const auto e = env();
    for (const char* country : {"usa", "russia", "georgia"}) {
        const auto found = world_time::find(country, false, e);
        ASSERT_FALSE(found.empty()) << country;
        EXPECT_LE(found.size(), 6u);
    }
    const auto usa = world_time::find("usa", false, e);
    EXPECT_EQ(usa.size(), 6u);
    for (std::size_t i = 1; i < usa.size(); ++i)
        EXPECT_GT(*e.offset_of(usa[i - 1].zone, e.now), *e.offset_of(usa[i].zone, e.now));
    const auto russia = world_time::find("russia", false, e);
    EXPECT_EQ(russia.size(), 6u);
    for (std::size_t i = 1; i < russia.size(); ++i)
        EXPECT_GT(*e.offset_of(russia[i - 1].zone, e.now), *e.offset_of(russia[i].zone, e.now));
    // The country first, then the US state as a single place; the table's
    // Georgia has one offset, so both are single places named "Georgia".
    const auto georgia = world_time::find("georgia", false, e);
    ASSERT_EQ(georgia.size(), 2u);
    EXPECT_EQ(georgia[0], (Place{"Georgia", "Asia/Tbilisi", georgia[0].coords}));
    EXPECT_EQ(georgia[1], (Place{"Georgia", "America/New_York", georgia[1].coords}));
    EXPECT_TRUE(georgia[0].coords && georgia[1].coords);
}

TEST(WorldTimeFind, LooseFindsPrefixesOnePerOffset) {
    const auto e = env();
    const auto found = world_time::find("tok", true, e);
    ASSERT_FALSE(found.empty());
    EXPECT_LE(found.size(), 3u);
    EXPECT_EQ(found[0].label, "Tokyo, Japan");
    const auto lond = world_time::find("lond", true, e);
    EXPECT_EQ(labels(lond), (Labels{"London, United Kingdom", "Londrina, Brazil", "London, Canada"}));
    EXPECT_TRUE(world_time::find("lond", false, e).empty());
    EXPECT_TRUE(world_time::find("lo", true, e).empty());  // under three bytes: no prefix search
}

TEST(WorldTimeFind, DropsPlacesWhoseZoneIsUnknown) {
    auto e = env();
    e.offset = [](std::string_view zone, std::int64_t) -> std::optional<std::int32_t> {
        if (zone == "Asia/Tokyo")
            return std::nullopt;
        return 0;
    };
    EXPECT_TRUE(world_time::find("tokyo", false, e).empty());
    EXPECT_TRUE(world_time::find("jst", false, e).size() == 1);  // abbreviations are not checked
}

TEST(WorldTimeLocate, FirstPlaceWithCoordinates) {
    const auto e = env();
    auto located = world_time::locate_zoned("tokyo", e);
    ASSERT_TRUE(located);
    EXPECT_EQ(located->label, "Tokyo, Japan");
    EXPECT_EQ(located->zone, "Asia/Tokyo");
    EXPECT_NEAR(located->lat, 35.69, 0.01);
    EXPECT_FALSE(world_time::locate("utc+2", e));
    EXPECT_TRUE(world_time::locate("tokyo", e)->zone.empty());

    auto here = world_time::here(env("America/Argentina/Buenos_Aires"));
    ASSERT_TRUE(here);
    EXPECT_EQ(here->label, "Buenos Aires, Argentina");
    here = world_time::here(env("Asia/Calcutta"));  // through the nickname table
    ASSERT_TRUE(here);
    EXPECT_EQ(here->label, "Kolkata, India");
    EXPECT_FALSE(world_time::here(env("Etc/GMT+12")));
}

TEST(WorldTimeComplete, FirstTableNameBeginningWithTheText) {
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"  TO", "Tokyo"}, {"t", std::nullopt}, {"", std::nullopt}, {"japa", "Japan"}, {"qqqq", std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(world_time::complete(typed), expected) << typed;
    const std::tuple<const char*, const char*, std::optional<std::string>> rests[] = {
        {"Tokyo", "to", "kyo"},
        {"Tokyo", "TOK", "yo"},
        {"Tokyo", "Tokyo", std::nullopt},
        {"Tokyo", "x", std::nullopt},
        {"S\u00e3o Paulo", "s\u00e3", "o Paulo"},
    };
    for (const auto& [full, typed, expected] : rests)
        EXPECT_EQ(world_time::rest_of(full, typed), expected) << full << " " << typed;
}

TEST(WorldTimeHint, PicksACityWhoseClockDiffers) {
    EXPECT_EQ(world_time::hint("", env("Europe/London")), "new york");
    EXPECT_EQ(world_time::hint("", env("America/New_York")), "london");
    EXPECT_EQ(world_time::hint("london", env("Europe/London")), "new york");
    EXPECT_EQ(world_time::hint("new york", env("Europe/London")), "tokyo");
    auto e = env("Europe/London");
    e.offset = [](std::string_view, std::int64_t) -> std::optional<std::int32_t> { return 0; };
    EXPECT_FALSE(world_time::hint("", e));
}

}  // namespace
