// The calendar questions, typed events, agenda, to-do and new-event rows,
// with a fixed now in a zone one hour east of UTC and the en_US locale.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "quick_panel/calendar_rows.h"
#include "quick_panel/producer.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel_producer/fixture.h"

namespace quick_panel {
namespace {

// Thursday 12 March 2026, 08:00 at UTC+1.
constexpr std::int64_t kNow = 1773298800;
constexpr std::int64_t kToday = kNow - 8 * 3600;  // local midnight
constexpr std::int64_t kTomorrow = kToday + 86400;
constexpr std::int64_t kHour = 3600;

reminders::Now now_here() {
    return {kNow, "offset:3600", "en_US"};
}

std::optional<TypedEvent> read(std::string_view q) {
    return read_event(q, now_here(), [](std::string_view) { return false; });
}

const commands::Command& command(const Item& item) {
    const auto* c = item.as<Item::Command>();
    EXPECT_NE(c, nullptr);
    static const commands::Command none;
    return c ? c->command : none;
}

std::string_view symbol(const Item& item) {
    const auto* s = std::get_if<commands::Icon::Symbol>(&command(item).icon.value);
    return s ? s->name : std::string_view{};
}

TEST(AgendaAsked, PhrasesAreComparedWhole) {
    struct Case {
        std::string_view query;
        bool asked;
    };
    const Case cases[] = {
        {"Agenda?", true},       {"  my day  ", true},      {"MY CALENDAR??", true},
        {"what's on today", true}, {"join call", true},      {"agenda today", false},
        {"my days", false},      {"events?!", false},        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agenda_asked(c.query), c.asked) << c.query;
}

TEST(TypedEvent, ReadsTitleStartEndAndAllDay) {
    struct Case {
        std::string_view query;
        std::string_view title;
        std::int64_t start, end;
        bool all_day;
        bool prefixed;
    };
    // Titles begin with a capital, as reminders write them.
    const Case cases[] = {
        {"add event dentist tomorrow at 3pm", "Dentist", kTomorrow + 15 * kHour, kTomorrow + 16 * kHour, false, true},
        {"add event standup tomorrow 9-9:30am", "Standup", kTomorrow + 9 * kHour, kTomorrow + 9 * kHour + 1800, false,
         true},
        {"add event call from 10 to 11 tomorrow", "Call", kTomorrow + 10 * kHour, kTomorrow + 11 * kHour, false, true},
        {"add event review tomorrow at 2pm for half an hour", "Review", kTomorrow + 14 * kHour,
         kTomorrow + 14 * kHour + 1800, false, true},
        {"add event review tomorrow at 2pm for an hour", "Review", kTomorrow + 14 * kHour, kTomorrow + 15 * kHour,
         false, true},
        {"add event review tomorrow at 2pm for 2 hours", "Review", kTomorrow + 14 * kHour, kTomorrow + 16 * kHour,
         false, true},
        {"add event review tomorrow at 2pm for 90min", "Review", kTomorrow + 14 * kHour,
         kTomorrow + 15 * kHour + 1800, false, true},
        {"add event review tomorrow at 2pm for 1.5h", "Review", kTomorrow + 14 * kHour, kTomorrow + 15 * kHour + 1800,
         false, true},
        {"add event party friday", "Party", kTomorrow, kTomorrow + 86400, true, true},
        {"new event shift tomorrow at 10pm to 2am", "Shift", kTomorrow + 22 * kHour, kTomorrow + 26 * kHour, false,
         true},
        {"add event alarm check at 9am tomorrow", "Alarm check", kTomorrow + 9 * kHour, kTomorrow + 10 * kHour, false,
         true},
        {"Schedule Lunch With Ana tomorrow at 1pm", "Lunch With Ana", kTomorrow + 13 * kHour, kTomorrow + 14 * kHour,
         false, true},
        {"lunch tomorrow at 1pm", "Lunch", kTomorrow + 13 * kHour, kTomorrow + 14 * kHour, false, false},
    };
    for (const auto& c : cases) {
        auto e = read(c.query);
        ASSERT_TRUE(e) << c.query;
        EXPECT_EQ(e->event.title, c.title) << c.query;
        EXPECT_EQ(e->event.start, c.start) << c.query;
        EXPECT_EQ(e->event.end, c.end) << c.query;
        EXPECT_EQ(e->event.all_day, c.all_day) << c.query;
        EXPECT_EQ(e->prefixed, c.prefixed) << c.query;
    }
}

TEST(TypedEvent, ExcludedStartsNamelessAndDatelessQueriesGiveNone) {
    for (std::string_view q : {"remind me to call mom at 5pm", "alarm at 7am tomorrow", "weather tomorrow",
                               "wake me at 7", "timers", "sleep in 10 min", "add event ", "add event dentist",
                               "event", "dentist"}) {
        bool asked = false;
        auto e = read_event(q, now_here(), [&](std::string_view) {
            asked = true;
            return false;
        });
        EXPECT_FALSE(e) << q;
        // Excluded starts end the reading before the file question is asked.
        if (q.starts_with("remind") || q.starts_with("alarm") || q.starts_with("weather") || q.starts_with("wake")) {
            EXPECT_FALSE(asked) << q;
        }
    }
}

TEST(TypedEvent, NumbersWithAFullStopAreTimesOnlyWhenTheQueryMeansOne) {
    struct Case {
        std::string_view query;
        std::optional<std::int64_t> start;  // none: no event
        std::string_view title = {};
    };
    const Case cases[] = {
        // Amounts, versions and rooms are no times of day.
        {"split 2.05 2 ways", std::nullopt},
        {"4.35 * 100", std::nullopt},
        {"tip 15% on 10.10", std::nullopt},
        {"version 1.10 notes", std::nullopt},
        {"room 4.12", std::nullopt},
        {"lunch 12.30", std::nullopt},
        // "at", a date or an event prefix says a time is meant.
        {"lunch at 12.30", kToday + 12 * kHour + 1800, "Lunch"},
        {"lunch tomorrow 12.30", kTomorrow + 12 * kHour + 1800, "Lunch"},
        {"add event room 4.12", kTomorrow + 4 * kHour + 12 * 60, "Room"},
        {"add event lunch 12.30", kToday + 12 * kHour + 1800, "Lunch"},
        // Other ways of writing a time are read as before.
        {"lunch 12:30", kToday + 12 * kHour + 1800, "Lunch"},
        {"lunch 12.30pm", kToday + 12 * kHour + 1800, "Lunch"},
        {"meeting friday 3pm", kTomorrow + 15 * kHour, "Meeting"},
    };
    for (const auto& c : cases) {
        auto e = read(c.query);
        ASSERT_EQ(e.has_value(), c.start.has_value()) << c.query;
        if (!e)
            continue;
        EXPECT_EQ(e->event.title, c.title) << c.query;
        EXPECT_EQ(e->event.start, *c.start) << c.query;
    }
}

TEST(TypedEvent, CalendarQuestionsOnADayAreNoEventUnlessPrefixed) {
    for (std::string_view q : {"what's on friday", "whats on tomorrow", "What's on today", "meetings tomorrow",
                               "my schedule friday", "events next week", "agenda tomorrow"})
        EXPECT_FALSE(read(q)) << q;
    struct Case {
        std::string_view query;
        std::string_view title;
        std::int64_t start;
    };
    const Case cases[] = {
        {"add event meetings tomorrow", "Meetings", kTomorrow},
        {"team meetings tomorrow", "Team meetings", kTomorrow},
        {"what's new friday", "What's new", kTomorrow},
    };
    for (const auto& c : cases) {
        auto e = read(c.query);
        ASSERT_TRUE(e) << c.query;
        EXPECT_EQ(e->event.title, c.title) << c.query;
        EXPECT_EQ(e->event.start, c.start) << c.query;
    }
}

TEST(TypedEvent, FileQuestionsAreNoEventUnlessPrefixed) {
    std::string asked_with;
    auto file_question = [&](std::string_view q) {
        asked_with = q;
        return true;
    };
    EXPECT_FALSE(read_event("  pdfs from tomorrow at 1pm ", now_here(), file_question));
    EXPECT_EQ(asked_with, "pdfs from tomorrow at 1pm");
    asked_with.clear();
    auto e = read_event("add event pdfs tomorrow at 1pm", now_here(), file_question);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->prefixed);
    EXPECT_TRUE(asked_with.empty());
}

TEST(EventLines, OnlyWellFormedLinesAreRead) {
    const std::string lines =
        "100\t200\t0\tStandup\tWork\thttps://meet.example/a\r\n"
        "abc\t200\t0\tBad start\tWork\t\n"
        "100\t200\t0\tFive fields\tWork\n"
        "+300\t-5\t1\tHoliday\t\t\n"
        "1.5\t200\t0\tFraction\tWork\t\n"
        "\n";
    const auto events = read_events(lines);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (Upcoming{100, 200, false, "Standup", "Work", "https://meet.example/a"}));
    EXPECT_EQ(events[1], (Upcoming{300, -5, true, "Holiday", "", ""}));
}

TEST(ReminderLines, DueTimesReadAsNumbersOrNone) {
    const auto todos = read_todos(
        "a\tPay rent\t1773306000\t1\tHome\n"
        "b\tCall\t-1\t0\t\n"
        "c\tBroken\tsoon\t0\tWork\n"
        "d\tShort\t5\n");
    ASSERT_EQ(todos.size(), 3u);
    EXPECT_EQ(todos[0], (Todo{"a", "Pay rent", 1773306000, true, "Home"}));
    EXPECT_EQ(todos[1].due, std::nullopt);
    EXPECT_EQ(todos[2].due, std::nullopt);
}

TEST(Agenda, WindowEndsAtMidnightAfterTomorrow) {
    EXPECT_EQ(agenda_window(now_here()), (std::pair<std::int64_t, std::int64_t>{kNow, kToday + 2 * 86400}));
}

std::string line(std::int64_t start, std::int64_t end, bool all_day, std::string_view title,
                 std::string_view calendar = "Work", std::string_view link = "") {
    return std::to_string(start) + "\t" + std::to_string(end) + "\t" + (all_day ? "1" : "0") + "\t" +
           std::string(title) + "\t" + std::string(calendar) + "\t" + std::string(link) + "\n";
}

TEST(Agenda, RelativeTimesCalendarNamesAndJoinRows) {
    const auto n = now_here();
    std::string lines = line(kNow - 600, kNow + 1200, false, "Going on") +
                        line(kNow + 30, kNow + 1800, false, "Soon", "", "https://meet.example/x") +
                        line(kNow + 90 * 60, kNow + 120 * 60, false, "Later") +
                        line(kNow + 25 * kHour, kNow + 26 * kHour, false, "Far") +
                        line(kToday, kTomorrow, true, "Holiday", "Holidays") +
                        line(kNow + 60, kNow + 120, false, "Odd link", "Work", "file:///etc/passwd") +
                        line(kNow + 7200, kNow + 9000, false, "Seventh");
    const Items rows = agenda_rows(CalendarRead{1, lines}, n);
    ASSERT_EQ(rows.size(), 6u);
    struct Want {
        std::string_view title;
        std::string subtitle;
        std::string_view symbol;
        std::string_view kind;
    };
    const Want want[] = {
        {"Going on", calendar::when(kNow - 600, kNow + 1200, false, n) + " · now · Work", "calendar", "Event"},
        {"Soon", calendar::when(kNow + 30, kNow + 1800, false, n) + " · in 1 min", "video.fill", "Join"},
        {"Later", calendar::when(kNow + 5400, kNow + 7200, false, n) + " · in 2 h · Work", "calendar", "Event"},
        {"Far", calendar::when(kNow + 25 * kHour, kNow + 26 * kHour, false, n) + " · Work", "calendar", "Event"},
        {"Holiday", calendar::when(kToday, kTomorrow, true, n) + " · Holidays", "calendar", "Event"},
        {"Odd link", calendar::when(kNow + 60, kNow + 120, false, n) + " · in 1 min · Work", "calendar", "Event"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = command(rows[i]);
        EXPECT_EQ(c.title, want[i].title);
        EXPECT_EQ(c.subtitle, want[i].subtitle) << want[i].title;
        EXPECT_EQ(symbol(rows[i]), want[i].symbol) << want[i].title;
        EXPECT_EQ(c.kind, want[i].kind) << want[i].title;
    }
    EXPECT_EQ(command(rows[1]).run, commands::Run(commands::Run::OpenUrl{"https://meet.example/x"}));
    // A link that is no web address is never opened.
    EXPECT_EQ(command(rows[5]).run, open_calendar());
}

TEST(Agenda, AccessAndEmptyAnswersGiveOneRow) {
    struct Case {
        CalendarRead read;
        std::string_view title;
    };
    const Case cases[] = {
        {{-2, std::nullopt}, "No Calendar Here"},
        {{-1, std::nullopt}, "Calendar Is Off Limits"},
        {{2, std::nullopt}, "Calendar Is Off Limits"},
        {{0, std::nullopt}, "Show Your Calendar Here"},
        {{1, std::nullopt}, "Nothing Coming Up"},
        {{1, std::string("garbage\n1\t2\t3\n")}, "Nothing Coming Up"},
    };
    for (const auto& c : cases) {
        const Items rows = agenda_rows(c.read, now_here());
        ASSERT_EQ(rows.size(), 1u) << c.title;
        EXPECT_EQ(command(rows[0]).title, c.title);
    }
}

TEST(Todo, OverdueDateOnlyAndUndatedReminders) {
    const auto n = now_here();
    const std::int64_t seven = kToday + 7 * kHour;  // before now (08:00)
    const std::int64_t nine = kToday + 9 * kHour;   // after now
    const std::string lines = "t1\tStand up\t" + std::to_string(seven) + "\t1\tWork\n" + "t2\tLater\t" +
                              std::to_string(nine) + "\t1\t\n" + "t3\tDate only\t" + std::to_string(kToday + 60) +
                              "\t0\tHome\n" + "t4\tYesterday\t" + std::to_string(kToday - 3600) + "\t0\t\n" +
                              "t5\tSome day\t-1\t0\tHome\n";
    std::vector<std::string> checked;
    const Items rows = todo_rows(lines, n, [&](const Todo& t) {
        checked.push_back(t.id);
        return commands::Run(commands::Run::Copy{t.id});
    });
    ASSERT_EQ(rows.size(), 6u);
    struct Want {
        std::string_view title;
        std::string subtitle;
        std::string_view symbol;
    };
    const Want want[] = {
        {"Stand up", "Overdue · " + reminders::when(seven, true, n) + " · Work", "exclamationmark.circle.fill"},
        {"Later", reminders::when(nine, true, n), "circle"},
        {"Date only", reminders::when(kToday + 60, false, n) + " · Home", "circle"},
        {"Yesterday", "Overdue · " + reminders::when(kToday - 3600, false, n), "exclamationmark.circle.fill"},
        {"Some day", "No date · Home", "circle"},
        {"Open Reminders", "All your lists", "checklist"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(command(rows[i]).title, want[i].title);
        EXPECT_EQ(command(rows[i]).subtitle, want[i].subtitle) << want[i].title;
        EXPECT_EQ(symbol(rows[i]), want[i].symbol) << want[i].title;
    }
    EXPECT_EQ(checked, (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5"}));
    EXPECT_EQ(command(rows[2]).run, commands::Run(commands::Run::Copy{"t3"}));
    EXPECT_EQ(command(rows[2]).kind, "Check Off");
}

TEST(Todo, NoServiceOrNothingDueGiveOneRow) {
    auto never = [](const Todo&) -> commands::Run {
        ADD_FAILURE() << "no reminder to check off";
        return {};
    };
    const Items none = todo_rows(std::nullopt, now_here(), never);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(command(none[0]).title, "Show What's Due");
    const Items empty = todo_rows(std::string("not\ta reminder\n"), now_here(), never);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(command(empty[0]).title, "Nothing Due Today");
}

TEST(EventRow, TitleTimeAndActionOfTheEvent) {
    const NewEvent e{"Dentist", kTomorrow + 15 * kHour, kTomorrow + 16 * kHour, false};
    const commands::Run add = commands::Run::Copy{"added"};
    const Item item = event_row(e, now_here(), add);
    EXPECT_EQ(command(item).title, "Add “Dentist” to Calendar");
    EXPECT_EQ(command(item).subtitle, calendar::when(e.start, e.end, false, now_here()));
    EXPECT_EQ(command(item).subtitle.find("Tomorrow"), 0u);
    EXPECT_EQ(symbol(item), "calendar.badge.plus");
    EXPECT_EQ(command(item).kind, "New Event");
    EXPECT_EQ(command(item).run, add);
}

TEST(CalendarSection, AgendaQuestionsWaitForTheCalendarService) {
    testing::Fixture f;
    Extra extra;
    extra.now = std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
    const Output asked = f.run("Agenda?", extra);
    std::size_t pending = 0;
    for (std::size_t i = 0; i < asked.items.size(); ++i)
        if (const auto* p = asked.items[i].as<Item::Pending>(); p && std::holds_alternative<Fetch::Agenda>(p->fetch.value)) {
            EXPECT_EQ(testing::section_of(asked, i), "Calendar");
            ++pending;
        }
    EXPECT_EQ(pending, 1u);
    const auto plain = testing::titles(f.run("agenda today", extra));
    EXPECT_EQ(std::find(plain.begin(), plain.end(), "Calendar"), plain.end());
}

TEST(CalendarSection, AnsweredQuestionsOfferNoGuessedEvent) {
    testing::Fixture f;
    Extra extra;
    extra.now = std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
    auto has = [](const Output& out, std::string_view title) {
        const auto t = testing::titles(out);
        return std::find(t.begin(), t.end(), title) != t.end();
    };
    struct Case {
        std::string_view query;
        std::string_view answer;  // the section that answers it
    };
    const Case answered[] = {
        {"midnight in tokyo", "Time"},          {"3pm london to new york", "Time"}, {"days until friday", "Date"},
        {"Days until January 1, 2027", "Date"}, {"tip 15% on 10.10", "Bill"},       {"split 2.05 2 ways", "Bill"},
        {"4.35 * 100", "Calculator"},
    };
    for (const auto& c : answered) {
        const Output out = f.run(c.query, extra);
        EXPECT_TRUE(has(out, c.answer)) << c.query;
        EXPECT_FALSE(has(out, "Calendar")) << c.query;
    }
    // Asked for with an event prefix, or not answered, an event is offered.
    for (std::string_view q : {"add event days until friday", "lunch tomorrow at 1pm", "meeting friday 3pm"})
        EXPECT_EQ(testing::rows_of(f.run(q, extra), "Calendar").size(), 1u) << q;
}

// CTest runs it in a process of its own, before any bus is connected.
TEST(CalendarSection, FetchedAgendaWithoutTheDataServer) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    Ports ports;
    set_producer_ports(ports);
    ASSERT_TRUE(ports.fetch);
    const Items rows = ports.fetch(Fetch{Fetch::Agenda{}});
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(command(rows[0]).title, "No Calendar Here");
}

}  // namespace
}  // namespace quick_panel
