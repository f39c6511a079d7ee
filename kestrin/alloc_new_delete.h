#pragma once
// Routes the program's global operator new/delete through kestrin::alloc::Alloc.
//
// Include this header in exactly ONE source file of an executable (replacement
// allocation functions must be defined once per program). Only C++ new/delete
// change; malloc/free calls of C libraries and Qt stay with the system.
//
// Sizes: sized delete (g++ enables -fsized-deallocation) passes the size; an
// unsized delete takes it from malloc_usable_size, except for blocks of 1 MiB
// and more, which are own mappings recorded in a small registry.
//
// Whether an executable includes this is a build option (KESTRIN_GLOBAL_ALLOC,
// off by default): glibc's malloc already keeps per-thread caches, and the
// allocator benchmark in bench/alloc decides.

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include <absl/container/flat_hash_map.h>

#include "kestrin/alloc.h"

namespace kestrin::alloc::global {

// Own mappings made through operator new: address -> size.
struct Mapped {
    std::mutex mutex;
    absl::flat_hash_map<void*, size_t>* map = nullptr;  // made on first use, never freed
    std::atomic<size_t> count{0};
};
inline Mapped& mapped_blocks() {
    static Mapped m;
    return m;
}

inline void* get(size_t size, size_t align) {
    if (size == 0) size = 1;
    void* p = Alloc::alloc(size, align);
    if (p && Alloc::mapped(size, align)) {
        Mapped& m = mapped_blocks();
        std::lock_guard lock(m.mutex);
        if (!m.map) {
            // The registry's own memory comes from malloc, not from operator new.
            void* raw = std::malloc(sizeof(absl::flat_hash_map<void*, size_t>));
            m.map = ::new (raw) absl::flat_hash_map<void*, size_t>();
        }
        m.map->emplace(p, size);
        m.count.fetch_add(1, std::memory_order_relaxed);
    }
    return p;
}

inline void put(void* p, size_t size, size_t align) {
    if (!p) return;
    if (size == 0) size = 1;
    if (Alloc::mapped(size, align)) {
        Mapped& m = mapped_blocks();
        std::lock_guard lock(m.mutex);
        if (m.map && m.map->erase(p)) m.count.fetch_sub(1, std::memory_order_relaxed);
    }
    Alloc::dealloc(p, size, align);
}

// Size of a block released without one.
inline size_t size_of(void* p) {
    Mapped& m = mapped_blocks();
    if (m.count.load(std::memory_order_relaxed) != 0 && (reinterpret_cast<uintptr_t>(p) % page_size()) == 0) {
        std::lock_guard lock(m.mutex);
        if (m.map) {
            auto it = m.map->find(p);
            if (it != m.map->end()) return it->second;
        }
    }
    return ::malloc_usable_size(p);
}

inline void* get_or_throw(size_t size, size_t align) {
    void* p = get(size, align);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace kestrin::alloc::global

// NOLINTBEGIN
void* operator new(std::size_t n) { return kestrin::alloc::global::get_or_throw(n, 16); }
void* operator new[](std::size_t n) { return kestrin::alloc::global::get_or_throw(n, 16); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return kestrin::alloc::global::get(n, 16); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return kestrin::alloc::global::get(n, 16); }
void* operator new(std::size_t n, std::align_val_t a) {
    return kestrin::alloc::global::get_or_throw(n, static_cast<size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return kestrin::alloc::global::get_or_throw(n, static_cast<size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return kestrin::alloc::global::get(n, static_cast<size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return kestrin::alloc::global::get(n, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept {
    if (p) kestrin::alloc::global::put(p, kestrin::alloc::global::size_of(p), 16);
}
void operator delete[](void* p) noexcept {
    if (p) kestrin::alloc::global::put(p, kestrin::alloc::global::size_of(p), 16);
}
void operator delete(void* p, std::size_t n) noexcept { kestrin::alloc::global::put(p, n, 16); }
void operator delete[](void* p, std::size_t n) noexcept { kestrin::alloc::global::put(p, n, 16); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete[](p); }
// Aligned blocks never come from the caches and never from plain mappings
// above the page size, so free() releases any of them below 1 MiB.
void operator delete(void* p, std::align_val_t a) noexcept {
    if (p) kestrin::alloc::global::put(p, kestrin::alloc::global::size_of(p), static_cast<size_t>(a));
}
void operator delete[](void* p, std::align_val_t a) noexcept {
    if (p) kestrin::alloc::global::put(p, kestrin::alloc::global::size_of(p), static_cast<size_t>(a));
}
void operator delete(void* p, std::size_t n, std::align_val_t a) noexcept {
    kestrin::alloc::global::put(p, n, static_cast<size_t>(a));
}
void operator delete[](void* p, std::size_t n, std::align_val_t a) noexcept {
    kestrin::alloc::global::put(p, n, static_cast<size_t>(a));
}
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { ::operator delete(p, a); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { ::operator delete[](p, a); }
// NOLINTEND
