#pragma once
// Carrying out the launcher's timer, alarm, break, sleep-timer, stopwatch,
// keep-awake and reminder actions, and the wiring that lets the status item
// show, ring and end them. Main thread.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "commands/command.h"

namespace timers {

// Whether carry_out() takes this action.
bool handles(const commands::Run& run);

struct Said {
    std::string title;
    std::string detail;
    bool operator==(const Said&) const = default;
};
// Carries out an action handles() accepts; the notice the runner shows, if
// any (the timers and keep-awake show their own through their hooks).
std::optional<Said> carry_out(const commands::Run& run);

// Connects the timers, the stopwatch and keep-awake to the status item (its
// rows, its tick, its Stop choices), their notices to `notice`, and the
// hold to the platform layer's keep-awake.
void install(std::function<void(const std::string& title, const std::string& detail)> notice);

// Asks logind to suspend the computer; whether it took the request. Blocks
// on the system bus: call it off the main thread.
bool suspend();
// Pauses every MPRIS player that plays; whether one was playing. Blocks on
// the session bus: call it off the main thread.
bool pause_players();

}  // namespace timers
