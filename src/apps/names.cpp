#include "apps/names.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace apps {
namespace {

// Decodes the code point at `i` and moves past it; invalid bytes decode as
// U+FFFD one byte at a time.
char32_t next(std::string_view s, std::size_t& i) {
    UChar32 c = 0;
    int32_t at = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), at, static_cast<int32_t>(s.size()), c);
    i = static_cast<std::size_t>(at);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

void append(std::string& out, char32_t c) {
    uint8_t buf[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, 4, static_cast<UChar32>(c), error);
    if (!error)
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

char32_t plain(char32_t c) {
    if (c == 0x00A0 || c == 0x3000)
        return U' ';
    if (c >= 0xFF01 && c <= 0xFF5E)
        return c - 0xFEE0;
    return c;
}

// The full lowercase mapping of one character, taken alone.
void append_lower(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
        return;
    }
    UChar src[2];
    int32_t n = 0;
    if (c > 0xFFFF) {
        src[n++] = U16_LEAD(c);
        src[n++] = U16_TRAIL(c);
    } else {
        src[n++] = static_cast<UChar>(c);
    }
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = u_strToLower(dst, 8, src, n, "", &status);
    if (U_FAILURE(status) || len > 8) {
        append(out, c);
        return;
    }
    for (int32_t i = 0; i < len;) {
        UChar32 d = 0;
        U16_NEXT(dst, i, len, d);
        append(out, static_cast<char32_t>(d));
    }
}

}  // namespace

bool is_word_char(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
        return true;
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string plain_width(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = next(text, i);
        const char32_t p = plain(c);
        if (p == c && c != 0xFFFD)
            out.append(text.substr(at, i - at));
        else
            append(out, p);
    }
    return out;
}

std::string fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = plain(next(text, i));
        if (c >= 0x30A1 && c <= 0x30F6)
            c -= 0x60;
        append_lower(out, c);
    }
    return out;
}

std::string initials(std::string_view text) {
    std::string out;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = next(text, i);
        const bool word = is_word_char(c);
        if (word && !in_word)
            out.append(text.substr(at, i - at));
        in_word = word;
    }
    return out;
}

std::optional<float> scored(std::string_view name, std::string_view initials, std::string_view query) {
    if (name == query)
        return 100.0f;
    if (name.starts_with(query))
        return 80.0f;
    // Words of the name, left to right.
    for (std::size_t i = 0; i < name.size();) {
        std::size_t at = i;
        if (!is_word_char(next(name, i)))
            continue;
        std::size_t end = i;
        for (std::size_t j = i; j < name.size();) {
            if (!is_word_char(next(name, j)))
                break;
            end = j;
        }
        const std::string_view word = name.substr(at, end - at);
        if (word.size() >= query.size() && word.starts_with(query))
            return 60.0f;
        i = end;
    }
    if (query.size() >= 2 && initials.starts_with(query))
        return 55.0f;
    if (name.find(query) != std::string_view::npos)
        return 40.0f;
    if (query.empty())
        return std::nullopt;
    // The query's characters in order.
    std::size_t qi = 0;
    const std::size_t first_end = (next(query, qi), qi);
    const std::string_view first = query.substr(0, first_end);
    std::size_t pos = name.find(first);
    if (pos == std::string_view::npos)
        return std::nullopt;
    if (pos > 0) {
        // The character just before the match must not be alphanumeric.
        std::size_t back = pos - 1;
        while (back > 0 && (static_cast<unsigned char>(name[back]) & 0xC0) == 0x80)
            --back;
        std::size_t b = back;
        if (is_word_char(next(name, b)))
            return std::nullopt;
    }
    std::size_t gaps = 0;
    std::size_t previous = pos;
    std::size_t after = pos + first.size();
    while (qi < query.size()) {
        const std::size_t at = qi;
        next(query, qi);
        const std::string_view ch = query.substr(at, qi - at);
        const std::size_t found = name.find(ch, after);
        if (found == std::string_view::npos)
            return std::nullopt;
        gaps += found - previous - 1;
        previous = found;
        after = found + ch.size();
    }
    if (gaps > query.size())
        return std::nullopt;
    return 20.0f - static_cast<float>(gaps);
}

std::optional<float> name_score(std::string_view name, std::string_view query) {
    const std::string folded = fold(name);
    return scored(folded, initials(folded), fold(query));
}

bool same_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace apps
