#pragma once
// Carrying out tidy-up plans: the Tidy Up command of a tab (the whole plan,
// one undo step, a notice) and the desktop watcher (screenshots on the
// Desktop into Desktop/Screenshots every 5 seconds, silently).
//
// Nothing is ever replaced: a destination name taken after planning makes the
// move take the next free name ("x 2.png", "x 3.png", ...) in the same folder.
// apply and watch_pass block on file I/O: background pool only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace finder::tidy_cmd {

// What a run did, in order, and the error that stopped it.
struct Applied {
    std::vector<std::pair<std::string, std::string>> moves;
    std::vector<std::string> made;  // category folders this run created
    std::optional<std::string> error;
};

// Plans `folder` and carries the plan out, stopping at the first failure.
Applied apply(const std::string& folder);

// "Tidied 1 item into 1 folder. Ctrl+Z puts them back." for `moves` pairs.
std::string done_text(const std::vector<std::pair<std::string, std::string>>& moves);
inline constexpr const char* only_folder_text = "Only a folder can be tidied up.";
inline constexpr const char* nothing_text = "Nothing loose here to tidy up.";
// "Couldn't tidy up: {error}"
std::string failed_text(const std::string& error);

using WallClock = std::function<std::int64_t()>;  // now, in nanoseconds since 1970

// One pass of the desktop watcher over `desktop`: screenshots at least 3
// whole seconds old (modification time, not following links) move into
// desktop/Screenshots; the rest stays. Errors are ignored. The paths moved.
std::vector<std::pair<std::string, std::string>> watch_pass(const std::string& desktop, const WallClock& now);

// The Desktop folder the watcher looks at: the user's desktop folder
// (native/user_dirs.h), $HOME/Desktop by default.
std::string desktop_folder();

// Starts the watcher for the life of the application (main thread): every 5
// seconds after the previous pass ended, while shots.tidy_desktop is on; off,
// no timer runs.
void watch_desktop();

}  // namespace finder::tidy_cmd
