#include "macos/bridge.h"

#include <cstdlib>
#include <cstring>

namespace macos {

std::string valid_utf8(std::string_view s) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c < 0x80) {
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        }
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Longest valid prefix of the sequence; a broken one becomes one U+FFFD.
        size_t good = 1;
        while (good < len && i + good < s.size()) {
            const auto b = static_cast<unsigned char>(s[i + good]);
            const unsigned char min = good == 1 ? lo : 0x80, max = good == 1 ? hi : 0xBF;
            if (b < min || b > max)
                break;
            ++good;
        }
        if (good == len) {
            out.append(s.substr(i, len));
        } else {
            out += kReplacement;
        }
        i += good;
    }
    return out;
}

std::optional<std::string> take(char* text) {
    if (!text)
        return std::nullopt;
    std::string out = valid_utf8(std::string_view(text, std::strlen(text)));
    std::free(text);
    return out;
}

std::vector<std::filesystem::path> lines(char* text) {
    std::vector<std::filesystem::path> out;
    auto owned = take(text);
    if (!owned || owned->empty())
        return out;
    std::string_view rest(*owned);
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.emplace_back(std::string(line));
        if (nl == std::string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
    return out;
}

std::optional<CString> CString::of(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    return CString(std::string(text));
}

std::optional<CString> joined(const std::vector<std::filesystem::path>& paths) {
    std::string text;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i)
            text += '\n';
        text += valid_utf8(paths[i].native());
    }
    return CString::of(text);
}

}  // namespace macos
