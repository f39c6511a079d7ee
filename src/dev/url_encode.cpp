#include "dev/url_encode.h"

namespace dev {

namespace {

std::string encode(std::string_view text, bool form) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (form && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string url_encode(std::string_view text) {
    return encode(text, false);
}

std::string form_encode(std::string_view text) {
    return encode(text, true);
}

}  // namespace dev
