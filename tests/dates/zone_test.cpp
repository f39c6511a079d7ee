#include "dates/zone.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/env_guard.h"

namespace dates {
namespace {

using namespace std::literals;
using std::chrono::December;
using std::chrono::February;
using std::chrono::hours;
using std::chrono::January;
using std::chrono::July;
using std::chrono::March;
using std::chrono::minutes;
using std::chrono::October;
using std::chrono::September;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

std::int64_t utc(Day d, int hour, int minute = 0) {
    return sys_seconds{sys_days{d} + hours{hour} + minutes{minute}}.time_since_epoch().count();
}

TEST(Zone, OffsetsFollowDaylightSaving) {
    EXPECT_EQ(offset_at("Europe/Berlin", utc(2026y / January / 15, 12)), 3600);
    EXPECT_EQ(offset_at("Europe/Berlin", utc(2026y / July / 15, 12)), 7200);
    EXPECT_EQ(offset_at("offset:-18000", 0), -18000);
    EXPECT_EQ(offset_at("offset:+3600", 0), 3600);
    EXPECT_EQ(offset_at("offset:abc", 0), std::nullopt);
    EXPECT_EQ(offset_at("offset:90000", 0), std::nullopt);
    EXPECT_EQ(offset_at("Not/AZone", 0), std::nullopt);
    EXPECT_EQ(offset_at("", 0), std::nullopt);
}

TEST(Zone, WallClockTimesInGapsAndOverlaps) {
    // Berlin skips 02:00-03:00 on March 29, 2026 and repeats 02:00-03:00 on October 25.
    EXPECT_EQ(instant_of("Europe/Berlin", 2026y / March / 29, 2 * 3600 + 1800), std::nullopt);
    EXPECT_EQ(instant_of("Europe/Berlin", 2026y / March / 29, 3 * 3600), utc(2026y / March / 29, 1));
    EXPECT_EQ(instant_of("Europe/Berlin", 2026y / October / 25, 2 * 3600 + 1800), utc(2026y / October / 25, 0, 30));
    // Santiago's clocks go from 00:00 to 01:00 on September 6, 2026: that midnight does not exist.
    EXPECT_EQ(instant_of("America/Santiago", 2026y / September / 6, 0), std::nullopt);
    EXPECT_EQ(instant_of("UTC", 2026y / February / 30, 0), std::nullopt);
    EXPECT_EQ(day_at("America/Los_Angeles", utc(2026y / January / 1, 5)), 2025y / December / 31);
}

TEST(Zone, LocalZoneReadsTz) {
    testing_support::EnvGuard tz("TZ", ":Asia/Tokyo");
    EXPECT_EQ(local_zone(), "Asia/Tokyo");
}

}  // namespace
}  // namespace dates
