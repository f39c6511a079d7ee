#include "kestrin/index/internal/big.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kestrin::index::internal {

namespace {

constexpr size_t kHuge = size_t{2} << 20;

size_t page_round(size_t n) {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

}  // namespace

void* big_map(size_t bytes, bool fill) {
    if (bytes > SIZE_MAX - 2 * kHuge)
        return nullptr;
    const size_t len = page_round(bytes);
    // Mapped with room to start on a huge page boundary; the rest is unmapped.
    const size_t span = len + kHuge;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (at + kHuge - 1) & ~(kHuge - 1);
    if (start > at)
        ::munmap(raw, start - at);
    if (const size_t tail = at + span - (start + len); tail > 0)
        ::munmap(reinterpret_cast<void*>(start + len), tail);
    void* p = reinterpret_cast<void*>(start);
    // Errors are ignored: without the advice the pages come one fault at a time.
    if (len >= kHuge)
        ::madvise(p, len, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    if (fill)
        ::madvise(p, len, MADV_POPULATE_WRITE);
#endif
    return p;
}

void big_unmap(void* p, size_t bytes) {
    ::munmap(p, page_round(bytes));
}

}  // namespace kestrin::index::internal
