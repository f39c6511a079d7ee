#pragma once
// Handing a URL or a file to the desktop's default application: xdg-open,
// started with an argument vector and never waited for (on some desktops it
// runs as long as the program it started). A thread reaps it; when it can't
// start or ends with a failure, the caller hears why.

#include <functional>
#include <string>

namespace apps {

// What to tell the user, as a sentence, when xdg-open ended with `status`
// (as waitpid gives it) on `target`; empty for a success.
std::string open_failure(int status, const std::string& target);

// Starts xdg-open on `target` (a URL, or a path with its own bytes). When it
// can't be started or ends with a failure, `failed` gets open_failure's
// sentence later, on the main thread (never during this call).
void open_default(const std::string& target, std::function<void(const std::string& why)> failed);

}  // namespace apps
