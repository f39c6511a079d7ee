// Sun questions and the sunrise, sunset and daylight rows at a pinned moment.
#include <gtest/gtest.h>

#include <chrono>

#include "fixture.h"
#include "quick_panel/place_lookup.h"
#include "quick_panel/sun_rows.h"
#include "sun/sun.h"

namespace quick_panel {
namespace {

using namespace std::chrono;
using testing::read;
using testing::Rows;

TEST(SunQuestion, WordsAndPlaces) {
    using A = std::optional<std::pair<std::uint8_t, std::optional<std::string>>>;
    auto at = [](std::uint8_t k, const char* p) { return A(std::pair(k, std::optional<std::string>(p))); };
    struct Case {
        const char* query;
        A want;
    } cases[] = {
        {"When is sunset?", A(std::pair(std::uint8_t{1}, std::optional<std::string>()))},
        {"sunrise in paris", at(0, "paris")},
        {"sunrise at paris", at(0, "paris")},
        {"paris sunrise", at(0, "paris")},
        {"paris's sunrise", at(0, "paris")},
        {"sunrise and sunset tokyo", at(2, "tokyo")},
        {"the big old town square sunrise", std::nullopt},
        {"sunshine", std::nullopt},
        {"sunrise in", std::nullopt},
        {"sunset at ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sun_asked(c.query), c.want) << c.query;
}

TEST(SunRows, TimesUntilAndDaylight) {
    const year_month_day day = year(2025) / 3 / 20;
    const auto times = sun::times(day, 51.5f, -0.12f);
    ASSERT_TRUE(times.sunrise && times.sunset);
    struct Case {
        std::int64_t before;
        const char* in;
    } cases[] = {{59, "in 1 min"}, {3600, "in 1 h"}, {3660, "in 1 h 1 min"}, {1, "in 1 min"}};
    for (const auto& c : cases) {
        const SunAt at{*times.sunrise - c.before, "Europe/London", "en_US"};
        const Rows r = read(sun_rows(0, "London", "Europe/London", false, 51.5f, -0.12f, at));
        ASSERT_EQ(r.titles.size(), 1u);
        EXPECT_TRUE(r.titles[0].starts_with("Sunrise ")) << r.titles[0];
        EXPECT_EQ(r.titles[0].find("here"), std::string::npos) << "not asked about elsewhere";
        EXPECT_EQ(r.details[0], std::string("London · Today · ") + c.in);
    }
    // After today's sunset the sunset row names tomorrow's.
    const SunAt evening{*times.sunset + 60, "Europe/London", "en_US"};
    const Rows late = read(sun_rows(2, "London", "Europe/London", false, 51.5f, -0.12f, evening));
    ASSERT_EQ(late.titles.size(), 3u);
    EXPECT_TRUE(late.details[1].starts_with("London · Tomorrow · in ")) << late.details[1];
    const std::int64_t d = *times.sunset - *times.sunrise;
    EXPECT_EQ(late.titles[2],
              std::to_string(d / 3600) + " h " + std::to_string(d / 60 % 60) + " min of daylight");
    EXPECT_EQ(late.details[2], "London · today");

    // Named elsewhere in another zone: the user's own time beside it.
    const SunAt from_paris{*times.sunrise - 600, "Europe/Paris", "en_US"};
    const Rows named = read(sun_rows(0, "London", "Europe/London", true, 51.5f, -0.12f, from_paris));
    EXPECT_NE(named.titles[0].find(" here)"), std::string::npos) << named.titles[0];
}

TEST(SunRows, PolarDayHasNoSunrise) {
    const auto midsummer = sys_days(year(2025) / 6 / 21) + hours(12);
    const SunAt at{duration_cast<seconds>(midsummer.time_since_epoch()).count(), "Europe/Oslo", "en_US"};
    const Items items = sun_rows(2, "Tromsø", "Europe/Oslo", true, 69.65f, 18.96f, at);
    const Rows r = read(items);
    EXPECT_EQ(r.titles, (std::vector<std::string>{"Sunrise", "Sunset"}));
    EXPECT_EQ(r.details[0], "The sun doesn't rise there today");
    ASSERT_NE(items[0].as<Item::Command>(), nullptr);
}

TEST(SunSection, OwnPlaceFromTheZone) {
    testing::Fixture fx;
    fx.sources.zone = "Europe/London";
    const Output out = fx.run("sunset");
    ASSERT_FALSE(out.sections.empty());
    EXPECT_EQ(std::string(out.sections[0].title.view()), "Sun");
    EXPECT_TRUE(testing::rows_of(out, "Sun").at(0).starts_with("Sunset ") ||
                testing::rows_of(out, "Sun").at(0) == "Sunset");
    EXPECT_TRUE(testing::rows_of(fx.run("sunrise in atlantis"), "Sun").empty());
    EXPECT_TRUE(testing::rows_of(fx.run("sunrise in"), "Sun").empty());
}

// Places come from the world-time cities table, so cities that are no zone
// of their own (Kyoto, Manchester) are found, with their own coordinates.
TEST(PlaceLookup, NamedAndOwnPlacesFromTheCitiesTable) {
    const struct {
        const char* text;
        const char* label_start;  // empty: no place
        float lat, lon;
        const char* zone;
    } cases[] = {
        {"kyoto", "Kyoto", 35.03f, 135.75f, "Asia/Tokyo"},
        {"Manchester", "Manchester", 53.5f, -2.25f, "Europe/London"},
        {"paris", "Paris", 48.85f, 2.35f, "Europe/Paris"},
        {"atlantis", "", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto place = named_place(c.text);
        if (!*c.label_start) {
            EXPECT_EQ(place, std::nullopt);
            continue;
        }
        ASSERT_TRUE(place);
        EXPECT_TRUE(place->label.starts_with(c.label_start)) << place->label;
        EXPECT_NEAR(place->lat, c.lat, 0.1);
        EXPECT_NEAR(place->lon, c.lon, 0.1);
        EXPECT_EQ(place->zone, c.zone);
    }
    const auto own = own_place("Asia/Tokyo");
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->label.starts_with("Tokyo")) << own->label;
    EXPECT_EQ(own->zone, "Asia/Tokyo");
    EXPECT_EQ(own_place(""), std::nullopt);

    testing::Fixture fx;
    fx.sources.zone = "Asia/Tokyo";
    EXPECT_FALSE(testing::rows_of(fx.run("sunrise in kyoto"), "Sun").empty());
}

}  // namespace
}  // namespace quick_panel
