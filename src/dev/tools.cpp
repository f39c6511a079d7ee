#include "dev/tools.h"

#include <nlohmann/json.hpp>

#include "dev/text.h"
#include "dev/url_encode.h"
#include "text/ascii.h"

namespace dev {
namespace {

constexpr About kAbout[] = {
    {"Format JSON", "json format pretty print beautify clipboard", "curlybraces"},
    {"Minify JSON", "json minify compact clipboard", "curlybraces"},
    {"Encode Base64", "base64 encode clipboard", "lock"},
    {"Decode Base64", "base64 decode clipboard", "lock.open"},
    {"Encode URL", "url encode percent escape clipboard", "link"},
    {"Decode URL", "url decode percent unescape clipboard", "link"},
};

Applied ok(std::string text) {
    return {true, std::move(text)};
}
Applied fail(std::string text) {
    return {false, std::move(text)};
}

Applied json(std::string_view text, bool pretty) {
    const std::string_view t = trim(text);
    try {
        // Members keep the order they were read in.
        auto value = nlohmann::ordered_json::parse(t.begin(), t.end());
        return ok(value.dump(pretty ? 2 : -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } catch (const nlohmann::ordered_json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 3: ..." without the tag.
        std::string_view what = e.what();
        if (what.starts_with('[')) {
            if (auto close = what.find("] "); close != std::string_view::npos)
                what.remove_prefix(close + 2);
        }
        return fail("That's not JSON: " + std::string(what));
    }
}

int sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

Applied decode_base64(std::string_view text) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : trim(text)) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '=')
            continue;
        const int v = sextet(c);
        if (v < 0)
            return fail("That's not Base64.");
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    if (!valid_utf8(out))
        return fail("That's Base64, but not of text.");
    return ok(std::move(out));
}

int hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Applied decode_url(std::string_view text) {
    constexpr std::string_view kError = "That's not URL-encoded text.";
    const std::string_view t = trim(text);
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '%') {
            if (i + 2 >= t.size())
                return fail(std::string(kError));
            const char a = t[i + 1], b = t[i + 2];
            int value = -1;
            if (a == '+' && hex(b) >= 0)
                value = hex(b);  // an unsigned parse takes a leading "+"
            else if (hex(a) >= 0 && hex(b) >= 0)
                value = hex(a) * 16 + hex(b);
            if (value < 0)
                return fail(std::string(kError));
            out += static_cast<char>(value);
            i += 2;
        } else if (c == '+') {
            out += ' ';
        } else {
            out += c;
        }
    }
    if (!valid_utf8(out))
        return fail(std::string(kError));
    return ok(std::move(out));
}

}  // namespace

About about(Tool tool) {
    return kAbout[static_cast<std::size_t>(tool)];
}

std::variant<std::monostate, Tool> tool_from(std::uint8_t value) {
    if (value >= kTools.size())
        return std::monostate{};
    return kTools[value];
}

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (left == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Applied apply(Tool tool, std::string_view text) {
    switch (tool) {
    case Tool::FormatJson:
        return json(text, true);
    case Tool::MinifyJson:
        return json(text, false);
    case Tool::EncodeBase64:
        return ok(base64(text));
    case Tool::DecodeBase64:
        return decode_base64(text);
    case Tool::EncodeUrl:
        return ok(url_encode(text));
    case Tool::DecodeUrl:
        return decode_url(text);
    }
    return fail("");
}

Outcome run_on(Tool tool, const std::string* clipboard_text) {
    const std::string_view title = about(tool).title;
    const Applied applied = clipboard_text ? dev::apply(tool, *clipboard_text) : fail(std::string(kNoText));
    if (!applied.ok)
        return {"Couldn't " + ascii::lower(title), applied.text, false, {}};
    std::string_view line = applied.text;
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r') && applied.text.size() > line.size())
        line.remove_suffix(1);
    return {std::string(title) + ": Copied", std::string(first_chars(line, 80)), true, applied.text};
}

}  // namespace dev
