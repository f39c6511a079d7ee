#pragma once
// The launcher's calendar sections and rows: the agenda questions ("my day",
// "next meeting"), a typed event ("add event dentist tomorrow at 3pm") read
// into a title, a start, an end and an all-day flag, the agenda rows of what
// is coming up today and tomorrow, the rows of what is due, and the row that
// offers to add a typed event.
//
// The readers and row builders are pure functions of their inputs; agenda()
// and todo() ask Evolution Data Server and block, so the producer leaves them
// to fetched rows.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quick_panel/item.h"
#include "reminders/reminders.h"

namespace quick_panel {

// Whether the query asks for the agenda ("Agenda?", "my day").
bool agenda_asked(std::string_view query);

struct NewEvent {
    std::string title;
    std::int64_t start = 0;  // Unix seconds
    std::int64_t end = 0;
    bool all_day = false;
    bool operator==(const NewEvent&) const = default;
};

struct TypedEvent {
    NewEvent event;
    // The query began with an event prefix ("add event ", "schedule "): its
    // row stands in the Calendar section; otherwise in the late one.
    bool prefixed = false;
    bool operator==(const TypedEvent&) const = default;
};

// The event a query describes, read at `now`; none when it describes none.
// `file_question` tells whether an unprefixed query reads as a plain-words
// file question (then it is no event); it is asked only for such queries.
std::optional<TypedEvent> read_event(std::string_view query, const reminders::Now& now,
                                     const std::function<bool(std::string_view)>& file_question);

// One event of the calendar.
struct Upcoming {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool all_day = false;
    std::string title;
    std::string calendar;
    std::string link;  // meeting link; empty when none
    bool operator==(const Upcoming&) const = default;
};

// One reminder that is due.
struct Todo {
    std::string id;
    std::string title;
    std::optional<std::int64_t> due;  // Unix seconds
    bool timed = false;               // the due moment has a time of day
    std::string list;
    bool operator==(const Todo&) const = default;
};

// Event lines (start, end, all-day, title, calendar, link; tab-separated);
// lines of another shape are skipped.
std::vector<Upcoming> read_events(std::string_view lines);
// Reminder lines (identifier, title, due, timed, list; tab-separated).
std::vector<Todo> read_todos(std::string_view lines);

// What the calendar service answered.
struct CalendarRead {
    std::int32_t access = 1;           // 1 granted, 0 not yet asked, -2 no calendar service, else refused
    std::optional<std::string> lines;  // tl_events' answer; none when it gave nothing
};

// The agenda's window: from now to the local midnight that starts the day after tomorrow.
std::optional<std::pair<std::int64_t, std::int64_t>> agenda_window(const reminders::Now& now);
// The agenda rows for what the calendar service answered.
Items agenda_rows(const CalendarRead& read, const reminders::Now& now);
// The agenda rows from Evolution Data Server (blocks).
Items agenda(const reminders::Now& now);

// The rows of what is due: `lines` is tl_reminders_due's answer, none when
// there is no reminders service. Each reminder's row runs `check_off(todo)`.
Items todo_rows(const std::optional<std::string>& lines, const reminders::Now& now,
                const std::function<commands::Run(const Todo&)>& check_off);
// The rows of what is due from Evolution Data Server (blocks): each reminder's
// row checks it off (Run::CheckOffReminder).
Items todo(const reminders::Now& now);
// How many reminders the to-do rows list at most.
inline constexpr std::int32_t kTodoRows = 8;

// The row that offers to add a typed event to the calendar; choosing it runs `add`.
Item event_row(const NewEvent& event, const reminders::Now& now, commands::Run add);

// Where the user's calendar and reminders open: the first such application installed.
commands::Run open_calendar();
commands::Run open_reminders();

// Adds the event to the default calendar (blocks); the error text, none on success.
std::optional<std::string> add_event(const NewEvent& event);
// Marks a reminder done (blocks); the error text, none on success.
std::optional<std::string> check_off_reminder(const std::string& id);

}  // namespace quick_panel
