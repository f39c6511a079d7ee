#include "clips/recording.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "clips/history.h"
#include "kestrin/fs.h"

namespace clips {

namespace {

constexpr auto kPrivate = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

using json = nlohmann::json;

// Decodes one UTF-8 code point at s[i]; an invalid byte gives U+FFFD and moves one byte.
char32_t next_point(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (n == 0) {
        ++i;
        return c;
    }
    if (n == 9 || i + n >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = c & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    i += n + 1;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = next_point(s, i);
        switch (cp) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
                    out += buf;
                } else {
                    append_utf8(out, cp);
                }
        }
    }
    return out + "\"";
}

bool unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text without Unicode white space at either end.
std::string_view trimmed(std::string_view s) {
    std::size_t start = 0, end = 0, i = 0;
    bool seen = false;
    while (i < s.size()) {
        const std::size_t at = i;
        const char32_t cp = next_point(s, i);
        if (!unicode_space(cp)) {
            if (!seen)
                start = at, seen = true;
            end = i;
        }
    }
    return seen ? s.substr(start, end - start) : std::string_view{};
}

bool has_space(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (unicode_space(next_point(s, i)))
            return true;
    return false;
}

}  // namespace

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string content_text(const What& what) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, What::Text>) {
                return "Text(" + debug_quoted(v.text) + ")";
            } else if constexpr (std::is_same_v<T, What::Link>) {
                return "Link(" + debug_quoted(v.url) + ")";
            } else if constexpr (std::is_same_v<T, What::Files>) {
                std::string out = "Files([";
                for (std::size_t i = 0; i < v.paths.size(); ++i)
                    out += (i ? ", " : "") + debug_quoted(v.paths[i]);
                return out + "])";
            } else {
                return "Image { file: " + debug_quoted(v.file) + ", w: " + std::to_string(v.w) +
                       ", h: " + std::to_string(v.h) + ", hash: " + std::to_string(v.hash) + " }";
            }
        },
        what.value);
}

std::optional<What> text_content(const std::string& text) {
    if (text.size() > kTextCap)
        return std::nullopt;
    const std::string_view t = trimmed(text);
    if (t.empty())
        return std::nullopt;
    if (!has_space(t) && (t.starts_with("https://") || t.starts_with("http://")))
        return What{What::Link{std::string(t)}};
    return What{What::Text{text}};
}

std::optional<Clip> clip_of(std::string_view snapshot, const std::filesystem::path& folder, std::uint64_t now) {
    const json doc = json::parse(snapshot.begin(), snapshot.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    if (auto skip = doc.find("skip"); skip != doc.end() && skip->is_boolean() && skip->get<bool>())
        return std::nullopt;
    std::optional<What> what;
    auto files = doc.find("files");
    auto image = doc.find("image");
    auto text = doc.find("text");
    if (files != doc.end() && files->is_array()) {
        What::Files f;
        for (const auto& p : *files)
            if (p.is_string())
                f.paths.push_back(p.get<std::string>());
        what = What{std::move(f)};
    } else if (image != doc.end() && image->is_boolean() && image->get<bool>()) {
        const std::filesystem::path incoming = folder / "incoming.png";
        std::error_code ec;
        const auto size = std::filesystem::file_size(incoming, ec);
        if (ec || size > kImageCap)
            return std::nullopt;
        auto bytes = kestrin::fs::read_file(incoming.string());
        if (!bytes.ok())
            return std::nullopt;
        What::Image img;
        img.hash = fnv1a(*bytes);
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(img.hash));
        img.file = name;
        // What the user copied is theirs alone, whatever mode the writer used.
        std::filesystem::permissions(incoming, kPrivate, ec);
        std::filesystem::rename(incoming, folder / img.file, ec);  // a failure still records the clip
        auto dim = [&](const char* key) -> std::uint32_t {
            auto it = doc.find(key);
            if (it == doc.end() || !(it->is_number_unsigned() || it->is_number_integer()))
                return 0;
            if (it->is_number_integer() && !it->is_number_unsigned() && it->get<std::int64_t>() < 0)
                return 0;
            return static_cast<std::uint32_t>(it->get<std::uint64_t>() & 0xFFFF'FFFFull);
        };
        img.w = dim("w");
        img.h = dim("h");
        what = What{std::move(img)};
    } else if (text != doc.end() && text->is_string()) {
        what = text_content(text->get<std::string>());
    }
    if (!what)
        return std::nullopt;
    Clip c;
    c.id = (now << 16) | (fnv1a(content_text(*what)) & 0xFFFF);
    c.what = std::move(*what);
    if (auto app = doc.find("app"); app != doc.end() && app->is_string())
        c.app = app->get<std::string>();
    if (auto path = doc.find("app_path"); path != doc.end() && path->is_string())
        c.app_path = path->get<std::string>();
    c.at = now;
    return c;
}

void keep_private(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code e;
        const auto status = entry.symlink_status(e);
        if (!e && std::filesystem::is_regular_file(status) && status.permissions() != kPrivate)
            std::filesystem::permissions(entry.path(), kPrivate, e);
    }
}

bool take(History& history, const Snapshot& snapshot, std::size_t keep, std::uint64_t now) {
    const std::filesystem::path& folder = history.folder();
    (void)kestrin::fs::make_dirs(folder.string(), 0700);
    const std::filesystem::path incoming = folder / "incoming.png";
    std::error_code ec;
    std::filesystem::remove(incoming, ec);
    std::optional<std::string> shot = snapshot ? snapshot(incoming.string()) : std::nullopt;
    if (!shot)
        return false;
    std::optional<Clip> clip = clip_of(*shot, folder, now);
    if (!clip)
        return false;
    history.record(std::move(*clip), keep);
    return true;
}

}  // namespace clips
