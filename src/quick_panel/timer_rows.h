#pragma once
// The launcher's timer and personal-service sections: Breaks, To-Do,
// Reminders, Timer, Stopwatch, the running timers (Timers, Alarms or
// Breaks), Alarm, Keep Awake and Sleep Timer. They read the query, the
// query's now and zone, and the running timers, stopwatch and keep-awake
// state; they change nothing.

#include <string_view>
#include <utility>

#include "quick_panel/item.h"
#include "reminders/reminders.h"

namespace quick_panel {

// "Breaks": start repeating break reminders.
Items breaks_section(std::string_view query, const reminders::Now& now);
// Whether the query asks what is due ("todo", "what's due?").
bool todo_asked(std::string_view query);
// "To-Do": one row waiting for what is due (Fetch::Todo; the reminders service blocks).
Items todo_section(std::string_view query);
// "Reminders": add one reminder; left out when `breaks_made_rows`.
Items reminders_section(std::string_view query, const reminders::Now& now, bool breaks_made_rows);
// "Timer": start a countdown.
Items timer_section(std::string_view query, const reminders::Now& now);
// "Stopwatch": start, pause, resume or stop the one stopwatch.
Items stopwatch_section(std::string_view query);
// The running timers under "Timers", "Alarms" or "Breaks".
std::pair<std::string_view, Items> running_timers_section(std::string_view query, const reminders::Now& now);
// "Alarm": ring at a time.
Items alarm_section(std::string_view query, const reminders::Now& now);
// "Keep Awake": keep the computer awake, or stop doing so.
Items keep_awake_section(std::string_view query, const reminders::Now& now);
// "Sleep Timer": sleep the computer or stop the music after a delay.
Items sleep_section(std::string_view query, const reminders::Now& now);

// The day word of an alarm: "Today", "Tomorrow" or the weekday's name.
std::string alarm_day(std::int64_t due, const reminders::Now& now);

}  // namespace quick_panel
