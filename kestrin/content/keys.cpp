#include "kestrin/content/keys.h"

#include <algorithm>
#include <cstring>

namespace kestrin::content {

namespace {

constexpr uint64_t kK1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kK2 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kK3 = 0x165667B19E3779F9ull;
constexpr uint64_t kK4 = 0xC2B2AE3D27D4EB4Full;

// Exclusive or of the two halves of the 128-bit product.
inline uint64_t mix(uint64_t x, uint64_t y) {
    const unsigned __int128 p = static_cast<unsigned __int128>(x) * y;
    return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // little-endian hosts only (the file format is little-endian as well)
}

}  // namespace

uint32_t symbol_key(std::string_view identifier) {
    uint32_t h = 0x811C9DC5u;
    for (unsigned char c : identifier) {
        h ^= c;
        h *= 0x01000193u;
    }
    return h | kSymbolBit;
}

uint32_t five_hash(const uint8_t* five) {
    uint64_t w = 0;
    for (int i = 0; i < 5; ++i) w = (w << 8) | fold(five[i]);
    return five_hash_of(w);
}

std::vector<uint32_t> five_hashes(std::string_view text) {
    std::vector<uint32_t> out;
    if (text.size() < 5) return out;
    out.reserve(text.size() - 4);
    uint64_t w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        w = ((w << 8) | fold(static_cast<uint8_t>(text[i]))) & 0xFFFFFFFFFFull;
        if (i >= 4) out.push_back(five_hash_of(w));
    }
    return out;
}

void bloom_add(std::span<uint64_t> filter, uint32_t x) {
    if (filter.empty()) return;
    const auto [a, b] = bloom_bits(x, static_cast<uint32_t>(filter.size()));
    filter[a >> 6] |= uint64_t{1} << (a & 63);
    filter[b >> 6] |= uint64_t{1} << (b & 63);
}

bool bloom_may_hold(std::span<const uint64_t> filter, uint32_t x) {
    if (filter.empty()) return false;
    const auto [a, b] = bloom_bits(x, static_cast<uint32_t>(filter.size()));
    return ((filter[a >> 6] >> (a & 63)) & 1) && ((filter[b >> 6] >> (b & 63)) & 1);
}

uint64_t content_hash(std::span<const uint8_t> body) {
    const uint64_t n = body.size();
    uint64_t a = n ^ kK1;
    uint64_t b = ((n << 32) | (n >> 32)) ^ kK2;
    uint64_t c = kK3;
    uint64_t d = kK4;
    const uint8_t* p = body.data();
    size_t left = body.size();
    for (; left >= 32; p += 32, left -= 32) {
        const uint64_t w0 = load64(p), w1 = load64(p + 8), w2 = load64(p + 16), w3 = load64(p + 24);
        a = mix(w1 ^ a, w0 ^ kK1);
        d = mix(w1 ^ kK4, w0 ^ d);
        c = mix(w3 ^ c, w2 ^ kK3);
        b = mix(w3 ^ kK2, w2 ^ b);
    }
    uint8_t tail[32] = {};
    if (left > 0) std::memcpy(tail, p, left);
    const uint64_t t0 = load64(tail), t1 = load64(tail + 8), t2 = load64(tail + 16), t3 = load64(tail + 24);
    const uint64_t big_a = mix(t1 ^ a, t0 ^ kK1) ^ kK4;
    const uint64_t big_c = mix(t3 ^ c, t2 ^ kK3) ^ kK3;
    const uint64_t x = mix(t1 ^ kK4, t0 ^ d) ^ mix(big_c, big_a);
    const uint64_t y = mix(t3 ^ kK2, t2 ^ b) ^ kK1;
    return mix(x, y);
}

std::vector<uint32_t> trigrams_small(std::string_view text) {
    std::vector<uint32_t> out;
    if (text.size() < 3) return out;
    out.reserve(text.size() - 2);
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        out.push_back(trigram_key(static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i + 1]),
                                  static_cast<uint8_t>(text[i + 2])));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace kestrin::content
