#pragma once
// Large arrays a listing makes in a newly started process land on pages the
// process has never touched, and each first touch of a page is a fault that
// costs far more than filling it (tens of microseconds under a virtual
// machine). One thread touching a large array's pages in order pays them one
// after another; faults on several threads are served side by side. These
// helpers touch the pages of reserved, still empty storage on the pool before
// the elements are made in it. Any thread.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace listing {

// Writes one byte in each page of [data, data + bytes) on the pool, when the
// range is large enough for that to pay. The storage holds no objects yet.
inline void touch_pages(void* data, std::size_t bytes) {
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kFromBytes = std::size_t{1} << 20;  // smaller ranges are touched as they fill
    constexpr std::size_t kPagesPerTask = 64;
    if (!data || bytes < kFromBytes)
        return;
    auto* base = static_cast<volatile unsigned char*>(data);
    const std::size_t pages = (bytes + kPage - 1) / kPage;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pages, kPagesPerTask),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t p = r.begin(); p < r.end(); ++p)
                              base[std::min(p * kPage, bytes - 1)] = 0;
                      });
}

// Makes room for `n` elements in the empty vector `v` with the pages of that
// room already touched.
template <class T>
void reserve_touched(std::vector<T>& v, std::size_t n) {
    v.reserve(n);
    if (v.empty())
        touch_pages(static_cast<void*>(v.data()), v.capacity() * sizeof(T));
}

// A vector of `n` value-initialised elements whose pages were touched on the
// pool before the elements were made.
template <class T>
std::vector<T> touched_vector(std::size_t n) {
    std::vector<T> v;
    reserve_touched(v, n);
    v.resize(n);
    return v;
}

}  // namespace listing
