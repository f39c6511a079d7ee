#include "kestrin/utf8.h"

#include <cstddef>

namespace kestrin::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The sequence starting at bytes[i]: how many bytes belong to its longest
// well-formed prefix (at least 1), and whether that prefix is a whole character.
struct Sequence {
    size_t length;
    bool whole;
};

Sequence sequence_at(std::string_view bytes, size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
        return {1, true};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0)
            lo = 0xA0;  // no overlong forms
        if (lead == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0)
            lo = 0x90;  // no overlong forms
        if (lead == 0xF4)
            hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return {1, false};
    }
    size_t good = 1;
    while (good < len && i + good < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i + good]);
        const unsigned char min = good == 1 ? lo : 0x80, max = good == 1 ? hi : 0xBF;
        if (b < min || b > max)
            break;
        ++good;
    }
    return {good, good == len};
}

}  // namespace

bool valid(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const Sequence s = sequence_at(bytes, i);
        if (!s.whole)
            return false;
        i += s.length;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const Sequence s = sequence_at(bytes, i);
        if (s.whole) {
            out.append(bytes.substr(i, s.length));
        } else {
            out += kReplacement;
        }
        i += s.length;
    }
    return out;
}

}  // namespace kestrin::utf8
