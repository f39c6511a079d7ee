#pragma once
// A thin allocator over the system's malloc with per-thread caches for the
// search threads.
//
//  - Requests of 1 MiB and more (alignment up to the page size) get their own
//    anonymous mapping, so their memory returns to the system on release.
//  - Alignments above 16 bytes go to posix_memalign (up to 2^31; above: null).
//  - Threads that opt in (the search pool) keep freed blocks of 16 B..64 KiB in
//    13 power-of-two classes: at most 64 blocks per class and 1 MiB per thread,
//    on at most 64 threads. Taking or filing a block is a pop or push on a
//    thread-local list: no lock, no atomic beyond one relaxed load.
//  - A drain returns a thread's cached blocks to the system. It runs on the
//    thread itself: at thread exit, through `drain_here`, or on the thread's
//    next allocator call after `request_drain` moved the drain epoch on.
//
// Every operation takes the size and alignment of the block, the same for
// allocation and release. `Alloc` is used directly by its tests and benchmark;
// kestrin/alloc_new_delete.h routes the global operator new/delete through it
// (a build option, off by default).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kestrin::alloc {

inline constexpr unsigned kClasses = 13;           // 16 << 0 .. 16 << 12 (64 KiB)
inline constexpr uint16_t kMaxBlocks = 64;         // per class and thread
inline constexpr uint64_t kThreadBytes = 1 << 20;  // class sizes held per thread
inline constexpr uint32_t kMaxThreads = 64;
inline constexpr size_t kMapMin = 1 << 20;         // requests from here get their own mapping
inline constexpr size_t kFileBelow = 128 << 10;    // released blocks below this may be kept
inline constexpr size_t kMaxAlign = size_t{1} << 31;

// Per-thread cache. Trivially destructible, so it stays usable while the thread
// ends (released blocks then go to free).
struct Lists {
    uint64_t bytes;
    void* heads[kClasses];
    uint16_t counts[kClasses];
    bool on;
    uint64_t epoch;  // the drain epoch this cache has seen

    // Returns every held block to the system; the lists end empty.
    void drain();
};

extern thread_local constinit Lists FREE;
// Threads that hold a cache (at most kMaxThreads).
extern std::atomic<uint32_t> THREADS;
// Set when some thread filed a block into empty lists since the last drain
// trigger; triggers clear it with exchange(false).
extern std::atomic<bool> KEPT;
// Moves on with every request_drain; caches older than it drain on next use.
extern std::atomic<uint64_t> DRAIN_EPOCH;

// Makes the calling thread keep freed blocks. False when kMaxThreads threads
// already do (the thread then works without a cache).
bool opt_in();
bool opted_in();
// Drains the calling thread's cache.
void drain_here();
// Asks every opted-in thread to drain its cache on its next allocator call.
void request_drain();

// Class a request of n bytes is served from (n <= 64 KiB); class a released
// block of n bytes is filed in (n < 128 KiB).
unsigned serve_class(size_t n);
unsigned file_class(size_t n);

size_t page_size();

struct Alloc {
    static void* alloc(size_t size, size_t align);
    static void* alloc_zeroed(size_t size, size_t align);
    static void dealloc(void* p, size_t size, size_t align);
    // Null when the new block can't be had; the old block then stays valid.
    static void* realloc(void* p, size_t old_size, size_t align, size_t new_size);

    // Whether a block of this size and alignment is an own mapping.
    static bool mapped(size_t size, size_t align) { return size >= kMapMin && align <= page_size(); }
};

}  // namespace kestrin::alloc
