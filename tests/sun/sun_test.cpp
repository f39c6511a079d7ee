#include "sun/sun.h"

#include <gtest/gtest.h>

#include <vector>

namespace sun {
namespace {

using namespace std::literals;
using std::chrono::December;
using std::chrono::February;
using std::chrono::January;
using std::chrono::June;
using std::chrono::March;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::year_month_day;

std::int64_t utc(year_month_day d, seconds time_of_day) {
    return sys_seconds{sys_days{d} + time_of_day}.time_since_epoch().count();
}

struct Case {
    const char* place;
    year_month_day day;
    double latitude, longitude;
    std::int64_t sunrise, sunset;  // the approximation's instants, to the second
};

TEST(Times, MatchTheAlmanacAcrossTheGlobe) {
    const std::vector<Case> cases = {
        // Equator at the March equinox: 06:04:50 and 18:11:30 UTC (the equation of time shifts both).
        {"equator", 2026y / March / 20, 0.0, 0.0, utc(2026y / March / 20, 6h + 4min + 50s),
         utc(2026y / March / 20, 18h + 11min + 30s)},
        // Berlin at midsummer: 04:42 and 21:32 summer time.
        {"berlin", 2026y / June / 21, 52.52, 13.405, utc(2026y / June / 21, 2h + 42min + 34s),
         utc(2026y / June / 21, 19h + 32min + 51s)},
        // Sydney (151 east): the morning's sunrise, 05:40 local, lies on the previous UTC day.
        {"sydney", 2026y / December / 21, -33.87, 151.21, utc(2026y / December / 21, -5h - 19min - 12s),
         utc(2026y / December / 21, 9h + 5min + 11s)},
        // New York on a leap day: 06:31 and 17:46 eastern time.
        {"new york", 2024y / February / 29, 40.71, -74.0, utc(2024y / February / 29, 11h + 31min + 48s),
         utc(2024y / February / 29, 22h + 46min + 1s)},
        // Reykjavik on January 1: a short day, 11:25 to 15:35.
        {"reykjavik", 2026y / January / 1, 64.5, -21.9, utc(2026y / January / 1, 11h + 25min + 53s),
         utc(2026y / January / 1, 15h + 35min + 8s)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const Times t = times(c.day, c.latitude, c.longitude);
        ASSERT_TRUE(t.sunrise.has_value());
        ASSERT_TRUE(t.sunset.has_value());
        EXPECT_EQ(*t.sunrise, c.sunrise);
        EXPECT_EQ(*t.sunset, c.sunset);
    }
}

TEST(Times, PolarDayAndNightHaveNoTimes) {
    const struct {
        year_month_day day;
        double latitude;
    } polar[] = {{2026y / June / 21, 80.0},      {2026y / June / 21, -80.0}, {2026y / December / 21, 80.0},
                 {2026y / December / 21, -80.0}, {2026y / June / 21, 90.0},  {2026y / June / 21, 70.0}};
    for (const auto& p : polar) {
        SCOPED_TRACE(p.latitude);
        EXPECT_EQ(times(p.day, p.latitude, 15.0), Times{});
    }
    // The same latitude has both times at the equinox.
    const Times equinox = times(2026y / March / 20, 70.0, 15.0);
    EXPECT_TRUE(equinox.sunrise && equinox.sunset && *equinox.sunrise < *equinox.sunset);
    EXPECT_EQ(times(2026y / February / 30, 0.0, 0.0), Times{});
}

}  // namespace
}  // namespace sun
