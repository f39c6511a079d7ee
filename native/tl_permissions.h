#pragma once
// Permission probes and requests on Linux (calling rules as in tl_core.h).
//
// States: 1 granted, 0 not yet asked, -1 refused, 2 write-only (calendars),
// and TL_NOT_AVAILABLE where this system has no such permission or service.
// Linux has no per-application privacy database: X11 lets every client read
// input and the screen, so Accessibility and Screen Recording are granted
// under X11 and not available under Wayland (where the desktop portal asks
// for each screenshot instead). Calendars, Reminders and Contacts are granted
// when Evolution Data Server can be reached on the session bus, else not
// available. Location is GeoClue2's: allowed while location is on, refused
// when the user switched it off, not available without GeoClue2.

#include <stdint.h>

#define TL_NOT_AVAILABLE (-2)

#ifdef __cplusplus
extern "C" {
#endif

int32_t tl_calendar_access(void);
int tl_calendar_request(void);
int32_t tl_reminders_access(void);
int tl_reminders_request(void);
int32_t tl_contacts_access(void);
int tl_contacts_request(void);
int32_t tl_location_access(void);
void tl_location_request(void);
// Reading the clipboard needs no permission: -1, which counts as granted.
int32_t tl_pasteboard_access(void);
// Whether other applications' input and windows can be read and controlled
// (X11: yes; Wayland: no). `prompt` is ignored: there is nothing to ask.
int tl_accessibility(int prompt);
// Whether the media player with this application id can be controlled: 0 when
// a matching MPRIS player is on the session bus, -600 (not running) otherwise.
int32_t tl_automation(const char* app_id, int ask);
// Whether the screen can be captured: X11 yes; Wayland only through the
// desktop portal, when it is there.
int tl_capture_allowed(void);
int tl_capture_request(void);

#ifdef __cplusplus
}
#endif
