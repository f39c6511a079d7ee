#pragma once
// Reminders, calendar events and contacts (calling rules as in tl_core.h).
//
// They read and write Evolution Data Server's default task list, calendar and
// address book (listing reads every enabled one) and block their caller: call
// them from worker threads. Without the data server, adding answers "denied"
// and listing answers null ("not available", in step with tl_calendar_access()
// and its siblings answering TL_NOT_AVAILABLE).
//
// Reminders: those due by the end of today, earliest first, then those with
// no due date, newest first. Lines: identifier, title, due (seconds since
// 1970, -1 for no due date), 1 when the due moment has a time, list name.
// Event lines (each ends with '\n'): start, end, 1 when all day, title,
// calendar name, meeting link. Contact lines: name, "phone" or "email",
// label, value.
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
// A memo of the default memo list (the first enabled one when the default is
// gone): summary its first line, description the whole text, starting now.
// "no memo list" when the data server runs but keeps no memo list.
char* tl_add_note(const char* text);
char* tl_events(double range_start, double range_end);
char* tl_contacts_find(const char* name, int32_t limit);

// The first video-meeting link in an event's URL, location and notes (looked
// through in that order; any may be null): a link whose host is one of the
// known meeting hosts or a sub-domain of one. Null when none.
char* tl_meeting_link(const char* url, const char* location, const char* notes);

#ifdef __cplusplus
}
#endif
