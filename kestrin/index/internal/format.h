#pragma once
// Byte layout of index.bin and the codecs shared by the writer and the checker.
//
// All integers little-endian. a = entries, b = folders, c = unique names,
// d = name blob bytes, e = child runs, s = name-offset shift (0..5).
// ceil_log2(x) = bits for any value below x (0 for 1); bits_for(x) = bits for x itself.
//
//   struct Header {                      // 4096 bytes
//       char     magic[8];               // "KSIDX014"
//       u64      a, b, c, d;
//       u64      event_id;               // file-system event id the image reflects
//       u64      build_time;             // Unix seconds, 32-bit value zero-extended
//       u64      e, s;
//       u64      T[7];                   // data words of block-packed sections 9-14, 16
//       u64      checksum;               // byte 128: see below
//       u64      ext_used;               // byte 136: extension table slots in use (K <= 254)
//       u8       zero[3952];
//   };
//   sections 0..23, each starting at the next multiple of 64 (zero padding):
//    0 name features   148 columns of ceil(c/64) u64; bit j of word B: name 64B+j has feature
//    1 anchors         u32[ceil((c+1)/2^s)]: offset(j << s)
//    2 deltas          u16[c+1]: offset(i) - anchor[i >> s]
//    3 blob            d bytes: stored names back to back (raw or 0xFF token form)
//    4 name ids        fixed(ceil_log2 c) x a
//    5 flags           4 bits per entry (low nibble even entries)
//    6 run starts      u64[ceil(a/64)] bitmap: first entry of each child run, bit 0 set
//    7 run ranks       u32[ceil(a/64)]: set bits of section 6 in earlier words
//    8 run parents     fixed(ceil_log2 b) x e: folder owning each run (run 0: 0)
//    9 sizes           block(T0) x a: size codes
//   10 mtimes          block(T1) x a
//   11 folder entries  block(T2) x b, strictly ascending, folder 0 = entry 0
//   12 first children  block(T3) x b
//   13 child counts    block(T4) x b
//   14 subtree ends    block(T5) x b
//   15 folder bias     i8[b]
//   16 folder parents  block(T6) x b (folder 0: 0)
//   17 posting starts  fixed(bits_for a) x (c+1): [0] = 0, [c] = a
//   18 postings        fixed(ceil_log2 a) x a: entry ids grouped by name
//   19 best bias       i8[c]
//   20 name keys       u32[c]
//   21 ext slots       u8[c]
//   22 ext table       256 x 16-byte keys
//   23 summaries       16 bytes per 1024 entries: max size code, min/max mtime, kinds
//   the image ends at the next multiple of 64 after section 23.
//
// Fixed-width packed: value i at bit i*w, LSB first; 8 spare bytes at the end so
// one unaligned 8-byte load reads any value. Block-packed over n values:
// nb = ceil(n/64) header words (block i: low 32 bits its smallest value, high 32
// the word index where its data starts, counted from the section start), one
// more header word (high half: word index past the last block), then each block's
// 64 values minus the base in width_i = hdr[i+1].hi - hdr[i].hi words; T = sum of
// widths; 8 spare bytes.
//
// Checksum (header byte 128): ksum64 over header bytes 0..127 with the event-id
// and build-time words read as zero, then image bytes 4096..end. The image is cut
// into 1 MiB chunks hashed independently (in parallel) and the chunk hashes are
// folded in order, so the value does not depend on the thread count. Header bytes
// 144..4095 must be zero. Excluding the two words lets a save stamp a newer event
// id without rehashing, and makes two builds of the same tree byte-identical
// except for those words.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kestrin/index.h"

namespace kestrin::index::internal {

inline constexpr char kMagic[8] = {'K', 'S', 'I', 'D', 'X', '0', '1', '4'};
inline constexpr size_t kHeaderBytes = 4096;
inline constexpr size_t kAlign = 64;    // section starts, cache-line aligned
inline constexpr size_t kSpare = 8;     // bytes after every packed section
inline constexpr unsigned kBlock = 64;  // values per block of a block-packed section
inline constexpr unsigned kSummaryEntries = 1024;
inline constexpr size_t kChecksumOffset = 128;
inline constexpr size_t kExtCountOffset = 136;
inline constexpr size_t kChunk = 1 << 20;  // checksum chunk

// Header word numbers.
enum HeaderWord : unsigned {
    kWordA = 1,
    kWordB,
    kWordC,
    kWordD,
    kWordEvent,
    kWordTime,
    kWordE,
    kWordS,
    kWordT0,
};
static_assert(kWordT0 + 7 == 16, "sixteen header words before the checksum");

// Block-packed sections in T order.
inline constexpr unsigned kBlockSections[7] = {9, 10, 11, 12, 13, 14, 16};

inline unsigned ceil_log2(uint64_t x) {
    return x <= 1 ? 0 : 64 - std::countl_zero(x - 1);
}
inline unsigned bits_for(uint64_t x) {
    return 64 - std::countl_zero(x);
}
inline uint64_t div_up(uint64_t x, uint64_t y) {
    return (x + y - 1) / y;
}
inline uint64_t align_up(uint64_t x) {
    return (x + kAlign - 1) / kAlign * kAlign;
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

inline unsigned char ascii_lower(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch;
}

// Equal bytes with A-Z folded to a-z (other bytes compared as they are).
inline bool equal_ascii_fold(std::string_view x, std::string_view y) {
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (ascii_lower(static_cast<unsigned char>(x[i])) != ascii_lower(static_cast<unsigned char>(y[i])))
            return false;
    }
    return true;
}

// Byte order of names: unsigned bytes, a prefix before the longer name.
inline int compare_bytes(std::string_view x, std::string_view y) {
    size_t n = std::min(x.size(), y.size());
    int c = n == 0 ? 0 : std::memcmp(x.data(), y.data(), n);
    if (c != 0)
        return c;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

// Section offsets from their sizes; returns the image length.
uint64_t layout(const SectionLens& lens, std::array<uint64_t, kSectionCount>& offsets);

// The checksum of an image whose header counts are already known to be sane.
uint64_t image_checksum(const uint8_t* image, size_t image_len);
// Recomputes and stores the checksum (the builder; tests that forge images).
void seal(uint8_t* image, size_t image_len);

// Writes `value` of `width` bits at bit position `bit` into zeroed memory.
inline void put_bits(uint8_t* base, uint64_t bit, unsigned width, uint32_t value) {
    if (width == 0)
        return;
    uint8_t* p = base + (bit >> 3);
    uint64_t w = load64(p);
    w |= uint64_t{value} << (bit & 7);
    store64(p, w);
}

// Plan of one block: smallest value and width.
struct BlockPlan {
    uint32_t base;
    uint32_t width;
};

// Plans a block-packed array; returns T (sum of widths).
uint64_t plan_blocks(std::span<const uint32_t> values, std::vector<BlockPlan>& plan);

// Name blob token decoding of one stored name (starting after the 0xFF byte):
// the expanded length, or -1 when malformed.
int64_t decoded_length(std::string_view tokens);

}  // namespace kestrin::index::internal

namespace kestrin::index {
// Writes one block-packed section from its plan.
void put_runs(uint8_t* section, std::span<const uint32_t> values, std::span<const internal::BlockPlan> plan);
}  // namespace kestrin::index
