#pragma once
// Small UTF-8 helpers the developer tools share. Pure; any thread.

#include <string_view>

namespace dev {

// `s` without Unicode white space at both ends.
std::string_view trim(std::string_view s);

// Whether `s` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view s);

// The first `n` code points of `s` (invalid bytes count as one each).
std::string_view first_chars(std::string_view s, std::size_t n);

}  // namespace dev
