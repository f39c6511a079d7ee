// Name masks, the name blob's stored form, name keys and extension keys.

#include <absl/container/flat_hash_map.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>

#include "kestrin/index.h"
#include "kestrin/index/internal/format.h"

namespace kestrin::index {

namespace {

inline uint64_t bucket_bit(unsigned char ch) {
    return uint64_t{1} << (kClassCount + internal::ascii_lower(ch) % kBucketCount);
}

}  // namespace

uint64_t name_mask(std::string_view name) {
    if (name.empty())
        return 0;
    uint64_t mask = 0;
    for (unsigned char ch : name)
        mask |= uint64_t{1} << char_class(ch);
    size_t first = (name.size() >= 2 && name[0] == '.') ? 1 : 0;
    mask |= bucket_bit(static_cast<unsigned char>(name[first]));
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == ' ')
            mask |= bucket_bit(static_cast<unsigned char>(name[i + 1]));
    }
    return mask;
}

// ---- Stored names --------------------------------------------------------------

namespace {

constexpr unsigned char kCompact = 0xFF;     // first byte of the token form
constexpr unsigned char kLiteralMax = 0x7F;  // tokens 0x00-0x7F: that many literal bytes
constexpr unsigned char kHexLower = 0x7F;    // 0x80-0xBF: 1-64 lower-case digits
constexpr unsigned char kHexUpper = 0xBF;    // 0xC0-0xFD: 1-62 upper-case digits
constexpr unsigned char kUuidLower = 0xFE;
constexpr unsigned char kUuidUpper = 0xFF;
constexpr size_t kUuidLen = 36;
constexpr size_t kMinRun = 16;  // shorter hexadecimal runs stay literal
constexpr unsigned kMaxLowerPiece = 64;
constexpr unsigned kMaxUpperPiece = 62;
static_assert(kHexLower + kMaxLowerPiece == 0xBF && kHexUpper + kMaxUpperPiece == 0xFD, "token ranges");

enum class Case { None, Lower, Upper };

inline int hex_value(unsigned char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}
inline Case letter_case(unsigned char ch) {
    if (ch >= 'a' && ch <= 'f')
        return Case::Lower;
    if (ch >= 'A' && ch <= 'F')
        return Case::Upper;
    return Case::None;
}

// Longest single-case hexadecimal run at p; its case (None: digits only).
size_t hex_run(std::string_view n, size_t p, Case& run_case) {
    run_case = Case::None;
    size_t i = p;
    for (; i < n.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(n[i]);
        if (hex_value(ch) < 0)
            break;
        Case c = letter_case(ch);
        if (c == Case::None)
            continue;
        if (run_case == Case::None)
            run_case = c;
        else if (c != run_case)
            break;
    }
    return i - p;
}

// A UUID at p (8-4-4-4-12, one letter case); its case (None: digits only).
bool uuid_at(std::string_view n, size_t p, Case& uuid_case) {
    if (n.size() - p < kUuidLen)
        return false;
    uuid_case = Case::None;
    for (size_t i = 0; i < kUuidLen; ++i) {
        unsigned char ch = static_cast<unsigned char>(n[p + i]);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (ch != '-')
                return false;
            continue;
        }
        if (hex_value(ch) < 0)
            return false;
        Case c = letter_case(ch);
        if (c == Case::None)
            continue;
        if (uuid_case == Case::None)
            uuid_case = c;
        else if (c != uuid_case)
            return false;
    }
    return true;
}

void emit_literal(std::string_view bytes, std::string& out) {
    while (!bytes.empty()) {
        size_t m = std::min<size_t>(kLiteralMax, bytes.size());
        out.push_back(static_cast<char>(m));
        out.append(bytes.substr(0, m));
        bytes.remove_prefix(m);
    }
}

// Packs hexadecimal digits two per byte, the first in the high nibble.
void pack_digits(std::string_view digits, std::string& out) {
    for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = hex_value(static_cast<unsigned char>(digits[i]));
        int lo = i + 1 < digits.size() ? hex_value(static_cast<unsigned char>(digits[i + 1])) : 0;
        out.push_back(static_cast<char>((hi << 4) | lo));
    }
}

void unpack_digits(const unsigned char* p, size_t k, bool upper, std::string& out) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (size_t i = 0; i < k; ++i) {
        unsigned char b = p[i / 2];
        out.push_back(digits[(i % 2 == 0) ? (b >> 4) : (b & 0x0F)]);
    }
}

}  // namespace

void encode_name(std::string_view n, std::string& out) {
    if (n.empty())
        return;
    size_t start = out.size();
    out.push_back(static_cast<char>(kCompact));
    bool compressed = false;
    size_t p = 0, q = 0;
    while (p < n.size()) {
        Case c;
        if (uuid_at(n, p, c)) {
            emit_literal(n.substr(q, p - q), out);
            out.push_back(static_cast<char>(c == Case::Upper ? kUuidUpper : kUuidLower));
            std::string digits;
            for (size_t i = 0; i < kUuidLen; ++i) {
                if (n[p + i] != '-')
                    digits.push_back(n[p + i]);
            }
            pack_digits(digits, out);
            p = q = p + kUuidLen;
            compressed = true;
            continue;
        }
        size_t r = hex_run(n, p, c);
        if (r >= kMinRun) {
            emit_literal(n.substr(q, p - q), out);
            bool upper = c == Case::Upper;
            unsigned piece_max = upper ? kMaxUpperPiece : kMaxLowerPiece;
            for (size_t done = 0; done < r;) {
                unsigned k = static_cast<unsigned>(std::min<size_t>(piece_max, r - done));
                out.push_back(static_cast<char>((upper ? kHexUpper : kHexLower) + k));
                pack_digits(n.substr(p + done, k), out);
                done += k;
            }
            p = q = p + r;
            compressed = true;
            continue;
        }
        p += r > 1 ? r : 1;
    }
    emit_literal(n.substr(q), out);
    // A raw name starting with 0xFF would read back as the token form, so such a
    // name keeps the token form even when it is longer.
    bool keep = (compressed && out.size() - start < n.size()) || static_cast<unsigned char>(n[0]) == kCompact;
    if (!keep) {
        out.resize(start);
        out.append(n);
    }
}

bool decode_name(std::string_view s, std::string& out) {
    if (s.empty() || static_cast<unsigned char>(s[0]) != kCompact) {
        out.append(s);
        return true;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t len = s.size(), i = 1;
    while (i < len) {
        unsigned char t = p[i++];
        size_t payload;
        if (t <= kLiteralMax) {
            payload = t;
            if (payload > len - i)
                return false;
            out.append(s.substr(i, payload));
        } else if (t < kUuidLower) {
            bool upper = t > kHexUpper;
            size_t k = upper ? t - kHexUpper : t - kHexLower;
            payload = (k + 1) / 2;
            if (payload > len - i)
                return false;
            unpack_digits(p + i, k, upper, out);
        } else {
            payload = 16;
            if (payload > len - i)
                return false;
            std::string digits;
            unpack_digits(p + i, 32, t == kUuidUpper, digits);
            out.append(digits, 0, 8).append(1, '-').append(digits, 8, 4).append(1, '-');
            out.append(digits, 12, 4).append(1, '-').append(digits, 16, 4).append(1, '-').append(digits, 20, 12);
        }
        i += payload;
    }
    return true;
}

namespace internal {

int64_t decoded_length(std::string_view tokens) {
    const auto* p = reinterpret_cast<const unsigned char*>(tokens.data());
    size_t len = tokens.size(), i = 0;
    int64_t total = 0;
    while (i < len) {
        unsigned char t = p[i++];
        size_t payload, expanded;
        if (t <= kLiteralMax) {
            payload = expanded = t;
        } else if (t < kUuidLower) {
            expanded = t > kHexUpper ? t - kHexUpper : t - kHexLower;
            payload = (expanded + 1) / 2;
        } else {
            payload = 16;
            expanded = kUuidLen;
        }
        if (payload > len - i)
            return -1;
        i += payload;
        total += static_cast<int64_t>(expanded);
    }
    return total;
}

}  // namespace internal

// ---- Name keys -------------------------------------------------------------------

namespace {
constexpr int kBaseApp = 35;  // names ending in ".app"
constexpr int kBasePlain = 10;
constexpr int kDotPenalty = 8;    // a leading '.' lowers the base
constexpr int kShortDotBase = 2;  // 1-3 byte names starting with '.'
constexpr size_t kLenCap = 80;    // length penalty: floor(min(len, 80) / 3)
}  // namespace

uint32_t name_key(std::string_view n, int8_t best) {
    size_t len = n.size();
    bool dot = len >= 1 && n[0] == '.';
    size_t lead = (len >= 2 && dot) ? 1 : 0;
    int base = kBasePlain;
    if (len >= 4) {
        base = n.substr(len - 4) == ".app" ? kBaseApp : kBasePlain;
        if (dot)
            base -= kDotPenalty;
    } else if (len >= 1) {
        base = dot ? kShortDotBase : kBasePlain;
    }
    int score = best + base - static_cast<int>(std::min(len, kLenCap) / 3);
    score = std::clamp(score, -128, 127);
    size_t last_dot = n.rfind('.');
    size_t stem = (last_dot != std::string_view::npos && last_dot > lead) ? last_dot - lead : len - lead;
    uint32_t first = len > lead ? internal::ascii_lower(static_cast<unsigned char>(n[lead])) : 0;
    return (static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int8_t>(score)))) |
           (static_cast<uint32_t>(std::min<size_t>(len - lead, 255)) << 8) |
           (static_cast<uint32_t>(std::min<size_t>(stem, 255)) << 16) | (first << 24);
}

// ---- Extensions ---------------------------------------------------------------------

std::optional<ExtKey> ext_key(std::string_view ext) {
    if (ext.size() > kMaxExtLen)
        return std::nullopt;
    ExtKey key{};
    key[0] = static_cast<uint8_t>(ext.size());
    for (size_t i = 0; i < ext.size(); ++i)
        key[i + 1] = internal::ascii_lower(static_cast<unsigned char>(ext[i]));
    return key;
}

std::optional<ExtKey> ext_key_of_name(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    return ext_key(name.substr(dot + 1));
}

namespace {
constexpr size_t kExtPiece = 65536;  // names per counting piece
constexpr size_t kMaxSlots = 254;    // slots 1..254 hold keys
using ExtCounts = absl::flat_hash_map<ExtKey, uint64_t>;
}  // namespace

std::vector<ExtKey> ext_slots(std::span<const std::string_view> names) {
    return ext_slots(names.size(), [&](size_t i) { return names[i]; });
}

std::vector<ExtKey> ext_slots(size_t count, absl::FunctionRef<std::string_view(size_t)> name) {
    size_t pieces = std::max<size_t>(1, internal::div_up(count, kExtPiece));
    std::vector<ExtCounts> maps(pieces);
    tbb::parallel_for(size_t{0}, pieces, [&](size_t k) {
        size_t end = std::min(count, (k + 1) * kExtPiece);
        for (size_t i = k * kExtPiece; i < end; ++i) {
            if (auto key = ext_key_of_name(name(i)))
                ++maps[k][*key];
        }
    });
    ExtCounts& all = maps[0];
    for (size_t k = 1; k < pieces; ++k) {
        for (const auto& [key, n] : maps[k])
            all[key] += n;
    }
    std::vector<std::pair<ExtKey, uint64_t>> ranked(all.begin(), all.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
        if (x.second != y.second)
            return x.second > y.second;
        return x.first < y.first;
    });
    std::vector<ExtKey> out;
    for (size_t i = 0; i < ranked.size() && i < kMaxSlots; ++i)
        out.push_back(ranked[i].first);
    return out;
}

// ---- Owned names ------------------------------------------------------------------------

NameBytes NameBytes::owned(std::string expanded) {
    size_t len = expanded.size();
    if (expanded.size() < kPad)
        expanded.resize(kPad, '\0');
    auto buf = std::make_shared<const std::string>(std::move(expanded));
    NameBytes nb(buf->data(), len, buf->size());
    nb.buf_ = std::move(buf);
    return nb;
}

}  // namespace kestrin::index
