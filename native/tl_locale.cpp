// Time zones and locale formats through ICU.

#include "native/tl_locale.h"

#include <unicode/dtptngen.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "native/boundary.h"

namespace {

char* dup(const std::string& s) {
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// The user's time locale as an ICU locale id ("en_GB.UTF-8" -> "en_GB").
icu::Locale time_locale() {
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v)
            continue;
        std::string id = v;
        id = id.substr(0, id.find_first_of(".@"));
        if (id == "C" || id == "POSIX")
            return icu::Locale("en_US_POSIX");
        return icu::Locale(id.c_str());
    }
    return icu::Locale("en_US_POSIX");
}

// strtol's reading of "offset:N": leading spaces, a sign, digits; none -> 0.
long offset_seconds(const char* text) {
    return std::strtol(text, nullptr, 10);
}

std::unique_ptr<icu::TimeZone> zone_of(const char* zone) {
    const char* z = zone ? zone : "";
    if (std::strncmp(z, "offset:", 7) == 0)
        return std::unique_ptr<icu::TimeZone>(
            new icu::SimpleTimeZone(static_cast<int32_t>(offset_seconds(z + 7) * 1000), "offset"));
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(z)));
    return tz;  // unknown names give Etc/Unknown, which behaves as UTC
}

}  // namespace

extern "C" {

char* tl_zone_format(double unix_seconds, const char* zone, const char* skeleton) try {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = time_locale();
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return dup("");
    const icu::UnicodeString pattern =
        generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton ? skeleton : ""), status);
    if (U_FAILURE(status))
        return dup("");
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return dup("");
    format.adoptTimeZone(zone_of(zone).release());
    icu::UnicodeString out;
    format.format(unix_seconds * 1000.0, out);
    std::string text;
    out.toUTF8String(text);
    return dup(text);
} catch (...) {
    return tl_boundary::failed<char*>("tl_zone_format", nullptr);
}

int32_t tl_zone_offset(const char* zone, double unix_seconds) try {
    auto tz = zone_of(zone);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    tz->getOffset(unix_seconds * 1000.0, false, raw, dst, status);
    return U_FAILURE(status) ? 0 : (raw + dst) / 1000;
} catch (...) {
    return tl_boundary::failed<int32_t>("tl_zone_offset", 0);
}

char* tl_local_zone(void) try {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::detectHostTimeZone());
    if (!tz)
        return nullptr;
    icu::UnicodeString id;
    tz->getID(id);
    std::string text;
    id.toUTF8String(text);
    if (text.empty() || text == "Etc/Unknown")
        return nullptr;
    return dup(text);
} catch (...) {
    return tl_boundary::failed<char*>("tl_local_zone", nullptr);
}

}  // extern "C"
