#pragma once
// The engine's log line: Unix seconds, a space, the message, written as one
// line through kestrin::log_line. Any thread.

#include <chrono>
#include <string>
#include <string_view>

namespace kestrin::engine {

// Writes "<unix seconds> <message>" (seconds as u32, 0 before 1970).
void log(std::string_view message);

// Two decimals and a unit: s from one second, ms from one millisecond, µs
// from one microsecond, else ns; rounded half up at the second decimal
// (1,234,567 µs is "1.23s", 0.5 ms is "500.00µs").
std::string format_duration(std::chrono::nanoseconds d);

}  // namespace kestrin::engine
