#pragma once
// Start-up phases on standard error with the milliseconds since the process
// was started, when TOLVANE_START_TIMES is set (for measuring start-up):
//   start-up 412 ms: first window shown
// Nothing is read or written otherwise.

namespace startup {

void start_time(const char* phase);

}  // namespace startup
