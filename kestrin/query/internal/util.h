#pragma once
// Small byte helpers shared by the query sources.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::query::internal {

inline uint8_t fold(uint8_t b) {
    return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b;
}

inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(fold(static_cast<uint8_t>(c)));
    return out;
}

inline bool eq_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(static_cast<uint8_t>(a[i])) != fold(static_cast<uint8_t>(b[i])))
            return false;
    }
    return true;
}

inline std::string_view base_name(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The separator bytes of word boundaries: space ( ) + , - . / @ [ ] _
inline bool is_separator(uint8_t b) {
    switch (b) {
        case ' ':
        case '(':
        case ')':
        case '+':
        case ',':
        case '-':
        case '.':
        case '/':
        case '@':
        case '[':
        case ']':
        case '_':
            return true;
        default:
            return false;
    }
}

// Non-empty pieces of a path between '/' characters.
inline std::vector<std::string_view> components(std::string_view s) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t p = s.find('/', start);
        size_t end = p == std::string_view::npos ? s.size() : p;
        if (end > start)
            out.push_back(s.substr(start, end - start));
        if (p == std::string_view::npos)
            break;
        start = p + 1;
    }
    return out;
}

inline bool ends_with_app(std::string_view name) {
    return name.size() >= 4 && name.substr(name.size() - 4) == ".app";
}

// Recency bonus from the age of an item in seconds.
inline int32_t recency(uint32_t now, uint32_t mtime) {
    uint32_t age = mtime > now ? 0 : now - mtime;
    if (age < 86401)
        return 10;
    if (age < 604801)
        return 7;
    if (age < 2592001)
        return 4;
    if (age < 31536001)
        return 1;
    return 0;
}

}  // namespace kestrin::query::internal
