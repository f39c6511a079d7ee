#include "dates/zone.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

namespace dates {
namespace {

constexpr std::string_view kOffsetPrefix = "offset:";
constexpr std::int64_t kDay = 86400;

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

// The zone named by `zone`, or null when it names none.
std::unique_ptr<icu::TimeZone> make_zone(std::string_view zone) {
    if (zone.starts_with(kOffsetPrefix)) {
        std::string_view digits = zone.substr(kOffsetPrefix.size());
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        std::int64_t seconds = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        // Real offsets lie within a day of UTC.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || seconds <= -kDay ||
            seconds >= kDay)
            return nullptr;
        return std::make_unique<icu::SimpleTimeZone>(static_cast<std::int32_t>(seconds * 1000), unicode(zone));
    }
    if (zone.empty())
        return nullptr;
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(unicode(zone)));
    if (!tz || *tz == icu::TimeZone::getUnknown())
        return nullptr;
    return tz;
}

std::unique_ptr<icu::TimeZone> zone_or_utc(std::string_view zone) {
    auto tz = make_zone(zone);
    if (!tz)
        tz.reset(icu::TimeZone::getGMT()->clone());
    return tz;
}

std::int32_t offset_of(const icu::TimeZone& tz, std::int64_t unix_seconds) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t raw = 0, dst = 0;
    tz.getOffset(static_cast<UDate>(unix_seconds) * 1000.0, false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

std::string local_zone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name(tz);
        if (name.front() == ':')
            name.remove_prefix(1);
        if (make_zone(name))
            return std::string(name);
    }
    char target[PATH_MAX];
    ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        std::string_view link(target, static_cast<std::size_t>(n));
        constexpr std::string_view kMark = "zoneinfo/";
        if (auto at = link.find(kMark); at != std::string_view::npos) {
            std::string_view name = link.substr(at + kMark.size());
            if (name.starts_with("posix/") || name.starts_with("right/"))
                name.remove_prefix(6);
            if (make_zone(name))
                return std::string(name);
        }
    }
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (!host || *host == icu::TimeZone::getUnknown())
        return {};
    std::string id;
    icu::UnicodeString uid;
    host->getID(uid).toUTF8String(id);
    return make_zone(id) ? id : std::string();
}

std::string local_locale() {
    std::string name = icu::Locale::getDefault().getName();
    if (name.empty() || name == "c" || name == "en_US_POSIX")
        return "en_US";
    return name;
}

std::optional<std::int32_t> offset_at(std::string_view zone, std::int64_t unix_seconds) {
    auto tz = make_zone(zone);
    if (!tz)
        return std::nullopt;
    return offset_of(*tz, unix_seconds);
}

Day day_at(std::string_view zone, std::int64_t unix_seconds) {
    auto tz = zone_or_utc(zone);
    std::int64_t local = unix_seconds + offset_of(*tz, unix_seconds);
    return Day{std::chrono::sys_days{std::chrono::days{floor_div(local, kDay)}}};
}

std::optional<std::int64_t> instant_of(std::string_view zone, Day day, std::int32_t seconds_of_day) {
    if (!day.ok())
        return std::nullopt;
    auto tz = zone_or_utc(zone);
    const std::int64_t local =
        std::int64_t{std::chrono::sys_days{day}.time_since_epoch().count()} * kDay + seconds_of_day;
    // The offsets in force around the wall-clock time give every instant it can stand for;
    // the ones that really show that wall-clock time are the answers.
    std::optional<std::int64_t> best;
    for (std::int64_t probe : {local - 2 * kDay, local, local + 2 * kDay}) {
        std::int64_t candidate = local - offset_of(*tz, probe);
        if (candidate + offset_of(*tz, candidate) == local && (!best || candidate < *best))
            best = candidate;
    }
    return best;
}

std::string format_skeleton(std::string_view zone, std::string_view locale, std::string_view skeleton,
                            std::int64_t unix_seconds) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale loc(std::string(locale).c_str());
    // Building a pattern generator loads the locale's data (about a millisecond): keep each
    // thread's patterns by locale and skeleton.
    thread_local std::map<std::string, icu::UnicodeString, std::less<>> patterns;
    std::string key = std::string(locale) + '\n' + std::string(skeleton);
    auto found = patterns.find(key);
    if (found == patterns.end()) {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(loc, status));
        if (U_FAILURE(status) || !generator)
            return {};
        icu::UnicodeString best = generator->getBestPattern(unicode(skeleton), status);
        if (U_FAILURE(status))
            return {};
        found = patterns.emplace(std::move(key), std::move(best)).first;
    }
    const icu::UnicodeString& pattern = found->second;
    icu::SimpleDateFormat format(pattern, loc, status);
    if (U_FAILURE(status))
        return {};
    format.adoptTimeZone(zone_or_utc(zone).release());
    icu::UnicodeString out;
    format.format(static_cast<UDate>(unix_seconds) * 1000.0, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

}  // namespace dates
