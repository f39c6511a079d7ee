#pragma once
// Reminders, calendar events and contacts (calling rules as in tl_core.h).
//
// This build reads no calendar or address-book service, so every function
// takes the "not available" path: adding answers "denied", listing answers
// null (the callers show these as not available on this system, in step with
// tl_calendar_access() and its siblings answering TL_NOT_AVAILABLE).
//
// The meeting-link finder is plain text work and always available.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

char* tl_add_reminder(const char* title, int32_t has_time, double due);
char* tl_reminders_due(int32_t limit);
// No reminder can be found: "It's no longer in Reminders."
char* tl_reminder_done(const char* identifier);
char* tl_add_event(const char* title, int32_t all_day, double start, double end);
char* tl_events(double range_start, double range_end);
char* tl_contacts_find(const char* name, int32_t limit);

// The first video-meeting link in an event's URL, location and notes (looked
// through in that order; any may be null): a link whose host is one of the
// known meeting hosts or a sub-domain of one. Null when none.
char* tl_meeting_link(const char* url, const char* location, const char* notes);

#ifdef __cplusplus
}
#endif
