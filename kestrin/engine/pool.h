#pragma once
// The search pool, the engine's clock and the keep-warm thread.
//
// The pool is a oneTBB arena with one slot per processor; every thread that
// enters it opts into the allocator's per-thread caches and asks for normal
// priority. `run_on_pool` runs a job there and blocks the caller.
//
// Keep-warm: a file tab that starts a search for typed text announces a short
// window (0.8 s) in which the next keystroke's search is likely. From 2 ms after
// the latest announcement until the window ends the warm thread spins on one
// core, so the next search starts on a core that is not asleep; any search or
// grep ends the window at once. A window is capped at 1 s, so the warm thread
// never spins longer than that after the last keystroke; outside windows it
// sleeps without a time limit. After a window it returns the pool's cached
// memory when some cache was filled.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace kestrin::engine {

inline constexpr std::chrono::milliseconds kWarmDelay{2};
inline constexpr std::chrono::milliseconds kWarmCap{1000};

// Nanoseconds since the first call (monotonic).
uint64_t now_ns();

extern std::atomic<uint64_t> LAST_SEARCH;
extern std::atomic<uint64_t> WARM_FROM;
extern std::atomic<uint64_t> WARM_UNTIL;
extern std::atomic<bool> WARM_IDLE;

// Runs `job` on the search pool and waits for it.
void run_on_pool(const std::function<void()>& job);
// Number of threads the pool runs on.
unsigned pool_size();
// Returns the pool threads' cached allocator blocks (each drains on its next
// allocator call; idle threads are woken to do so).
void drain_pool();

// Opens or extends a keep-warm window of length d (capped at kWarmCap).
void keep_warm(std::chrono::nanoseconds d);

// Statistics of the warm thread, for the benchmark: CPU time spent spinning.
uint64_t warm_spin_ns();
uint64_t warm_windows();

}  // namespace kestrin::engine
