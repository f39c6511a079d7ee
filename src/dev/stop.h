#pragma once
// Stopping a process: SIGTERM, then SIGKILL when it is still there after
// two seconds. Both signals go through a pidfd taken at the start, so a
// process that ends and whose pid is reused is never hit.

#include <cstdint>
#include <functional>

namespace dev {

// Opens a pidfd for `pid`; -1 when the process is gone or can't be opened.
int open_process(std::int32_t pid);

// Starts stopping the process behind `pidfd` (taking it over) on a detached
// thread and returns at once. `done`, when given, runs on that thread with
// whether the process has ended.
void stop_fd(int pidfd, std::function<void(bool ended)> done = {});

// open_process then stop_fd; false when the process couldn't be opened.
bool stop(std::int32_t pid, std::function<void(bool ended)> done = {});

}  // namespace dev
