#include "quick_panel/timer_rows.h"

#include <QString>
#include <algorithm>
#include <array>

#include "awake/awake.h"
#include "dates/zone.h"
#include "native/tl_status.h"
#include "style/texts.h"
#include "timers/timers.h"

namespace quick_panel {
namespace {

constexpr std::uint32_t kTimerTint = 0xff9f0a;
constexpr std::uint32_t kReminderTint = 0xff9500;
constexpr std::uint32_t kAwakeTint = 0xa2845e;

Item row(std::string title, std::string subtitle, std::string_view symbol, std::uint32_t tint, commands::Run run,
         std::string_view kind) {
    return Item::Command{commands::Command{std::move(title), std::move(subtitle), commands::Icon{
                                               commands::Icon::Symbol{tint, symbol}},
                                           std::move(run), std::nullopt, std::nullopt, kind}};
}

std::string curly_quoted(const std::string& s) {
    return "“" + s + "”";
}

std::string normal(std::string_view q) {
    return QString::fromUtf8(q.data(), static_cast<qsizetype>(q.size())).trimmed().toLower().toStdString();
}

std::string clock(std::int64_t t, const reminders::Now& now) {
    return reminders::clock_time(t, now.zone, now.locale);
}

}  // namespace

Items breaks_section(std::string_view query, const reminders::Now&) {
    Items out;
    auto ask = timers::breaks_asked(query);
    if (!ask)
        return out;
    out.push_back(row("Start " + curly_quoted(ask->label) + ": Every " + timers::till(ask->every),
                      tl_status_item_shown() ? style::local_text("A note each time; the menu bar item stops them")
                                             : "A note each time; Quick Open stops them",
                      "figure.walk", kTimerTint, commands::Run::StartBreaks{ask->every, ask->label}, "Breaks"));
    return out;
}

bool todo_asked(std::string_view query) {
    std::string t = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())).trimmed().toStdString();
    while (!t.empty() && t.back() == '?')
        t.pop_back();
    t = normal(t);
    static constexpr std::string_view kPhrases[] = {
        "todo",           "todos",           "to do",           "to-do",          "to dos",
        "to-dos",         "할일",            "my list",         "할 일",          "my todos",
        "todo list",      "due today",       "whats due",       "to do list",     "to-do list",
        "what's due",     "my reminders",    "my to do list",   "my to-do list",  "reminders today",
        "todays reminders", "today's reminders", "what do i need to do", "what do i have to do"};
    return std::find(std::begin(kPhrases), std::end(kPhrases), t) != std::end(kPhrases);
}

Items todo_section(std::string_view) {
    // The reminders service blocks: its rows are fetched.
    Items out;
    out.push_back(Item::Pending{"Reading your reminders", Fetch{Fetch::Todo{}}, "Reminders", "checklist", kReminderTint});
    return out;
}

Items reminders_section(std::string_view query, const reminders::Now& now, bool breaks_made_rows) {
    Items out;
    if (breaks_made_rows)
        return out;
    auto r = reminders::parse(query, now);
    if (!r)
        return out;
    out.push_back(row("Add Reminder " + curly_quoted(r->title), reminders::due_label(*r, now), "checklist", kReminderTint,
                      commands::Run::AddReminder{r->title, r->due, static_cast<std::uint8_t>(r->kind)}, "Reminders"));
    return out;
}

Items timer_section(std::string_view query, const reminders::Now& now) {
    Items out;
    auto ask = timers::parse(query);
    if (!ask)
        return out;
    const std::string length = timers::spoken(ask->secs);
    out.push_back(row(ask->label.empty() ? "Start Timer: " + length
                                         : "Start " + curly_quoted(ask->label) + " Timer: " + length,
                      "Done at " + clock(now.unix_seconds + static_cast<std::int64_t>(ask->secs), now), "timer",
                      kTimerTint, commands::Run::StartTimer{ask->secs, ask->label}, "Timer"));
    return out;
}

Items stopwatch_section(std::string_view query) {
    Items out;
    if (!timers::stopwatch_asked(query))
        return out;
    auto add = [&](std::string title, std::string subtitle, std::string_view symbol, std::uint8_t action) {
        out.push_back(row(std::move(title), std::move(subtitle), symbol, kTimerTint, commands::Run::Stopwatch{action},
                          "Stopwatch"));
    };
    const auto reading = timers::stopwatch();
    if (!reading) {
        // Where no tray shows the status icon, the launcher is where it shows.
        add("Start Stopwatch",
            tl_status_item_shown() ? "It counts up on the status icon" : "It counts up; type “stopwatch” to see it",
            "stopwatch", 0);
        return out;
    }
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(reading->elapsed);
    const std::string so_far =
        timers::stopwatch_said(static_cast<std::uint64_t>(std::max<std::int64_t>(secs.count(), 0)),
                               static_cast<std::uint32_t>((reading->elapsed - secs).count())) +
        " so far";
    add("Stop Stopwatch", so_far, "stopwatch", 3);
    if (reading->running)
        add("Pause Stopwatch", so_far, "pause.fill", 1);
    else
        add("Resume Stopwatch", so_far, "play.fill", 2);
    add("Start Over", "From 0:00", "arrow.counterclockwise", 0);
    return out;
}

std::pair<std::string_view, Items> running_timers_section(std::string_view query, const reminders::Now& now) {
    auto title = timers::list_asked(query);
    if (!title)
        return {};
    Items out;
    for (auto& c : timers::rows(timers::list(), now.unix_seconds, now.zone, now.locale))
        out.push_back(Item::Command{std::move(c)});
    return {*title, std::move(out)};
}

std::string alarm_day(std::int64_t due, const reminders::Now& now) {
    using namespace std::chrono;
    const auto today = sys_days{dates::day_at(now.zone, now.unix_seconds)};
    const auto then = sys_days{dates::day_at(now.zone, due)};
    if (then == today)
        return "Today";
    if (then == today + days{1})
        return "Tomorrow";
    return dates::format_skeleton(now.zone, now.locale.empty() ? dates::local_locale() : now.locale, "EEEE", due);
}

Items alarm_section(std::string_view query, const reminders::Now& now) {
    Items out;
    auto ask = timers::alarm_asked(query, now);
    if (!ask)
        return out;
    const std::string time = clock(ask->due, now);
    out.push_back(row(ask->label.empty() ? "Set Alarm for " + time : "Set " + curly_quoted(ask->label) + " Alarm for " + time,
                      alarm_day(ask->due, now) + " · in " +
                          timers::till(static_cast<std::uint64_t>(std::max<std::int64_t>(ask->due - now.unix_seconds, 0))),
                      "alarm.fill", kTimerTint, commands::Run::SetAlarm{ask->due, ask->label}, "Alarm"));
    return out;
}

Items keep_awake_section(std::string_view query, const reminders::Now& now) {
    Items out;
    auto ask = awake::parse(query, now);
    if (!ask)
        return out;
    const auto state = awake::state();
    if (state)
        out.push_back(row("Stop Keeping Awake", "Kept awake " + awake::till(state->kind, state->value, now.zone, now.locale),
                          "cup.and.saucer.fill", kAwakeTint, commands::Run::StopKeepAwake{}, "Command"));
    if (state && ask->kind == awake::Stopped)
        return out;
    std::string title = "Keep Awake";
    if (ask->kind == awake::Time)
        title = "Keep Awake " + awake::till(ask->kind, ask->value, now.zone, now.locale);
    else if (ask->kind == awake::Downloads)
        title = "Keep Awake Until Downloads Finish";
    out.push_back(row(std::move(title), style::local_text("The Mac and its screen"), "cup.and.saucer.fill", kAwakeTint,
                      commands::Run::KeepAwake{ask->kind, ask->value}, "Command"));
    return out;
}

Items sleep_section(std::string_view query, const reminders::Now& now) {
    Items out;
    auto ask = timers::sleep_asked(query, now);
    if (!ask)
        return out;
    const std::string end = clock(now.unix_seconds + static_cast<std::int64_t>(ask->secs), now);
    const std::string left = timers::till(ask->secs);
    const bool sleep = ask->at_end == timers::AtEnd::SleepMac;
    out.push_back(row(sleep ? "Sleep in " + left : "Stop the Music in " + left,
                      "At " + end + (sleep ? style::local_text(": the Mac sleeps") : ": the music players pause"),
                      sleep ? "moon.zzz.fill" : "music.note", kTimerTint,
                      commands::Run::SleepTimer{static_cast<std::uint8_t>(ask->at_end), ask->secs}, "Timer"));
    return out;
}

}  // namespace quick_panel
