#pragma once
// ASCII case folding for keys, keywords and file extensions: bytes outside
// A-Z pass through untouched, so UTF-8 stays valid.

#include <string>
#include <string_view>

namespace ascii {

inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lower(c);
    return out;
}

}  // namespace ascii
