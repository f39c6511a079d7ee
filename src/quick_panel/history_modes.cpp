#include "quick_panel/history_modes.h"

#include <QString>

#include "quick_panel/producer.h"
#include "shots/files.h"
#include "text/unicode.h"

namespace quick_panel {

namespace {

// Invalid UTF-8 replaced, as the texts are shown.
std::string text_of(const std::string& bytes) {
    return QString::fromUtf8(bytes).toStdString();
}

bool contains(const std::string& haystack, const std::string& needle) {
    return unicode::lower(haystack).find(needle) != std::string::npos;
}

bool keeps(const clips::Clip& clip, const std::string& needle) {
    if (needle.empty())
        return true;
    if (clip.app && contains(*clip.app, needle))
        return true;
    return std::visit(
        [&](const auto& what) {
            using T = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<T, clips::What::Text>)
                return contains(what.text, needle);
            else if constexpr (std::is_same_v<T, clips::What::Link>)
                return contains(what.url, needle);
            else if constexpr (std::is_same_v<T, clips::What::Image>)
                return std::string("image").find(needle) != std::string::npos;
            else {
                for (const auto& path : what.paths)
                    if (contains(text_of(path), needle))
                        return true;
                return false;
            }
        },
        clip.what.value);
}

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

Output clipboard_rows(std::string_view needle_query, const std::vector<clips::Clip>& clips) {
    const std::string needle = unicode::lower(needle_query);
    Items pinned, rest;
    for (const auto& clip : clips) {
        if (!keeps(clip, needle))
            continue;
        (clip.pinned ? pinned : rest).push_back(Item::Clip{clip});
    }
    Output out;
    push_section(out.items, out.sections, "Pinned", std::move(pinned));
    push_section(out.items, out.sections, needle.empty() ? "Copied Lately" : "Found", std::move(rest));
    return out;
}

clips::Clip screenshot_clip(const std::filesystem::path& path, std::int64_t mtime) {
    const std::string text = text_of(path.native());
    const auto [w, h] = shots::png_size(path);
    clips::Clip clip;
    clip.app = path.filename().native().find("(edited") != std::string::npos ? "Edited Screenshot" : "Screenshot";
    clip.id = fnv1a64(text);
    clip.what.value = clips::What::Image{text, w, h, clip.id};
    clip.at = static_cast<std::uint64_t>(mtime);
    return clip;
}

Output screenshot_rows(std::string_view needle_query, const std::optional<std::filesystem::path>& folder) {
    const std::string needle = unicode::lower(needle_query);
    Items rows;
    for (const auto& listed : shots::list_captures(folder ? *folder : shots::capture_dir())) {
        clips::Clip clip = screenshot_clip(listed.path, listed.mtime);
        if (!needle.empty() && !contains(std::get<clips::What::Image>(clip.what.value).file, needle))
            continue;
        rows.push_back(Item::Clip{std::move(clip)});
    }
    Output out;
    push_section(out.items, out.sections, needle.empty() ? "Taken Lately" : "Found", std::move(rows));
    return out;
}

}  // namespace quick_panel
