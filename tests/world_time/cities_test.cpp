#include <gtest/gtest.h>

#include <set>

#include "tests/world_time/env.h"

namespace {

using world_time_test::env;

TEST(WorldTimeKey, FoldsNamesAndTypedText) {
    const std::pair<const char*, const char*> cases[] = {
        {"St. Petersburg", "saint petersburg"},
        {"Saint-\u00c9tienne", "saint etienne"},
        {"\u00c6r\u00f8sk\u00f8bing", "aeroskobing"},
        {"Stra\u00dfe", "strasse"},
        {"\u0141\u00f3d\u017a", "lodz"},
        {"  New   York  ", "new york"},
        {"---", ""},
        {"???", ""},
        {"Xi'an", "xian"},
        {"N\u2019Djamena", "ndjamena"},
        {"\u2018quoted", "quoted"},  // the left quotation mark is a break
        {"ste foy", "ste foy"},      // only the whole word "st" expands
        {"\u0130stanbul", "i stanbul"},  // capital I with dot: i and a combining dot
        {"\u1e29ebron", "\u1e29ebron"},  // outside the fold table: unchanged
        {"\u041c\u043e\u0441\u043a\u0432\u0430", "\u043c\u043e\u0441\u043a\u0432\u0430"},
        {"\u6771\u4eac", "\u6771\u4eac"},
        {"\ub3c4\ucfc4", "\ub3c4\ucfc4"},
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(world_time::key(text), folded) << text;
}

TEST(WorldTimeTable, ParsesCountriesAndCityLines) {
    const std::string text =
        "# credit\n"
        "@GB\tUnited Kingdom\r\n"
        "@XX no tab\n"
        "@US\tUnited States \n"
        "London\t\tGB\tWestminster\t7994104\tEurope/London\t51.5\t-0.12\t\u30ed\u30f3\u30c9\u30f3,,\u4f26\u6566\n"
        "Krak\u00f3w\tKrakow\tPL\tLesser Poland\t755525\tEurope/Warsaw\tx\t19.96\n"
        "Seven\tcolumns\tGB\tstate\t1\tEurope/London\t1.0\n"
        "\n"
        "Same\tSame\tUS\t\t1\tAmerica/Chicago\t1\t2\t\textra\n";
    const auto table = world_time::parse(text);
    ASSERT_EQ(table.countries.size(), 2u);
    EXPECT_EQ(table.countries[0].code, "GB");
    EXPECT_EQ(table.countries[0].name, "United Kingdom");
    EXPECT_EQ(table.countries[1].name, "United States ");  // names are not trimmed
    EXPECT_EQ(table.countries[1].key, "united states");
    ASSERT_EQ(table.cities.size(), 3u);
    const auto& london = table.cities[0];
    EXPECT_EQ(london.key, "london");
    EXPECT_FALSE(london.ascii_key);
    EXPECT_EQ(london.cjk, (std::vector<std::string_view>{"\u30ed\u30f3\u30c9\u30f3", "\u4f26\u6566"}));
    EXPECT_FLOAT_EQ(london.lon, -0.12f);
    const auto& krakow = table.cities[1];
    EXPECT_EQ(krakow.key, "krakow");  // the ASCII key equals it: not kept
    EXPECT_FALSE(krakow.ascii_key);
    EXPECT_EQ(krakow.lat, 0.0f);  // unreadable coordinate
    EXPECT_TRUE(krakow.cjk.empty());
    EXPECT_EQ(table.cities[2].state_key, "");
    EXPECT_TRUE(table.cities[2].cjk.empty());
}

TEST(WorldTimeTable, BuiltInTableIsOrderedAndComplete) {
    const auto& table = world_time::places();
    EXPECT_GT(table.cities.size(), 7000u);
    EXPECT_GT(table.countries.size(), 200u);
    std::set<std::string_view> codes;
    for (const auto& c : table.countries)
        EXPECT_TRUE(codes.insert(c.code).second) << c.code;
    std::set<std::string_view> zones;
    for (const auto& city : table.cities) {
        EXPECT_TRUE(codes.count(city.country)) << city.name;
        zones.insert(city.zone);
    }
    // Every zone of the table is one the zone database knows, directly or by its older name.
    const auto e = env();
    for (auto zone : zones)
        EXPECT_TRUE(world_time::known(zone, e)) << zone;
    EXPECT_EQ(table.cities.front().name, "Tokyo");
}

TEST(WorldTimeZones, KnownFallsBackToOlderNames) {
    auto e = env();
    e.offset = [](std::string_view zone, std::int64_t) -> std::optional<std::int32_t> {
        if (zone == "Europe/Kiev")
            return 7200;
        return std::nullopt;
    };
    EXPECT_EQ(world_time::known("Europe/Kyiv", e), "Europe/Kiev");
    EXPECT_EQ(world_time::known("Europe/Kiev", e), "Europe/Kiev");
    EXPECT_FALSE(world_time::known("America/Nuuk", e));
    EXPECT_FALSE(world_time::known("Mars/Olympus", env()));
    EXPECT_FALSE(world_time::known(std::string_view("Europe/London\0x", 15), env()));
    EXPECT_EQ(world_time::known("offset:3600", env()), "offset:3600");
}

TEST(WorldTimeLabels, FollowTheCountryRules) {
    const auto table = world_time::parse(
        "@SG\tSingapore\n@GB\tUnited Kingdom\n@US\tUnited States\n@ZZ\t\n"
        "Washington\t\tUS\tDistrict of Columbia\t1\tAmerica/New_York\t0\t0\n"
        "New York City\t\tUS\tNew York\t1\tAmerica/New_York\t0\t0\n"
        "Los Angeles\t\tUS\tCalifornia\t1\tAmerica/Los_Angeles\t0\t0\n"
        "Nowhere\t\tUS\t\t1\tAmerica/Chicago\t0\t0\n"
        "Singapore\t\tSG\t\t1\tAsia/Singapore\t0\t0\n"
        "London\t\tGB\tWestminster\t1\tEurope/London\t0\t0\n"
        "Blank\t\tZZ\t\t1\tUTC\t0\t0\n"
        "Lost\t\tQQ\t\t1\tUTC\t0\t0\n");
    const char* expected[] = {"Washington, D.C.", "New York City",        "Los Angeles, California", "Nowhere",
                              "Singapore",        "London, United Kingdom", "Blank",                 "Lost"};
    ASSERT_EQ(table.cities.size(), std::size(expected));
    for (std::size_t i = 0; i < table.cities.size(); ++i)
        EXPECT_EQ(world_time::city_label(table.cities[i], table), expected[i]);
}

TEST(WorldTimeByZone, OnePerOffsetNearestTheTopAtMostSix) {
    const auto& table = world_time::places();
    const auto e = env();
    for (const char* prefix : {"s", "san", "port", "new", "tok"}) {
        const auto found = world_time::by_zone(table.cities, prefix, e);
        EXPECT_LE(found.size(), 6u);
        std::set<std::int32_t> offsets;
        const world_time::City* previous = nullptr;
        for (const auto* city : found) {
            EXPECT_TRUE(city->key.starts_with(prefix) || (city->ascii_key && city->ascii_key->starts_with(prefix)));
            const auto offset = e.offset_of(*world_time::known(city->zone, e), e.now);
            EXPECT_TRUE(offsets.insert(*offset).second) << city->name;
            if (previous) {
                EXPECT_LT(previous, city);  // table order
            }
            // No earlier city with this prefix shares the chosen city's offset.
            for (const auto* c = table.cities.data(); c < city; ++c) {
                if (c->key.starts_with(prefix) && c->zone == city->zone)
                    ADD_FAILURE() << c->name << " before " << city->name;
            }
            previous = city;
        }
    }
    EXPECT_EQ(world_time::by_zone(table.cities, "s", e).size(), 6u);
}

}  // namespace
