#pragma once
// Time-zone rules and locale date formats for the local answers, through ICU.
//
// A zone travels as text: an IANA name ("Europe/Berlin") or "offset:" followed
// by signed seconds east of UTC. Unknown zone texts are treated as UTC by the
// formatting helpers and reported as none by offset_at. Instants are Unix
// seconds. Every function builds its ICU objects per call; only the locale's
// date patterns are kept, per thread. Any thread; a few microseconds per call
// (the first format of a locale on a thread about a millisecond).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dates {

using Day = std::chrono::year_month_day;

// The host's zone: $TZ when it names a known zone, else the /etc/localtime link
// target below "zoneinfo/", else ICU's host zone; empty when none is known.
std::string local_zone();

// The host's locale as an ICU id ("en_US"); the POSIX "C" locale counts as en_US.
std::string local_locale();

// The zone's offset from UTC in seconds at `unix_seconds` (daylight saving included);
// none for a zone text that names no zone.
std::optional<std::int32_t> offset_at(std::string_view zone, std::int64_t unix_seconds);

// The calendar day in `zone` at an instant (UTC for unknown zones).
Day day_at(std::string_view zone, std::int64_t unix_seconds);

// The earliest instant whose wall-clock time in `zone` is `seconds_of_day` on `day`;
// none when that wall-clock time is skipped (a daylight-saving gap) or the day is not valid.
std::optional<std::int64_t> instant_of(std::string_view zone, Day day, std::int32_t seconds_of_day);

// Formats the instant in `zone` and `locale` with the locale's best pattern for the
// ICU skeleton (for example "EEEEMMMMdy"); empty when ICU can't build the formatter.
std::string format_skeleton(std::string_view zone, std::string_view locale, std::string_view skeleton,
                            std::int64_t unix_seconds);

}  // namespace dates
