#include "sun/sun.h"

#include <cmath>

namespace sun {
namespace {

constexpr double kTwoPiOverYear = 0.01721420632103996;  // 2 pi / 365
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
// cos(90.833 degrees): the sun's centre half a degree below the horizon, for refraction and its radius.
constexpr double kCosZenith = -0.014538080502496963;
constexpr double kMinutesPerDegree = 4.0;
constexpr double kNoonMinutes = 720.0;
constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

Times times(std::chrono::year_month_day day, double latitude, double longitude) {
    using std::chrono::January;
    using std::chrono::sys_days;
    if (!day.ok())
        return {};
    const sys_days midnight{day};
    const auto n = (midnight - sys_days{day.year() / January / 1}).count() + 1;
    const double g = kTwoPiOverYear * static_cast<double>(n - 1);

    const double eqtime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                    0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
    const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                        0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    const double phi = latitude * kRadiansPerDegree;
    const double x = kCosZenith / (std::cos(phi) * std::cos(decl)) - std::tan(phi) * std::tan(decl);
    if (!(std::fabs(x) <= 1.0))
        return {};
    const double ha = std::acos(x) * kDegreesPerRadian;

    const std::int64_t base = std::int64_t{midnight.time_since_epoch().count()} * kSecondsPerDay;
    auto instant = [&](double minutes) { return base + static_cast<std::int64_t>(std::round(minutes * 60.0)); };
    return Times{instant(kNoonMinutes - kMinutesPerDegree * (longitude + ha) - eqtime),
                 instant(kNoonMinutes - kMinutesPerDegree * (longitude - ha) - eqtime)};
}

}  // namespace sun
