#include "icons/png_text.h"

#include <array>
#include <cstdint>

namespace icons {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
// Length, type and CRC around each chunk's data.
constexpr size_t kChunkOverhead = 12;

std::uint32_t read_be32(std::string_view s, size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

void append_be32(std::string& out, std::uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

std::uint32_t crc32(std::string_view data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ std::uint8_t(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

std::map<std::string, std::string> png_text(std::string_view png) {
    std::map<std::string, std::string> out;
    if (png.substr(0, kSignature.size()) != kSignature)
        return out;
    size_t at = kSignature.size();
    while (at + kChunkOverhead <= png.size()) {
        const std::uint32_t length = read_be32(png, at);
        if (length > png.size() - at - kChunkOverhead)
            break;  // truncated or corrupt
        std::string_view type = png.substr(at + 4, 4);
        std::string_view data = png.substr(at + 8, length);
        if (type == "tEXt") {
            size_t nul = data.find('\0');
            if (nul != std::string_view::npos)
                out.emplace(data.substr(0, nul), data.substr(nul + 1));
        } else if (type == "iTXt") {
            // keyword \0 compression-flag compression-method language \0 translated \0 text
            size_t nul = data.find('\0');
            if (nul != std::string_view::npos && nul + 3 <= data.size() && data[nul + 1] == 0) {
                size_t lang_end = data.find('\0', nul + 3);
                size_t trans_end = lang_end == std::string_view::npos ? lang_end : data.find('\0', lang_end + 1);
                if (trans_end != std::string_view::npos)
                    out.emplace(data.substr(0, nul), data.substr(trans_end + 1));
            }
        } else if (type == "IEND") {
            break;
        }
        at += kChunkOverhead + length;
    }
    return out;
}

std::string with_png_text(std::string_view png, const std::vector<std::pair<std::string, std::string>>& pairs) {
    if (png.substr(0, kSignature.size()) != kSignature || png.size() < kSignature.size() + kChunkOverhead)
        return std::string(png);
    const size_t header_end = kSignature.size() + kChunkOverhead + read_be32(png, kSignature.size());
    if (header_end > png.size())
        return std::string(png);
    std::string out(png.substr(0, header_end));
    for (const auto& [key, value] : pairs) {
        std::string body = "tEXt" + key + std::string(1, '\0') + value;
        append_be32(out, static_cast<std::uint32_t>(body.size() - 4));
        out += body;
        append_be32(out, crc32(body));
    }
    out.append(png.substr(header_end));
    return out;
}

}  // namespace icons
