#pragma once
// Time zones and locale formats (ICU), calling rules as in tl_core.h. Any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The time `unix_seconds` in `zone` (an IANA name, or "offset:N" for N seconds
// east of UTC; an unknown name counts as UTC) formatted with the best pattern
// of the user's time locale (LC_ALL, LC_TIME, LANG) for the date-time skeleton
// `skeleton` ("jmm": hours and minutes in the user's clock style).
char* tl_zone_format(double unix_seconds, const char* zone, const char* skeleton);
// The zone's offset from UTC in seconds at that time (daylight saving included).
int32_t tl_zone_offset(const char* zone, double unix_seconds);
// The system's time zone ($TZ, /etc/localtime), or null when unknown.
char* tl_local_zone(void);

#ifdef __cplusplus
}
#endif
