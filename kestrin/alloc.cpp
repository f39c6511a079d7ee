#include "kestrin/alloc.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace kestrin::alloc {

thread_local constinit Lists FREE{};
std::atomic<uint32_t> THREADS{0};
std::atomic<bool> KEPT{false};
std::atomic<uint64_t> DRAIN_EPOCH{0};

namespace {

// Runs at thread exit for threads that opted in.
struct ExitHook {
    bool armed = false;
    ~ExitHook() {
        if (FREE.on) {
            FREE.on = false;
            THREADS.fetch_sub(1, std::memory_order_relaxed);
        }
        FREE.drain();
    }
};
thread_local ExitHook EXIT;

inline void check_epoch(Lists& l) {
    uint64_t e = DRAIN_EPOCH.load(std::memory_order_relaxed);
    if (l.epoch != e) {
        l.epoch = e;
        l.drain();
    }
}

void* map_fresh(size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void* aligned(size_t n, size_t align) {
    if (align > kMaxAlign) return nullptr;
    void* p = nullptr;
    if (::posix_memalign(&p, std::max(align, sizeof(void*)), n) != 0) return nullptr;
    return p;
}

// Takes a cached block for a request of n bytes (alignment <= 16), or null.
void* take(size_t n) {
    Lists& l = FREE;
    if (!l.on || n > (size_t{16} << (kClasses - 1))) return nullptr;
    check_epoch(l);
    unsigned k = serve_class(n);
    void* p = l.heads[k];
    if (!p) return nullptr;
    std::memcpy(&l.heads[k], p, sizeof(void*));
    --l.counts[k];
    l.bytes -= size_t{16} << k;
    return p;
}

// Files a released block (alignment <= 16, below 1 MiB) or frees it.
void file_or_free(void* p, size_t size) {
    size_t n = std::max<size_t>(size, 16);
    Lists& l = FREE;
    if (n >= kFileBelow || !l.on) {
        std::free(p);
        return;
    }
    check_epoch(l);
    unsigned k = file_class(n);
    uint64_t cls = uint64_t{16} << k;
    if (l.counts[k] >= kMaxBlocks || l.bytes + cls > kThreadBytes) {
        std::free(p);
        return;
    }
    if (l.bytes == 0 && !KEPT.load(std::memory_order_relaxed)) KEPT.store(true, std::memory_order_relaxed);
    std::memcpy(p, &l.heads[k], sizeof(void*));
    l.heads[k] = p;
    ++l.counts[k];
    l.bytes += cls;
}

}  // namespace

// Read on first use: operator new may run before this file's static initialisers.
size_t page_size() {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

unsigned serve_class(size_t n) {
    n = std::max<size_t>(n, 16);
    return static_cast<unsigned>(std::bit_width(n - 1)) - 4;  // ceil(log2 n) - 4
}

unsigned file_class(size_t n) {
    n = std::max<size_t>(n, 16);
    return static_cast<unsigned>(std::bit_width(n)) - 5;  // floor(log2 n) - 4
}

void Lists::drain() {
    for (unsigned k = 0; k < kClasses; ++k) {
        while (void* p = heads[k]) {
            std::memcpy(&heads[k], p, sizeof(void*));
            std::free(p);
            --counts[k];
            bytes -= uint64_t{16} << k;
        }
    }
}

bool opt_in() {
    Lists& l = FREE;
    if (l.on) return true;
    if (THREADS.fetch_add(1, std::memory_order_relaxed) >= kMaxThreads) {
        THREADS.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    EXIT.armed = true;  // first use registers the exit hook
    l.epoch = DRAIN_EPOCH.load(std::memory_order_relaxed);
    l.on = true;
    return true;
}

bool opted_in() { return FREE.on; }

void drain_here() { FREE.drain(); }

void request_drain() { DRAIN_EPOCH.fetch_add(1, std::memory_order_relaxed); }

void* Alloc::alloc(size_t size, size_t align) {
    if (mapped(size, align)) return map_fresh(size);
    size_t n = std::max<size_t>(size, 16);
    if (align <= 16) {
        if (void* p = take(n)) return p;
        return std::malloc(n);
    }
    return aligned(n, align);
}

void* Alloc::alloc_zeroed(size_t size, size_t align) {
    if (mapped(size, align)) return map_fresh(size);
    size_t n = std::max<size_t>(size, 16);
    if (align > 16) {
        void* p = aligned(n, align);
        if (p) std::memset(p, 0, n);
        return p;
    }
    if (void* p = take(n)) {
        std::memset(p, 0, size);
        return p;
    }
    return std::calloc(n, 1);
}

void Alloc::dealloc(void* p, size_t size, size_t align) {
    if (!p) return;
    if (mapped(size, align)) {
        ::munmap(p, size);
        return;
    }
    if (align > 16) {
        std::free(p);
        return;
    }
    file_or_free(p, size);
}

void* Alloc::realloc(void* p, size_t old_size, size_t align, size_t new_size) {
    if (!p) return alloc(new_size, align);
    if (mapped(old_size, align)) {
        void* q = alloc(new_size, align);
        if (!q) return nullptr;
        std::memcpy(q, p, std::min(old_size, new_size));
        ::munmap(p, old_size);
        return q;
    }
    if (align <= 16 && new_size < kMapMin) {
        if (!FREE.on) return std::realloc(p, std::max<size_t>(new_size, 16));
        if (new_size <= old_size) return p;
        void* q = alloc(new_size, align);
        if (!q) return nullptr;
        std::memcpy(q, p, old_size);
        file_or_free(p, old_size);
        return q;
    }
    if (mapped(new_size, align)) {
        void* q = alloc(new_size, align);
        if (!q) return nullptr;
        std::memcpy(q, p, old_size);
        if (align > 16) {
            std::free(p);
        } else {
            file_or_free(p, old_size);
        }
        return q;
    }
    // Alignment above 16 with both sizes below the mapping threshold, or an
    // alignment above the page size.
    if (align > kMaxAlign) return nullptr;
    size_t n = std::max<size_t>(new_size, 16);
    void* q = aligned(n, std::max<size_t>(align, 16));
    if (!q) return nullptr;
    std::memcpy(q, p, std::min(n, std::max<size_t>(old_size, 16)));
    std::free(p);
    return q;
}

}  // namespace kestrin::alloc
