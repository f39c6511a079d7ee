#include "kestrin/content/codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestrin::content {

namespace {

constexpr uint64_t kMaxListBytes = uint64_t{1} << 30;

inline unsigned bit_length(uint32_t v) { return static_cast<unsigned>(std::bit_width(v)); }

// Up to 8 bytes at byte offset i, zero-extended past the end.
inline uint64_t load8(Bytes bytes, uint64_t i) {
    if (i >= bytes.size()) return 0;
    uint64_t v = 0;
    const size_t n = std::min<uint64_t>(8, bytes.size() - i);
    std::memcpy(&v, bytes.data() + i, n);
    return v;
}

inline uint64_t load_u64(Bytes bytes, uint64_t i) { return load8(bytes, i); }

// Reads and checks interpolative codes from one bit stream.
struct Reader {
    Bytes data;
    uint64_t bit;

    // A field of w <= 32 bits; false when it runs past the stream.
    bool field(unsigned w, uint32_t& v) {
        if (w == 0) {
            v = 0;
            return true;
        }
        if (bit + w > uint64_t{data.size()} * 8) return false;
        const uint64_t word = load8(data, bit >> 3) >> (bit & 7);
        v = static_cast<uint32_t>(word & ((uint64_t{1} << w) - 1));
        bit += w;
        return true;
    }

    // One step of the code: the middle value x of n values in [lo, hi]. False when corrupt.
    bool middle(size_t n, uint32_t lo, uint32_t hi, uint32_t& x) {
        const uint32_t m = static_cast<uint32_t>(n / 2);
        const uint32_t range = hi - lo - static_cast<uint32_t>(n) + 1;
        uint32_t f;
        if (!field(bit_length(range), f) || f > range) return false;
        x = lo + m + f;
        return true;
    }

    bool get(uint32_t* out, size_t n, uint32_t lo, uint32_t hi) {
        while (n > 0) {
            if (hi < lo || uint64_t{hi} - lo + 1 < n) return false;
            if (uint64_t{hi} - lo + 1 == n) {
                for (size_t i = 0; i < n; ++i) out[i] = lo + static_cast<uint32_t>(i);
                return true;
            }
            const size_t m = n / 2;
            uint32_t x;
            if (!middle(n, lo, hi, x)) return false;
            out[m] = x;
            if (m > 0 && !get(out, m, lo, x - 1)) return false;
            out += m + 1;
            n -= m + 1;
            lo = x + 1;
        }
        return true;
    }

    // -1 corrupt, 0 absent, 1 present.
    int has(size_t n, uint32_t lo, uint32_t hi, uint32_t t, std::span<uint32_t> scratch) {
        std::vector<uint32_t> big;
        while (n > 0 && lo <= t) {
            if (hi < t) return 0;
            if (uint64_t{hi} - lo + 1 < n) return -1;
            if (uint64_t{hi} - lo + 1 == n) return 1;
            const size_t m = n / 2;
            uint32_t x;
            if (!middle(n, lo, hi, x)) return -1;
            if (x < t) {
                if (m > 0) {
                    uint32_t* into = scratch.data();
                    if (m > scratch.size()) {
                        big.resize(m);
                        into = big.data();
                    }
                    if (!get(into, m, lo, x - 1)) return -1;
                }
                n -= m + 1;
                lo = x + 1;
            } else if (x == t) {
                return 1;
            } else {
                n = m;
                hi = x - 1;
            }
        }
        return 0;
    }
};

// -1 corrupt, 0 absent, 1 present: is t in block b of ic?
int has_in_block(const Ic& ic, uint32_t b, uint32_t t, std::span<uint32_t> scratch) {
    const uint32_t skips = ic.skip_count();
    if (b > skips) return -1;
    const uint64_t start = b == 0 ? ic.start_bit : ic.skip_bit(b - 1);
    uint32_t lo = 0;
    if (b > 0) {
        const uint32_t prev = ic.skip_value(b - 1);
        if (prev == 0xFFFFFFFFu) return -1;
        lo = prev + 1;
    }
    Reader r{ic.data, start};
    if (b < skips) {
        const uint32_t last = ic.skip_value(b);
        if (last >= ic.universe || last < lo || last - lo < kBlockSize - 1) return -1;
        if (t == last) return 1;
        if (t > last) return 0;
        return r.has(kBlockSize - 1, lo, last - 1, t, scratch);
    }
    const uint64_t cnt = uint64_t{ic.count} - uint64_t{kBlockSize} * skips;
    if (cnt == 0 || cnt > kBlockSize || ic.universe == 0) return -1;
    return r.has(cnt, lo, ic.universe - 1, t, scratch);
}

void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

}  // namespace

uint8_t choose_form(uint64_t n, uint64_t universe) {
    if (universe < 8 * n) return kFormBitmap;
    return n > kBlockSize ? kFormBlocked : kFormSmall;
}

void BitStream::put(uint32_t value, unsigned width) {
    if (width == 0) return;
    uint64_t v = width >= 32 ? value : (value & ((uint32_t{1} << width) - 1));
    const unsigned shift = static_cast<unsigned>(bits & 7);
    size_t at = static_cast<size_t>(bits >> 3);
    bits += width;
    bytes.resize(static_cast<size_t>((bits + 7) >> 3), 0);
    v <<= shift;
    for (; v != 0; v >>= 8, ++at) bytes[at] |= static_cast<uint8_t>(v);
}

void gamma_put(BitStream& stream, uint32_t n) {
    const unsigned e = bit_length(n) - 1;
    // e zero bits, a one bit, then the low e bits of n: one field of 2e+1 bits.
    const uint64_t low = n & ((uint64_t{1} << e) - 1);
    const uint64_t code = (uint64_t{1} << e) | (low << (e + 1));
    if (2 * e + 1 <= 32) {
        stream.put(static_cast<uint32_t>(code), 2 * e + 1);
    } else {
        stream.put(static_cast<uint32_t>(code), 32);
        stream.put(static_cast<uint32_t>(code >> 32), 2 * e + 1 - 32);
    }
}

void ic_put(BitStream& stream, const uint32_t* values, size_t n, uint32_t lo, uint32_t hi) {
    while (n > 0) {
        const size_t m = n / 2;
        const uint32_t x = values[m];
        const uint32_t range = hi - lo - static_cast<uint32_t>(n) + 1;
        stream.put(x - lo - static_cast<uint32_t>(m), bit_length(range));
        if (m > 0) ic_put(stream, values, m, lo, x - 1);
        values += m + 1;
        n -= m + 1;
        lo = x + 1;
    }
}

bool ic_get(Bytes bytes, uint64_t& bit, uint32_t* out, size_t n, uint32_t lo, uint32_t hi) {
    Reader r{bytes, bit};
    if (!r.get(out, n, lo, hi)) return false;
    bit = r.bit;
    return true;
}

bool ic_has(Bytes bytes, uint64_t bit, size_t n, uint32_t lo, uint32_t hi, uint32_t target,
            std::span<uint32_t> scratch) {
    Reader r{bytes, bit};
    return r.has(n, lo, hi, target, scratch) == 1;
}

uint32_t Ic::skip_value(uint32_t j) const { return static_cast<uint32_t>(load_u64(skips, uint64_t{j} * 8)); }

uint32_t Ic::skip_bit(uint32_t j) const { return static_cast<uint32_t>(load_u64(skips, uint64_t{j} * 8) >> 32); }

uint32_t Ic::block(uint32_t j, uint32_t* out) const {
    const uint32_t skips_n = skip_count();
    if (j > skips_n || universe == 0) return 0;
    uint64_t bit = j == 0 ? start_bit : skip_bit(j - 1);
    uint32_t lo = 0;
    if (j > 0) {
        const uint32_t prev = skip_value(j - 1);
        if (prev == 0xFFFFFFFFu) return 0;
        lo = prev + 1;
    }
    if (j < skips_n) {
        const uint32_t last = skip_value(j);
        if (last >= universe || last < lo || last - lo < kBlockSize - 1) return 0;
        if (!ic_get(data, bit, out, kBlockSize - 1, lo, last - 1)) return 0;
        out[kBlockSize - 1] = last;
        return kBlockSize;
    }
    const uint64_t cnt = uint64_t{count} - uint64_t{kBlockSize} * skips_n;
    if (cnt == 0 || cnt > kBlockSize) return 0;
    if (!ic_get(data, bit, out, static_cast<size_t>(cnt), lo, universe - 1)) return 0;
    return static_cast<uint32_t>(cnt);
}

uint32_t Ic::block_at(uint32_t from, uint32_t target) const {
    const uint32_t b = skip_count();
    if (from >= b) return b;
    if (skip_value(from) >= target) return from;
    uint64_t short_of = from;  // last probe whose value fell short
    uint64_t step = 1;
    uint64_t probe = from + step;
    while (probe < b && skip_value(static_cast<uint32_t>(probe)) < target) {
        short_of = probe;
        step *= 2;
        probe = from + step - 1;
    }
    uint64_t lo = short_of + 1;
    uint64_t hi = probe < b ? probe + 1 : b;  // search [lo, hi)
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (skip_value(static_cast<uint32_t>(mid)) < target) lo = mid + 1;
        else hi = mid;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(lo, b));
}

std::optional<uint32_t> Cursor::seek(uint32_t target) {
    if (corrupt) return std::nullopt;
    if (filled == 0 || buf[filled - 1] < target) {
        const uint32_t next = started ? block + 1 : 0;
        if (next < ic.blocks()) {
            const uint32_t b = ic.block_at(next, target);
            const uint32_t n = ic.block(b, buf.data());
            started = true;
            if (n == 0) {
                corrupt = true;
                filled = 0;
                pos = 0;
                return std::nullopt;
            }
            block = b;
            filled = n;
            pos = 0;
        } else if (filled == 0) {
            return std::nullopt;
        }
    }
    if (pos >= filled) return std::nullopt;
    if (buf[pos] < target) {
        // Gallop forward, then binary-search the last gap.
        uint32_t lo = pos + 1;
        uint32_t step = 1;
        uint32_t hi = pos + step;
        while (hi < filled && buf[hi] < target) {
            lo = hi + 1;
            step *= 2;
            hi = pos + step;
        }
        hi = std::min(hi + 1, filled);
        pos = static_cast<uint32_t>(std::lower_bound(buf.begin() + lo, buf.begin() + hi, target) - buf.begin());
        if (pos >= filled) return std::nullopt;
    }
    return buf[pos];
}

uint64_t List::count() const {
    if (!is_bitmap()) return ic.count;
    uint64_t n = 0;
    const uint64_t full = universe / 8;
    for (uint64_t i = 0; i < full && i < bitmap.size(); ++i) n += std::popcount(bitmap[i]);
    if ((universe & 7) != 0 && full < bitmap.size()) {
        n += std::popcount(static_cast<uint8_t>(bitmap[full] & ((1u << (universe & 7)) - 1)));
    }
    return n;
}

bool List::decode(uint32_t from, uint32_t to, std::vector<uint32_t>& out) const {
    to = std::min(to, universe);
    if (from >= to) return true;
    if (is_bitmap()) {
        const Bytes one[1] = {bitmap};
        and_bits(one, from, to, out);
        return true;
    }
    Cursor c(ic);
    std::optional<uint32_t> v = c.seek(from);
    while (v && *v < to) {
        out.push_back(*v);
        if (c.pos + 1 < c.filled) {
            ++c.pos;
            v = c.buf[c.pos];
        } else {
            v = c.seek(*v + 1);
        }
    }
    return !c.corrupt;
}

bool List::retain(std::vector<uint32_t>& values) const {
    size_t kept = 0;
    if (is_bitmap()) {
        for (uint32_t v : values) {
            if (v < universe && (v >> 3) < bitmap.size() && ((bitmap[v >> 3] >> (v & 7)) & 1)) values[kept++] = v;
        }
        values.resize(kept);
        return true;
    }
    bool ok = true;
    if (values.size() < ic.blocks()) {
        std::array<uint32_t, kBlockSize> scratch;
        uint32_t b = 0;
        for (uint32_t v : values) {
            if (v >= universe) continue;
            b = ic.block_at(b, v);
            const int r = has_in_block(ic, b, v, scratch);
            if (r < 0) {
                ok = false;
                break;
            }
            if (r == 1) values[kept++] = v;
        }
    } else {
        Cursor c(ic);
        for (uint32_t v : values) {
            const std::optional<uint32_t> got = c.seek(v);
            if (!got) break;
            if (*got == v) values[kept++] = v;
        }
        ok = !c.corrupt;
    }
    values.resize(kept);
    return ok;
}

bool List::has(uint32_t v) const {
    if (v >= universe) return false;
    if (is_bitmap()) return (v >> 3) < bitmap.size() && ((bitmap[v >> 3] >> (v & 7)) & 1);
    std::array<uint32_t, kBlockSize> scratch;
    return has_in_block(ic, ic.block_at(0, v), v, scratch) == 1;
}

std::optional<List> open_list(uint8_t form, Bytes bytes, uint32_t universe) {
    if (universe == 0) return std::nullopt;
    List list;
    list.form = form;
    list.universe = universe;
    list.ic.universe = universe;
    if (form == kFormBitmap) {
        if (bytes.size() != (uint64_t{universe} + 7) / 8) return std::nullopt;
        list.bitmap = bytes;
        return list;
    }
    if (form == kFormBlocked) {
        if (bytes.size() < 4) return std::nullopt;
        uint32_t c;
        std::memcpy(&c, bytes.data(), 4);
        if (c == 0 || c > universe) return std::nullopt;
        const uint64_t k = (uint64_t{c} + kBlockSize - 1) / kBlockSize - 1;
        if (bytes.size() < 4 + 8 * k) return std::nullopt;
        list.ic.count = c;
        list.ic.skips = bytes.subspan(4, static_cast<size_t>(8 * k));
        list.ic.data = bytes.subspan(static_cast<size_t>(4 + 8 * k));
        list.ic.start_bit = 0;
        return list;
    }
    if (form != kFormSmall || bytes.empty()) return std::nullopt;
    const uint64_t head = load8(bytes, 0);
    const uint32_t low = static_cast<uint32_t>(head);
    if (low == 0) return std::nullopt;
    const unsigned e = static_cast<unsigned>(std::countr_zero(low));
    if (2 * e + 1 > std::min<uint64_t>(bytes.size(), 8) * 8) return std::nullopt;
    const uint64_t c = (uint64_t{1} << e) + ((head >> (e + 1)) & ((uint64_t{1} << e) - 1));
    if (c > kBlockSize || c > universe) return std::nullopt;
    list.ic.count = static_cast<uint32_t>(c);
    list.ic.data = bytes;
    list.ic.start_bit = 2 * e + 1;
    return list;
}

std::vector<uint8_t> encode_list(uint32_t universe, std::span<const uint32_t> values, uint8_t* form_out) {
    std::vector<uint8_t> out;
    const size_t n = values.size();
    if (n == 0 || universe == 0) return out;
    const uint8_t form = choose_form(n, universe);
    if (form_out) *form_out = form;
    if (form == kFormBitmap) {
        out.assign((uint64_t{universe} + 7) / 8, 0);
        for (uint32_t v : values) out[v >> 3] |= static_cast<uint8_t>(1u << (v & 7));
        return out;
    }
    BitStream s;
    if (form == kFormSmall) {
        gamma_put(s, static_cast<uint32_t>(n));
        ic_put(s, values.data(), n, 0, universe - 1);
        return std::move(s.bytes);
    }
    const size_t skips = (n + kBlockSize - 1) / kBlockSize - 1;
    std::vector<uint64_t> skip(skips);
    uint32_t lo = 0;
    for (size_t j = 0; j < skips; ++j) {
        const uint32_t* block = values.data() + j * kBlockSize;
        const uint32_t last = block[kBlockSize - 1];
        ic_put(s, block, kBlockSize - 1, lo, last - 1);
        if (s.bits >= (uint64_t{1} << 32)) return {};
        skip[j] = uint64_t{last} | (s.bits << 32);
        lo = last + 1;
    }
    ic_put(s, values.data() + skips * kBlockSize, n - skips * kBlockSize, lo, universe - 1);
    out.resize(4 + 8 * skips);
    put_u32(out, 0, static_cast<uint32_t>(n));
    if (skips > 0) std::memcpy(out.data() + 4, skip.data(), 8 * skips);
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    return out;
}

bool Postings::push(uint32_t universe, uint32_t key, std::span<const uint32_t> values) {
    if (values.empty() || values.back() >= universe) return false;
    if (!keys.empty() && key <= keys.back()) return false;
    for (size_t i = 1; i < values.size(); ++i) {
        if (values[i] <= values[i - 1]) return false;
    }
    uint8_t form = kFormSmall;
    std::vector<uint8_t> bytes = encode_list(universe, values, &form);
    if (bytes.empty() || data.size() + bytes.size() >= kMaxListBytes) return false;
    uint32_t offset = static_cast<uint32_t>(data.size());
    if (form == kFormBitmap) offset |= kOffsetBitmap;
    if (form == kFormBlocked) offset |= kOffsetBlocked;
    keys.push_back(key);
    offsets.push_back(offset);
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
}

void and_bits(std::span<const Bytes> bitmaps, uint32_t from, uint32_t to, std::vector<uint32_t>& out) {
    if (bitmaps.empty() || from >= to) return;
    uint64_t shortest = bitmaps[0].size();
    for (const Bytes& b : bitmaps) shortest = std::min<uint64_t>(shortest, b.size());
    const uint64_t end = std::min<uint64_t>(shortest, (uint64_t{to} + 7) / 8);
    for (uint64_t i = from / 8; i < end; i += 8) {
        uint64_t acc = load8(bitmaps[0], i);
        for (size_t k = 1; k < bitmaps.size() && acc != 0; ++k) acc &= load8(bitmaps[k], i);
        // Bytes past the shortest bitmap are not part of the range.
        if (end - i < 8) acc &= (uint64_t{1} << ((end - i) * 8)) - 1;
        while (acc != 0) {
            const uint64_t p = 8 * i + static_cast<uint64_t>(std::countr_zero(acc));
            acc &= acc - 1;
            if (p >= to) break;
            if (p >= from) out.push_back(static_cast<uint32_t>(p));
        }
    }
}

std::vector<uint32_t> set_bits(std::span<const uint64_t> words, uint64_t count) {
    std::vector<uint32_t> out;
    if (count > 0) out.reserve(static_cast<size_t>(count));
    for (size_t w = 0; w < words.size(); ++w) {
        uint64_t x = words[w];
        while (x != 0) {
            out.push_back(static_cast<uint32_t>(w * 64 + static_cast<uint64_t>(std::countr_zero(x))));
            x &= x - 1;
        }
    }
    return out;
}

}  // namespace kestrin::content
