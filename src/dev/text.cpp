#include "dev/text.h"

#include <utility>

namespace dev {
namespace {

bool space(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The code point at `i` and its length; an invalid byte is one byte long.
std::pair<char32_t, std::size_t> at(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 1)
        return {b, 1};
    if (n == 0 || i + n > s.size())
        return {0xfffd, 1};
    char32_t c = b & (0xff >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xc0) != 0x80)
            return {0xfffd, 1};
        c = (c << 6) | (cont & 0x3f);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return {0xfffd, 1};
    return {c, n};
}

}  // namespace

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        auto [c, n] = at(s, 0);
        if (!space(c))
            break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80)
            --start;
        auto [c, n] = at(s, start);
        if (start + n != s.size() || !space(c))
            break;
        s.remove_suffix(n);
    }
    return s;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto [c, n] = at(s, i);
        if (c == 0xfffd && n == 1 && static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
        i += n;
    }
    return true;
}

std::string_view first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k)
        i += at(s, i).second;
    return s.substr(0, i);
}

}  // namespace dev
