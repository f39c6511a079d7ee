#pragma once
// The derived values every part of the content index computes the same way:
// trigram and tail keys, symbol keys, five-byte hashes with their Bloom bit
// positions, and the 64-bit content hash of a file body.
//
// Keys are u32. Trigram keys (and tail keys) lie below 2^24 and are built from
// ASCII-lowercased bytes (only A-Z fold; bytes from 0x80 up stay). Symbol keys
// have bit 31 set, so they sort after every trigram key. All functions are
// pure and cheap; none allocates except `trigrams_small`.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin::content {

inline constexpr uint32_t kSymbolBit = 1u << 31;
inline constexpr uint32_t kTrigramEnd = 1u << 24;  // trigram keys lie below this

// ASCII A-Z to a-z; every other byte unchanged.
constexpr uint8_t fold(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 0x20) : b; }

// fold(b0)*65536 + fold(b1)*256 + fold(b2).
constexpr uint32_t trigram_key(uint8_t b0, uint8_t b1, uint8_t b2) {
    return (uint32_t{fold(b0)} << 16) | (uint32_t{fold(b1)} << 8) | fold(b2);
}

// The key of a body's last two bytes: fold(b0)*65536 + fold(b1)*256 (low byte 0).
constexpr uint32_t tail_key(uint8_t b0, uint8_t b1) { return (uint32_t{fold(b0)} << 16) | (uint32_t{fold(b1)} << 8); }

// FNV-1a 32-bit of the identifier's bytes as written, with bit 31 set.
uint32_t symbol_key(std::string_view identifier);

// The 24-bit hash of five folded bytes (a 40-bit big-endian number times
// 0x9E3779B97F4A7C15, top 24 bits).
uint32_t five_hash(const uint8_t* five);
// The same from the 40-bit number of already folded bytes.
constexpr uint32_t five_hash_of(uint64_t window40) {
    return static_cast<uint32_t>((window40 * 0x9E3779B97F4A7C15ull) >> 40);
}

// Every five-byte hash of a text, in text order (duplicates kept); empty below 5 bytes.
std::vector<uint32_t> five_hashes(std::string_view text);

// Bloom filters: ceil(3m/64) words for m distinct hashes.
constexpr uint32_t bloom_words_for(uint64_t m) { return static_cast<uint32_t>((3 * m + 63) / 64); }

// The two bit positions of hash x in a filter of `words` words: bit pos%64 of word pos/64.
constexpr std::pair<uint64_t, uint64_t> bloom_bits(uint32_t x, uint32_t words) {
    const uint64_t w = words;
    const uint64_t x2 = (uint64_t{x} * 0x3779B1u) & 0xFFFFFFu;
    return {(w * x) >> 18, (w * x2) >> 18};
}

// Sets the two bits of x (no effect on an empty filter).
void bloom_add(std::span<uint64_t> filter, uint32_t x);
// False when the filter shows that the body lacks x; an empty filter holds nothing.
bool bloom_may_hold(std::span<const uint64_t> filter, uint32_t x);

// The 64-bit content hash of a body (equal hashes count as equal bodies).
uint64_t content_hash(std::span<const uint8_t> body);
inline uint64_t content_hash(std::string_view body) {
    return content_hash({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
}

// Ascending distinct trigram keys of a text; empty below 3 bytes. No tail key.
std::vector<uint32_t> trigrams_small(std::string_view text);

}  // namespace kestrin::content
