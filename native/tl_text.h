#pragma once
// Small helpers the tl_ implementations share: handing strings to the caller
// with malloc, and turning an errno into a sentence.

#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

namespace tl_internal {

// A malloc'ed copy of `s` that the caller frees with free().
inline char* dup(std::string_view s) {
    char* out = static_cast<char*>(::malloc(s.size() + 1));
    if (!out)
        return nullptr;
    ::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return out;
}

// The system's description of errno `err`, as a malloc'ed sentence.
inline char* errno_text(int err) {
    char buf[256];
    const char* msg = ::strerror_r(err, buf, sizeof buf);
    std::string s(msg ? msg : "Unknown error");
    if (!s.empty() && s.back() != '.')
        s += '.';
    return dup(s);
}

inline std::string_view arg(const char* s) {
    return s ? std::string_view(s) : std::string_view();
}

}  // namespace tl_internal

namespace tl_internal {

// A path escaped byte by byte as GLib escapes file URIs, so that non-UTF-8
// names survive and thumbnail digests agree with other programs.
inline std::string percent_encode_path(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::string_view("-_.!~*'()/:@&=+$,").find(static_cast<char>(c)) != std::string_view::npos);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The file:// URI of an absolute path (the key of the thumbnail cache and of
// recently-used.xbel).
inline std::string file_uri(std::string_view path) {
    return "file://" + percent_encode_path(path);
}

// The lines of a '\n'-joined text, bytes kept: a '\r' ending a line is
// dropped, a closing '\n' adds no empty last line, empty lines between two
// '\n' stay. "" gives no lines.
inline std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.emplace_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// Decodes %XX escapes into bytes; malformed escapes stay as they are.
inline std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace tl_internal
