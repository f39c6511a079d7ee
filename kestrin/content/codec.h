#pragma once
// Posting-list codec of the content index: how a sorted set of content numbers
// (a posting list) is stored in a segment and read back.
//
// Three forms, chosen by the writer from the count n and the universe h:
//   bitmap  (form 1) when h < 8n: ceil(h/8) bytes, bit c%8 of byte c/8;
//   blocked (form 2) when n > 128: u32 n, ceil(n/128)-1 skip words, one bit stream;
//   small   (form 0) otherwise:    one bit stream, Elias-gamma n, then the values.
// Bit streams are interpolative codes, filled least significant bit first. A
// skip word holds a block's last (128th) value in its low 32 bits and the bit
// offset of the next block in its high 32 bits; the 128th value is not coded.
//
// Guarantees: readers never read outside the bytes they are given. Lists come
// from mapped files, so every decoder checks what it decodes (values inside
// their bounds and ascending, fields inside the stream) and reports a corrupt
// list by returning false / 0 instead of trusting it.
//
// Costs: a bitmap costs one bit per content; an interpolative list about
// log2(gap) bits per value. Skip words let cursors and `retain` jump over
// blocks of 128 without decoding them. Nothing here allocates except outputs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrin::content {

using Bytes = std::span<const uint8_t>;

// Encoding flags of a posting list as the key stream stores them.
inline constexpr uint8_t kFormSmall = 0;
inline constexpr uint8_t kFormBitmap = 1;
inline constexpr uint8_t kFormBlocked = 2;

// Offset flag bits of `Postings::offsets`.
inline constexpr uint32_t kOffsetBitmap = 1u << 31;
inline constexpr uint32_t kOffsetBlocked = 1u << 30;
inline constexpr uint32_t kOffsetMask = kOffsetBlocked - 1;

inline constexpr uint32_t kBlockSize = 128;

// The form a writer picks for n values out of [0, universe).
uint8_t choose_form(uint64_t n, uint64_t universe);

// An append-only bit stream, least significant bit first.
struct BitStream {
    std::vector<uint8_t> bytes;
    uint64_t bits = 0;  // bits written; the last byte is zero-padded above them

    // Appends the low `width` bits of value (width <= 32).
    void put(uint32_t value, unsigned width);
};

// Appends the Elias-gamma code of n >= 1.
void gamma_put(BitStream& stream, uint32_t n);

// Appends the interpolative code of n ascending values with lo <= v[0] and v[n-1] <= hi.
void ic_put(BitStream& stream, const uint32_t* values, size_t n, uint32_t lo, uint32_t hi);

// Decodes n values bounded by lo and hi into out[0..n), ascending, and moves `bit`
// past them. False when the bits cannot be a valid code (a value outside its
// bounds, or the code running past the end of `bytes`).
bool ic_get(Bytes bytes, uint64_t& bit, uint32_t* out, size_t n, uint32_t lo, uint32_t hi);

// Tells whether target is among the n coded values (n <= 2 * scratch.size()),
// decoding only the parts on the way to it. False as well for a corrupt code.
bool ic_has(Bytes bytes, uint64_t bit, size_t n, uint32_t lo, uint32_t hi, uint32_t target,
            std::span<uint32_t> scratch);

// An interpolative list opened for reading (small: no skips, start_bit 2e+1;
// blocked: skip entries, start_bit 0).
struct Ic {
    Bytes skips;              // 8 bytes per skip entry
    Bytes data;               // the bit stream
    uint32_t count = 0;       // n
    uint32_t start_bit = 0;   // bit of block 0
    uint32_t universe = 0;    // h: values lie in [0, h)

    uint32_t blocks() const { return count == 0 ? 0 : (count + kBlockSize - 1) / kBlockSize; }
    uint32_t skip_count() const { return static_cast<uint32_t>(skips.size() / 8); }
    uint32_t skip_value(uint32_t j) const;  // last value of block j (j < skip_count())
    uint32_t skip_bit(uint32_t j) const;    // bit where block j+1 begins

    // Decodes block j into out; the number of values (1..128), 0 when j is out
    // of range or the block is corrupt.
    uint32_t block(uint32_t j, uint32_t* out) const;
    // The first block at or after `from` whose last value is >= target; the last
    // block when no earlier one qualifies.
    uint32_t block_at(uint32_t from, uint32_t target) const;
};

// Forward reader of an Ic with galloping search inside decoded blocks.
struct Cursor {
    Ic ic;
    uint32_t block = 0;   // index of the decoded block (valid when filled > 0)
    std::array<uint32_t, kBlockSize> buf{};
    uint32_t filled = 0;  // values in buf
    uint32_t pos = 0;     // position in buf
    bool started = false;
    bool corrupt = false;  // set when a block failed to decode; the cursor is then exhausted

    Cursor() = default;
    explicit Cursor(const Ic& list) : ic(list) {}

    // The first value at or after the cursor's place that is >= target; none
    // when the list is used up. Targets must not decrease between calls.
    std::optional<uint32_t> seek(uint32_t target);
};

// A posting list opened for reading: a bitmap or an interpolative list.
struct List {
    uint8_t form = kFormSmall;  // kFormBitmap: `bitmap` is set; else `ic`
    Bytes bitmap;
    Ic ic;
    uint32_t universe = 0;

    bool is_bitmap() const { return form == kFormBitmap; }
    // Number of values (a bitmap counts its set bits below the universe).
    uint64_t count() const;
    // Appends every value v with from <= v < to, ascending. False when the list is corrupt
    // (what was appended before the fault stays).
    bool decode(uint32_t from, uint32_t to, std::vector<uint32_t>& out) const;
    // Keeps in `values` (ascending, distinct) those the list holds. False when corrupt.
    bool retain(std::vector<uint32_t>& values) const;
    // True when v is listed.
    bool has(uint32_t v) const;
};

// Opens list bytes of the given form over [0, universe). None when the bytes cannot
// hold such a list (too short, a count of 0 or above the universe, a small list of
// more than 128 values, a bitmap shorter than the universe needs).
std::optional<List> open_list(uint8_t form, Bytes bytes, uint32_t universe);

// The posting lists of one key range, in key order, as the segment writer takes them.
struct Postings {
    std::vector<uint32_t> keys;     // ascending
    std::vector<uint32_t> offsets;  // per key: byte offset in data | kOffsetBitmap / kOffsetBlocked
    std::vector<uint8_t> data;

    // Appends the list of `values` (ascending, distinct, all < universe, at least one)
    // for `key` (above the previous key). False, appending nothing, when these do not hold
    // or the data would reach 1 GiB.
    bool push(uint32_t universe, uint32_t key, std::span<const uint32_t> values);
};

// Encodes one list in the form the writer chooses (the bytes `Postings::push` appends).
std::vector<uint8_t> encode_list(uint32_t universe, std::span<const uint32_t> values, uint8_t* form);

// Appends every position p with from <= p < to whose bit is set in every bitmap
// (bit p%8 of byte p/8); the shortest bitmap ends the range. 64 bits at a time.
void and_bits(std::span<const Bytes> bitmaps, uint32_t from, uint32_t to, std::vector<uint32_t>& out);

// The ascending positions (word * 64 + bit) of the set bits; `count` (the number of set
// bits, when known) sizes the output once.
std::vector<uint32_t> set_bits(std::span<const uint64_t> words, uint64_t count = 0);

}  // namespace kestrin::content
