#include "quick_panel/calendar_rows.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <span>

#include "dates/zone.h"
#include "macos/bridge.h"
#include "native/tl_calendar.h"
#include "native/tl_permissions.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace quick_panel {
namespace {

constexpr std::uint32_t kCalendarTint = 0xff3b30;
constexpr std::uint32_t kJoinTint = 0x34c759;
constexpr std::uint32_t kReminderTint = 0xff9500;
constexpr std::uint32_t kOverdueTint = 0xff453a;
constexpr std::uint32_t kDoneTint = 0x30d158;
constexpr std::int64_t kDay = 86400;
constexpr std::size_t kAgendaRows = 6;

Item row(std::string title, std::string subtitle, std::string_view symbol, std::uint32_t tint, commands::Run run,
         std::string_view kind) {
    return Item::Command{commands::Command{std::move(title), std::move(subtitle),
                                           commands::Icon{commands::Icon::Symbol{tint, symbol}}, std::move(run),
                                           std::nullopt, std::nullopt, kind}};
}

std::string trimmed(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toStdString();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = s.find(sep, from);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(from));
            return out;
        }
        out.push_back(s.substr(from, at - from));
        from = at + 1;
    }
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    for (auto line : split(text, '\n')) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        out.push_back(line);
    }
    return out;
}

// A signed 64-bit decimal with an optional sign, nothing else.
std::optional<std::int64_t> integer(std::string_view s) {
    if (s.starts_with('+'))
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<double> decimal(std::string_view s) {
    if (s.starts_with('+'))
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Words split at runs of white space.
std::vector<std::string> words_of(std::string_view s) {
    std::vector<std::string> out;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString& w : QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).split(space, Qt::SkipEmptyParts))
        out.push_back(w.toStdString());
    return out;
}

std::optional<int> unit_minutes(std::string_view lower_word) {
    return calendar::lasting_unit(lower_word);
}

bool hour_unit(std::string_view lower_word) {
    return unit_minutes(lower_word) == 60;
}

// The first dash ("-" or "–") in a word: its byte offset and length.
std::optional<std::pair<std::size_t, std::size_t>> first_dash(std::string_view w) {
    const std::size_t ascii = w.find('-');
    const std::size_t en = w.find("–");
    if (ascii == std::string_view::npos && en == std::string_view::npos)
        return std::nullopt;
    if (en == std::string_view::npos || (ascii != std::string_view::npos && ascii < en))
        return std::pair<std::size_t, std::size_t>{ascii, 1};
    return std::pair<std::size_t, std::size_t>{en, std::string_view("–").size()};
}

struct Reading {
    std::vector<std::string> out;
    std::optional<int> end_minutes;  // end time of day
    std::optional<std::int64_t> duration;  // minutes
};

// A duration after "for" at word i: the number of words taken, 0 for none.
std::size_t read_duration(const std::vector<std::string>& low, std::size_t i, Reading& r) {
    const std::size_t left = low.size() - i;
    if (left >= 4 && low[i + 1] == "half" && low[i + 2] == "an" && hour_unit(low[i + 3])) {
        r.duration = 30;
        return 4;
    }
    if (left >= 3 && (low[i + 1] == "a" || low[i + 1] == "an" || low[i + 1] == "one")) {
        if (auto unit = unit_minutes(low[i + 2])) {
            r.duration = *unit;
            return 3;
        }
        return 0;
    }
    if (left >= 3) {
        if (auto unit = unit_minutes(low[i + 2])) {
            if (auto n = decimal(low[i + 1]); n && *n >= 0 && *n * *unit < 1e12) {
                r.duration = static_cast<std::int64_t>(*n * *unit);
                return 3;
            }
            return 0;
        }
    }
    const std::string_view w = low[i + 1];
    std::size_t digits = 0;
    while (digits < w.size() && ((w[digits] >= '0' && w[digits] <= '9') || w[digits] == '.'))
        ++digits;
    if (digits == 0)
        return 0;
    auto n = decimal(w.substr(0, digits));
    auto unit = unit_minutes(w.substr(digits));
    if (!n || !unit || *n < 0 || *n * *unit >= 1e12)
        return 0;
    r.duration = static_cast<std::int64_t>(*n * *unit);
    return 2;
}

Reading read_words(std::string_view rest) {
    Reading r;
    const std::vector<std::string> typed = words_of(rest);
    std::vector<std::string> low;
    low.reserve(typed.size());
    for (const auto& w : typed)
        low.push_back(unicode::lower(w));
    std::size_t i = 0;
    while (i < typed.size()) {
        if (low[i] == "for" && i + 1 < typed.size()) {
            if (const std::size_t taken = read_duration(low, i, r)) {
                i += taken;
                continue;
            }
        }
        const std::string& w = low[i];
        if (auto dash = first_dash(w);
            dash && dash->first > 0 && dash->first + dash->second < w.size() && w[0] >= '0' && w[0] <= '9') {
            const std::string before = w.substr(0, dash->first);
            const std::string after = w.substr(dash->first + dash->second);
            const std::vector<std::string> after_words{after};
            if (auto end = reminders::time_of(after_words, true)) {
                r.end_minutes = end->first;
                std::string word = before;
                if (after.size() >= 2 && (after.ends_with("am") || after.ends_with("pm")) &&
                    !(before.ends_with("am") || before.ends_with("pm")))
                    word += after.substr(after.size() - 2);
                r.out.push_back(std::move(word));
                ++i;
                continue;
            }
        }
        if (i + 1 < typed.size() && low[i + 1] == "to") {
            const std::vector<std::string> start_words{low[i]};
            const std::span<const std::string> after(low.begin() + static_cast<std::ptrdiff_t>(i + 2), low.end());
            auto start = reminders::time_of(start_words, true);
            auto end = start ? reminders::time_of(after, true) : std::nullopt;
            if (start && end) {
                r.end_minutes = end->first;
                if (!r.out.empty() && ascii::lower(r.out.back()) == "from")
                    r.out.pop_back();
                // "at 10pm to 2am" keeps its one "at".
                if (r.out.empty() || ascii::lower(r.out.back()) != "at")
                    r.out.push_back("at");
                r.out.push_back(low[i]);
                i += 2 + static_cast<std::size_t>(end->second);
                continue;
            }
        }
        r.out.push_back(typed[i]);
        ++i;
    }
    return r;
}

// Whether a word reads as a time with a full stop ("12.30") without "at" or
// "by" before it.
bool bare_dotted_time(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string w = unicode::lower(words[i]);
        const std::size_t sep = w.find_first_of(":.");
        if (sep == std::string::npos || w[sep] != '.' || w.size() - sep != 3)
            continue;
        const std::string before = i > 0 ? unicode::lower(words[i - 1]) : std::string();
        if (before == "at" || before == "by")
            continue;
        if (reminders::time_of(std::span<const std::string>(&w, 1), false))
            return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) {
        if (!s.empty())
            s += ' ';
        s += w;
    }
    return s;
}

bool meeting_address(std::string_view link) {
    const std::string low = ascii::lower(link);
    return low.starts_with("https://") || low.starts_with("http://");
}

// The first installed desktop entry of the ids, as an Open action; the first id's
// usual place when none is installed.
commands::Run open_first(std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromUtf8(id));
        if (!path.isEmpty())
            return commands::Run::Open{path.toStdString()};
    }
    return commands::Run::Open{std::string("/usr/share/applications/") + *ids.begin()};
}

}  // namespace

bool agenda_asked(std::string_view query) {
    std::string t = trimmed(query);
    while (!t.empty() && t.back() == '?')
        t.pop_back();
    t = unicode::lower(t);
    static constexpr std::string_view kPhrases[] = {
        "next meeting",    "next event",    "my next meeting", "my day",          "agenda",
        "my agenda",       "today's events", "todays events",  "events today",    "events",
        "what's on today", "whats on today", "what's on",      "whats on",        "what's next",
        "whats next",      "my calendar",   "calendar today",  "upcoming events", "upcoming",
        "meetings",        "meetings today", "my meetings",    "schedule today",  "my schedule",
        "join meeting",    "join call"};
    return std::find(std::begin(kPhrases), std::end(kPhrases), t) != std::end(kPhrases);
}

std::optional<TypedEvent> read_event(std::string_view query, const reminders::Now& now,
                                     const std::function<bool(std::string_view)>& file_question) {
    const std::string q = trimmed(query);
    // The phrases are ASCII: comparing the query's first bytes keeps the
    // prefix's length in bytes of the typed text.
    auto starts = [&q](std::string_view phrase) {
        return q.size() >= phrase.size() && ascii::lower(std::string_view(q).substr(0, phrase.size())) == phrase;
    };
    static constexpr std::string_view kPrefixes[] = {"add event ", "new event ", "add to calendar ",
                                                     "calendar event ", "event ", "schedule "};
    static constexpr std::string_view kExcluded[] = {"timer",     "alarm",      "remind",   "translate", "time in",
                                                     "define",    "what time",  "keep awake", "weather", "sleep ",
                                                     "stop music", "pause music", "wake me"};
    std::string rest;
    bool prefixed = false;
    for (std::string_view prefix : kPrefixes)
        if (starts(prefix)) {
            rest = q.substr(prefix.size());
            prefixed = true;
            break;
        }
    if (!prefixed) {
        for (std::string_view start : kExcluded)
            if (starts(start))
                return std::nullopt;
        if (file_question && file_question(q))
            return std::nullopt;
        rest = q;
    }

    const Reading r = read_words(rest);
    auto split = reminders::split_when(joined(r.out), now);
    if (!split || split->kind == reminders::Due::NoDate)
        return std::nullopt;
    // Unasked for, a number with a full stop ("2.05", "room 4.12") is more
    // likely an amount, a version or a room than a time of day.
    if (!prefixed && !split->dated && bare_dotted_time(r.out))
        return std::nullopt;
    // "what's on friday", "meetings tomorrow": a question about the calendar
    // on a day (the "on" went with the day), not an event to add.
    if (!prefixed && (agenda_asked(split->title) || agenda_asked(split->title + " on")))
        return std::nullopt;
    NewEvent e;
    e.title = split->title;
    if (split->kind == reminders::Due::At) {
        e.start = split->due;
        if (r.end_minutes) {
            auto end = dates::instant_of(now.zone, dates::day_at(now.zone, e.start), *r.end_minutes * 60);
            if (!end)
                return std::nullopt;
            e.end = *end <= e.start ? *end + kDay : *end;
        } else if (r.duration) {
            e.end = e.start + 60 * *r.duration;
        } else {
            e.end = e.start + 3600;
        }
    } else {
        const dates::Day day = dates::day_at(now.zone, split->due);
        if (!day.ok())
            return std::nullopt;
        auto start = dates::instant_of(now.zone, day, 0);
        if (!start)
            return std::nullopt;
        e.start = *start;
        e.end = e.start + kDay;
        e.all_day = true;
    }
    return TypedEvent{std::move(e), prefixed};
}

std::vector<Upcoming> read_events(std::string_view text) {
    std::vector<Upcoming> out;
    for (std::string_view line : lines_of(text)) {
        const auto f = split(line, '\t');
        if (f.size() != 6)
            continue;
        auto start = integer(f[0]);
        auto end = integer(f[1]);
        if (!start || !end)
            continue;
        out.push_back(Upcoming{*start, *end, f[2] == "1", std::string(f[3]), std::string(f[4]), std::string(f[5])});
    }
    return out;
}

std::vector<Todo> read_todos(std::string_view text) {
    std::vector<Todo> out;
    for (std::string_view line : lines_of(text)) {
        const auto f = split(line, '\t');
        if (f.size() != 5 || f[0].empty())
            continue;
        Todo t{std::string(f[0]), std::string(f[1]), std::nullopt, f[3] == "1", std::string(f[4])};
        if (auto due = decimal(f[2]); due && *due >= 0 && *due < 9.2e18)
            t.due = static_cast<std::int64_t>(*due);
        out.push_back(std::move(t));
    }
    return out;
}

std::optional<std::pair<std::int64_t, std::int64_t>> agenda_window(const reminders::Now& now) {
    using namespace std::chrono;
    const dates::Day today = dates::day_at(now.zone, now.unix_seconds);
    if (!today.ok())
        return std::nullopt;
    const dates::Day after = year_month_day(sys_days(today) + days(2));
    auto end = dates::instant_of(now.zone, after, 0);
    if (!end)
        return std::nullopt;
    return std::pair{now.unix_seconds, *end};
}

Items agenda_rows(const CalendarRead& read, const reminders::Now& now) {
    Items out;
    if (read.access == 0) {
        out.push_back(row("Show Your Calendar Here", "The system asks, the first time", "calendar", kCalendarTint,
                          commands::Run::OpenSettingsPane{"privacy"}, "Calendar"));
        return out;
    }
    if (read.access == TL_NOT_AVAILABLE) {
        out.push_back(row("No Calendar Here", "Evolution Data Server keeps the calendar; it isn't running",
                          "calendar", kCalendarTint, open_calendar(), "Calendar"));
        return out;
    }
    if (read.access != 1) {
        out.push_back(row("Calendar Is Off Limits", "The desktop's privacy settings can allow it", "calendar",
                          kCalendarTint, commands::Run::OpenSettingsPane{"privacy"}, "Calendar"));
        return out;
    }
    std::vector<Upcoming> events = read.lines ? read_events(*read.lines) : std::vector<Upcoming>{};
    if (events.size() > kAgendaRows)
        events.resize(kAgendaRows);
    for (auto& e : events) {
        std::optional<std::string> relative;
        const std::int64_t t = now.unix_seconds;
        if (e.start <= t && t < e.end) {
            relative = "now";
        } else if (e.start > t) {
            const std::int64_t d = e.start - t;
            if (d < 3600)
                relative = "in " + std::to_string(std::max<std::int64_t>(d / 60, 1)) + " min";
            else if (d < kDay)
                relative = "in " + std::to_string((d / 60 + 30) / 60) + " h";
        }
        std::string subtitle = calendar::when(e.start, e.end, e.all_day, now);
        if (relative && !e.all_day)
            subtitle += " · " + *relative;
        if (!e.calendar.empty())
            subtitle += " · " + e.calendar;
        if (!e.link.empty() && meeting_address(e.link))
            out.push_back(row(std::move(e.title), std::move(subtitle), "video.fill", kJoinTint,
                              commands::Run::OpenUrl{e.link}, "Join"));
        else
            out.push_back(
                row(std::move(e.title), std::move(subtitle), "calendar", kCalendarTint, open_calendar(), "Event"));
    }
    if (out.empty())
        out.push_back(row("Nothing Coming Up", "Today and tomorrow", "calendar", kCalendarTint, open_calendar(),
                          "Event"));
    return out;
}

Items agenda(const reminders::Now& now) {
    CalendarRead read;
    read.access = tl_calendar_access();
    if (read.access == 1)
        if (auto window = agenda_window(now))
            read.lines = macos::take(
                tl_events(static_cast<double>(window->first), static_cast<double>(window->second)));
    return agenda_rows(read, now);
}

Items todo_rows(const std::optional<std::string>& lines, const reminders::Now& now,
                const std::function<commands::Run(const Todo&)>& check_off) {
    Items out;
    if (!lines) {
        out.push_back(row("Show What's Due", "Tolvane reads reminders through Evolution Data Server, which isn't running",
                          "checklist", kReminderTint, commands::Run::AllowReminders{}, "Reminders"));
        return out;
    }
    const std::vector<Todo> todos = read_todos(*lines);
    if (todos.empty()) {
        out.push_back(row("Nothing Due Today", "No reminders left to do", "checkmark.circle.fill", kDoneTint,
                          open_reminders(), "Reminders"));
        return out;
    }
    const dates::Day today = dates::day_at(now.zone, now.unix_seconds);
    for (const Todo& t : todos) {
        bool overdue = false;
        std::string day = "No date";
        if (t.due) {
            overdue = t.timed ? *t.due < now.unix_seconds
                              : std::chrono::sys_days(dates::day_at(now.zone, *t.due)) < std::chrono::sys_days(today);
            day = reminders::when(*t.due, t.timed, now);
            if (overdue)
                day = "Overdue · " + day;
        }
        if (!t.list.empty())
            day += " · " + t.list;
        out.push_back(row(t.title, std::move(day), overdue ? "exclamationmark.circle.fill" : "circle",
                          overdue ? kOverdueTint : kReminderTint, check_off(t), "Check Off"));
    }
    out.push_back(row("Open Reminders", "All your lists", "checklist", kReminderTint, open_reminders(), "Application"));
    return out;
}

Items todo(const reminders::Now& now) {
    return todo_rows(macos::take(tl_reminders_due(kTodoRows)), now,
                     [](const Todo& t) { return commands::Run(commands::Run::CheckOffReminder{t.id, t.title}); });
}

Item event_row(const NewEvent& event, const reminders::Now& now, commands::Run add) {
    return row("Add “" + event.title + "” to Calendar", calendar::when(event.start, event.end, event.all_day, now),
               "calendar.badge.plus", kCalendarTint, std::move(add), "New Event");
}

commands::Run open_calendar() {
    return open_first({"org.gnome.Calendar.desktop", "org.kde.korganizer.desktop", "org.gnome.Evolution.desktop"});
}

commands::Run open_reminders() {
    return open_first({"org.gnome.Todo.desktop", "org.gnome.Evolution.desktop", "org.kde.korganizer.desktop"});
}

std::optional<std::string> add_event(const NewEvent& event) {
    auto answer = macos::take(tl_add_event(event.title.c_str(), event.all_day ? 1 : 0,
                                           static_cast<double>(event.start), static_cast<double>(event.end)));
    if (!answer)
        return std::nullopt;
    return answer;
}

std::optional<std::string> check_off_reminder(const std::string& id) {
    return macos::take(tl_reminder_done(id.c_str()));
}

}  // namespace quick_panel
