#pragma once
// Countdowns, alarms, break reminders and sleep timers (one process-wide
// list in memory), the one stopwatch, and the words of the requests that
// start them ("timer 10 min", "alarm 7am", "sleep in 30 min", "water every
// hour", "stopwatch").
//
// The request readers and the texts are pure; the list and the stopwatch sit
// behind locks and may be read from any thread. The operations that change
// them run on the main thread: they show a notice and refresh the status item
// through hooks() after releasing the lock. The status item's tick takes the
// due timers out with take_due() and rings them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command.h"
#include "reminders/reminders.h"

namespace timers {

enum class AtEnd : std::uint8_t { Nothing = 0, SleepMac = 1, StopMusic = 2 };

struct Timer {
    std::string label;
    std::uint64_t id = 0;
    std::uint64_t secs = 0;   // length, break interval, or an alarm's seconds left when set
    std::int64_t due = 0;     // Unix seconds of the next end
    std::uint64_t every = 0;  // repeat interval; not 0 only for break reminders
    bool alarm = false;
    AtEnd at_end = AtEnd::Nothing;
    bool operator==(const Timer&) const = default;
};

enum class StopwatchAction : std::uint8_t { Start = 0, Pause = 1, Resume = 2, Stop = 3 };

struct Reading {
    std::chrono::nanoseconds elapsed{0};
    bool running = false;
};

// What the operations call; install() fills them for the application, tests
// put in fakes. Unset entries are skipped.
struct Hooks {
    std::function<void(const std::string& title, const std::string& detail)> notice;
    std::function<void()> refresh;                                  // the status item
    std::function<std::int64_t()> clock;                            // Unix seconds
    std::function<std::chrono::nanoseconds()> monotonic;            // stopwatch time
    std::function<std::string()> zone;                              // local zone name
    std::function<bool()> icon_shown;                               // the status icon is on screen (unset: it is)
};
Hooks& hooks();

// ---- texts ----

// "{} min", "{} h", "{} h {} min", rounded up to whole minutes.
std::string till(std::uint64_t seconds);
// "1 hour 2 minutes 5 seconds"; empty for 0.
std::string spoken(std::uint64_t seconds);
// "1:15", "1:02:05".
std::string left_clock(std::uint64_t seconds);
// "1:15.3", "1:02:05.0".
std::string stopwatch_said(std::uint64_t seconds, std::uint32_t nanoseconds);
// The clock time ("jmm") of an instant in the local zone.
std::string clock_time(std::int64_t unix_seconds);

// ---- request readers ----

// A duration at the start of `words` (lower case): seconds and words used.
std::optional<std::pair<std::uint64_t, std::size_t>> duration(std::span<const std::string> words);

struct TimerAsk {
    std::string label;
    std::uint64_t secs = 0;
    bool operator==(const TimerAsk&) const = default;
};
std::optional<TimerAsk> parse(std::string_view query);

struct AlarmAsk {
    std::int64_t due = 0;
    std::string label;
    bool operator==(const AlarmAsk&) const = default;
};
std::optional<AlarmAsk> alarm_asked(std::string_view query, const reminders::Now& now);

struct SleepAsk {
    AtEnd at_end = AtEnd::SleepMac;
    std::uint64_t secs = 0;
    bool operator==(const SleepAsk&) const = default;
};
std::optional<SleepAsk> sleep_asked(std::string_view query, const reminders::Now& now);

struct BreaksAsk {
    std::string label;
    std::uint64_t every = 0;
    bool operator==(const BreaksAsk&) const = default;
};
std::optional<BreaksAsk> breaks_asked(std::string_view query);

bool stopwatch_asked(std::string_view query);
// The running-timers list's section title ("Timers", "Alarms", "Breaks") when the query asks for it.
std::optional<std::string_view> list_asked(std::string_view query);
// Seconds of keyboard-cleaning mode.
std::optional<std::uint64_t> clean_asked(std::string_view query);

// ---- the list ----

std::int64_t now();
void start(std::uint64_t secs, std::string label);
void set_alarm(std::int64_t at, std::string label);
void start_breaks(std::uint64_t every, std::string label);
void start_sleep(AtEnd at_end, std::uint64_t secs);
void cancel(std::uint64_t id);
// Copies sorted by due (stable).
std::vector<Timer> list();
// Takes out the timers due at `now` in list order, re-arming break reminders
// at now + every after the pending ones.
std::vector<Timer> take_due(std::int64_t now);

// One launcher row per timer whose action cancels it; clock times in `zone`.
std::vector<commands::Command> rows(const std::vector<Timer>& timers, std::int64_t now, std::string_view zone,
                                   std::string_view locale = {});

// ---- the stopwatch ----

void stopwatch_do(StopwatchAction action);
std::optional<Reading> stopwatch();

// Empties the list and the stopwatch and restarts the ids at 1 (tests).
void reset_for_tests();

}  // namespace timers
