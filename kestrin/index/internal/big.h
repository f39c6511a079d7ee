#pragma once
// Memory for the builder's large working arrays and spilled sections.
//
// A first touch of a fresh 4 KiB page can cost 10-30 µs where page tables are
// kept by a hypervisor, and a build touches about 100 bytes per entry. A block
// of kBigFrom bytes or more therefore gets a mapping of its own, aligned to
// 2 MiB and marked for transparent huge pages, so that one fault maps 512
// pages; a `Filled` block (an array that is written whole) is also faulted in
// with one madvise call. Smaller blocks come from operator new. Where the
// kernel lacks either advice the block is an ordinary mapping.

#include <cstddef>
#include <memory>
#include <new>

namespace kestrin::index::internal {

inline constexpr size_t kBigFrom = size_t{1} << 20;

// Zero-filled memory of `bytes` (>= 1), page aligned; nullptr when it can't be
// had. With `fill`, every page is present on return.
void* big_map(size_t bytes, bool fill);
void big_unmap(void* p, size_t bytes);

template <class T, bool Fill>
struct BigAlloc {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = BigAlloc<U, Fill>;
    };

    BigAlloc() = default;
    template <class U>
    BigAlloc(const BigAlloc<U, Fill>&) {}

    T* allocate(size_t n) {
        if (n * sizeof(T) < kBigFrom)
            return std::allocator<T>().allocate(n);
        if (void* p = big_map(n * sizeof(T), Fill))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) < kBigFrom)
            std::allocator<T>().deallocate(p, n);
        else
            big_unmap(p, n * sizeof(T));
    }
    friend bool operator==(const BigAlloc&, const BigAlloc&) { return true; }
};

// For arrays written whole when they are made, and for arrays written as they
// grow or only in part (their pages come on first touch, 2 MiB at a time).
template <class T>
using Filled = BigAlloc<T, true>;
template <class T>
using Grown = BigAlloc<T, false>;

}  // namespace kestrin::index::internal
