#pragma once
// The library's one output channel for background failures and notes.
// Lines go to standard error until the application installs its own sink.
// Any thread may log; the sink is called on the logging thread.

#include <string_view>

namespace kestrin {

using LogSink = void (*)(std::string_view line);

// Installs the sink; nullptr restores standard error. Not thread-safe against
// concurrent logging: install it once at start-up.
void set_log_sink(LogSink sink);

// Writes one plain lower-case line (no trailing newline needed).
void log_line(std::string_view line);

}  // namespace kestrin
