#pragma once
// Shared between the log's writer and its crash handler.

#include <mutex>

namespace logging::internal {

// Held for every line written through logging::write_line and for crash
// records made outside a signal handler, so the two never interleave.
std::mutex& stderr_mutex();

}  // namespace logging::internal
