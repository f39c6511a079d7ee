#pragma once
// Views of packed arrays inside an index image and the side tables computed
// from one. Included by kestrin/index.h; include that one.
//
// The views decode one value with one unaligned 8-byte load; the image keeps
// 8 spare bytes after every packed array, so the load never leaves it.

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrin::index {

// Fixed-width packed array inside an image: value i at bit i*width.
struct FixedView {
    const uint8_t* base = nullptr;
    unsigned width = 0;
    uint32_t get(uint64_t i) const {
        if (width == 0)
            return 0;
        uint64_t bit = i * width;
        uint64_t w;
        std::memcpy(&w, base + (bit >> 3), 8);
        return static_cast<uint32_t>((w >> (bit & 7)) & ((uint64_t{1} << width) - 1));
    }
};

// Block-packed array inside an image: blocks of 64 values, each a base and a width.
struct BlockView {
    const uint8_t* base = nullptr;
    uint32_t get(uint64_t i) const {
        uint64_t blk = i >> 6;
        uint64_t h0 = word(blk), h1 = word(blk + 1);
        unsigned width = static_cast<unsigned>((h1 >> 32) - (h0 >> 32));
        uint32_t lo = static_cast<uint32_t>(h0);
        if (width == 0)
            return lo;
        uint64_t bit = (h0 >> 32) * 64 + (i & 63) * width;
        uint64_t w;
        std::memcpy(&w, base + (bit >> 3), 8);
        return lo + static_cast<uint32_t>((w >> (bit & 7)) & ((uint64_t{1} << width) - 1));
    }
    uint64_t word(uint64_t k) const {
        uint64_t w;
        std::memcpy(&w, base + k * 8, 8);
        return w;
    }
};

// ---- Side tables -----------------------------------------------------------------

// Per character class: names containing it anywhere (0-40) and names holding it at
// least twice (41-81).
struct ClassCounts {
    std::array<uint32_t, 82> counts{};
};

// Names ordered by their prior (the low byte of the name key).
struct ByKey {
    std::vector<std::pair<int8_t, uint32_t>> top;           // prior >= cut; prior desc, id asc; <= 16,384
    std::vector<uint32_t> counts;                           // names per prior cut..127
    std::array<std::vector<uint32_t>, 256> top_by_first;    // `top` ids by first byte, in `top` order
    std::array<std::vector<uint32_t>, 256> short_by_first;  // ids (asc) with length or stem below 4
    int32_t cut = -128;
};
inline constexpr size_t kByKeyTop = 16384;

// Parent-first plan over all folders: `order` one at a time, then each span
// (folder, first, end) is a whole subtree of folder ids [first, end).
struct MemoPlan {
    std::vector<uint32_t> order;
    std::vector<std::array<uint32_t, 3>> spans;
};
inline constexpr uint32_t kMemoSpan = 4096;

// One folder hit spread over an entry window: (key, folder id, entries inside).
struct Spread {
    int32_t key;
    uint32_t folder;
    uint32_t count;
};

}  // namespace kestrin::index
