// key:value filters of the search text.
#include <re2/re2.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>

#include "kestrin/query/internal/regex.h"
#include "kestrin/query/internal/util.h"
#include "kestrin/query/query.h"

namespace kestrin::query {
namespace {

struct TypeRow {
    std::string_view name;
    std::string_view exts;
};

constexpr std::array<TypeRow, 7> kTypes{{
    {"image", "png jpg jpeg gif heic heif webp tiff tif bmp svg raw cr2 cr3 nef arw dng psd ico icns avif jxl"},
    {"video", "mp4 mov m4v mkv avi webm wmv flv mpg mpeg 3gp hevc"},
    {"audio", "mp3 m4a aac wav flac aiff aif ogg opus alac caf mid midi m4r"},
    {"doc", "pdf doc docx pages txt md rtf odt key ppt pptx numbers xls xlsx csv epub tex"},
    {"code",
     "rs c h cc cpp hpp m mm swift go py js mjs cjs ts tsx jsx java kt rb php cs sh zsh bash fish lua sql html css "
     "scss json yaml yml toml xml vue svelte zig nim hs ml ex exs erl clj dart r jl metal glsl wgsl proto graphql nix"},
    {"archive", "zip tar gz tgz bz2 xz 7z rar dmg pkg iso zst lz4 xip"},
    {"font", "ttf otf woff woff2 ttc dfont"},
}};

std::vector<std::string_view> split_at(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

std::optional<uint64_t> scaled(std::string_view text, bool age) {
    auto [number, unit] = split_unit(text);
    double mult = 0;
    if (age) {
        if (unit.empty())
            mult = 86400;
        else if (unit == "s")
            mult = 1;
        else if (unit == "m" || unit == "min")
            mult = 60;
        else if (unit == "h")
            mult = 3600;
        else if (unit == "d")
            mult = 86400;
        else if (unit == "w")
            mult = 604800;
        else if (unit == "mo")
            mult = 2592000;
        else if (unit == "y")
            mult = 31536000;
    } else {
        if (unit.empty() || unit == "b")
            mult = 1;
        else if (unit == "k" || unit == "kb")
            mult = 1e3;
        else if (unit == "m" || unit == "mb")
            mult = 1e6;
        else if (unit == "g" || unit == "gb")
            mult = 1e9;
        else if (unit == "t" || unit == "tb")
            mult = 1e12;
    }
    if (mult == 0 || std::isnan(number))
        return std::nullopt;
    double v = number * mult;
    if (v >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

struct RealPathCache {
    std::mutex mu;
    std::string text;
    std::string result;
    std::chrono::steady_clock::time_point made;
    bool filled = false;
};

RealPathCache& real_path_cache() {
    static RealPathCache cache;
    return cache;
}

std::string resolve_folder(const std::string& folder) {
    RealPathCache& c = real_path_cache();
    std::lock_guard lock(c.mu);
    auto now = std::chrono::steady_clock::now();
    if (c.filled && c.text == folder && now - c.made < std::chrono::seconds(1))
        return c.result;
    std::string result = folder;
    if (folder.find('\0') == std::string::npos) {
        if (char* r = ::realpath(folder.c_str(), nullptr)) {
            result = r;
            ::free(r);
        }
    }
    c.text = folder;
    c.result = result;
    c.made = now;
    c.filled = true;
    return result;
}

}  // namespace

std::pair<double, std::string> split_unit(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.'))
        ++n;
    std::string num(text.substr(0, n));
    double value = std::nan("");
    if (!num.empty() && std::count(num.begin(), num.end(), '.') <= 1 && num != ".") {
        value = std::strtod(num.c_str(), nullptr);
    }
    return {value, internal::lower(text.substr(n))};
}

std::optional<uint64_t> parse_size(std::string_view text) {
    return scaled(text, false);
}
std::optional<uint64_t> parse_age(std::string_view text) {
    return scaled(text, true);
}

Result<std::pair<uint64_t, uint64_t>> range(std::string_view value,
                                            std::optional<uint64_t> (*reader)(std::string_view)) {
    auto bad = [&] { return Error(ErrorCode::InvalidInput, "bad range " + std::string(value)); };
    std::optional<uint64_t> lo, hi;
    if (value.starts_with(">=") || value.starts_with(">")) {
        lo = reader(value.substr(value.starts_with(">=") ? 2 : 1));
        hi = UINT64_MAX;
    } else if (value.starts_with("<=") || value.starts_with("<")) {
        lo = 0;
        hi = reader(value.substr(value.starts_with("<=") ? 2 : 1));
    } else if (size_t dots = value.find(".."); dots != std::string_view::npos) {
        lo = reader(value.substr(0, dots));
        hi = reader(value.substr(dots + 2));
    } else {
        lo = reader(value);
        hi = lo;
    }
    if (!lo || !hi || *lo > *hi)
        return bad();
    return std::pair{*lo, *hi};
}

Result<FilterResult> Query::filter(std::string_view key, std::string_view value, std::string_view home, uint32_t now) {
    if (key == "in") {
        std::string folder =
            value.starts_with("~") ? std::string(home) + std::string(value.substr(1)) : std::string(value);
        std::string r = resolve_folder(folder);
        while (!r.empty() && r.back() == '/')
            r.pop_back();
        root = std::move(r);
    } else if (key == "ext") {
        for (std::string_view item : split_at(value, ',')) {
            while (!item.empty() && item[0] == '.')
                item.remove_prefix(1);
            exts.push_back(internal::lower(item));
        }
    } else if (key == "type") {
        for (std::string_view item : split_at(value, ',')) {
            if (item == "app") {
                kind = 1;
                apps = true;
                exts.emplace_back("app");
                continue;
            }
            bool found = false;
            for (const TypeRow& row : kTypes) {
                if (row.name == item) {
                    for (std::string_view e : split_at(row.exts, ' '))
                        exts.emplace_back(e);
                    found = true;
                    break;
                }
            }
            if (!found)
                return Error(ErrorCode::InvalidInput, "unknown type " + std::string(item));
        }
    } else if (key == "kind") {
        if (value == "f" || value == "file")
            kind = 0;
        else if (value == "d" || value == "dir" || value == "folder")
            kind = 1;
        else if (value == "l" || value == "link" || value == "symlink")
            kind = 2;
        else
            return Error(ErrorCode::InvalidInput, "unknown kind " + std::string(value));
    } else if (key == "size") {
        auto r = range(value, parse_size);
        if (!r)
            return r.error();
        size = {r->first, r->second};
    } else if (key == "mtime" || key == "modified") {
        auto r = range(value, parse_age);
        if (!r)
            return r.error();
        auto [lo, hi] = *r;
        mtime.from = hi == UINT64_MAX ? 0 : static_cast<uint32_t>(now - std::min<uint64_t>(hi, now));
        mtime.to = static_cast<uint32_t>(now - std::min<uint64_t>(lo, now));
    } else if (key == "limit") {
        std::string_view v = value;
        if (v.starts_with("+"))
            v.remove_prefix(1);
        if (v.empty())
            return Error(ErrorCode::InvalidInput, "bad limit");
        uint64_t n = 0;
        for (char c : v) {
            if (c < '0' || c > '9')
                return Error(ErrorCode::InvalidInput, "bad limit");
            uint64_t d = static_cast<uint64_t>(c - '0');
            if (n > (UINT64_MAX - d) / 10)
                return Error(ErrorCode::InvalidInput, "bad limit");
            n = n * 10 + d;
        }
        limit = n;
    } else if (key == "re" || key == "path") {
        auto re = internal::compile_user_regex("(?i)" + std::string(value));
        if (!re)
            return re.error();
        (key == "re" ? name_re : path_re) = std::move(*re);
    } else if (key == "grep" || key == "content") {
        content = std::string(value);
        content_kind = 0;
    } else if (key == "regex") {
        content = std::string(value);
        content_kind = 1;
    } else if (key == "symbol" || key == "sym") {
        content = std::string(value);
        content_kind = 2;
    } else {
        return FilterResult::NotFilter;
    }
    return FilterResult::Consumed;
}

}  // namespace kestrin::query
