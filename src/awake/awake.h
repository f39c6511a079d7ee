#pragma once
// Keeping the computer and its screen awake until stopped, until a time, or
// until the downloads in the Downloads folder have finished: the request
// words, the one process-wide condition, and the hold itself (the session's
// screen saver inhibition and a logind idle inhibitor, through hooks()).
//
// parse, state and till may run on any thread; start, stop and check run on
// the main thread and show their notices after releasing the lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "reminders/reminders.h"

namespace awake {

enum Kind : std::uint64_t { Stopped = 0, Time = 1, Downloads = 2, NotAwake = 3 };

struct Until {
    std::uint64_t kind = Stopped;
    std::uint64_t value = 0;  // Time: Unix seconds
    bool operator==(const Until&) const = default;
};

struct Hooks {
    std::function<bool(bool on)> hold;  // whether a hold is kept afterwards
    std::function<void(const std::string& title, const std::string& detail)> notice;
    std::function<void()> refresh;
    std::function<std::int64_t()> clock;  // Unix seconds
    std::function<std::string()> zone;
};
Hooks& hooks();

std::optional<Until> parse(std::string_view query, const reminders::Now& now);
std::optional<Until> parse(std::string_view query);
void start(std::uint64_t kind, std::uint64_t value);
void stop(const std::optional<std::string>& detail);
std::optional<Until> state();
// "until you stop it", "until 5:00 PM", "until downloads finish".
std::string till(std::uint64_t kind, std::uint64_t value);
// The same with the time written in `zone` and `locale` (empty: the host's).
std::string till(std::uint64_t kind, std::uint64_t value, std::string_view zone, std::string_view locale);
// Whether the download folder (xdg-user-dirs; $HOME/Downloads by default)
// holds an unfinished download.
bool downloading();
// Ends keep-awake when its condition is met; once per status-item tick.
void check();

void reset_for_tests();

}  // namespace awake
