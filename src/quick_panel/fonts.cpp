#include "quick_panel/fonts.h"

#include <algorithm>
#include <array>

namespace quick_panel {

namespace {

// Listed by the family drawn with: the original platform's names mean
// nothing here.
constexpr std::array<Font, 8> kFonts = {{
    {"system", "System Font", ""},
    {"rounded", "Comfortaa", "Comfortaa"},
    {"serif", "DejaVu Serif", "DejaVu Serif"},
    {"mono", "DejaVu Sans Mono", "DejaVu Sans Mono"},
    {"geist", "Geist", "Geist"},
    {"inter", "Inter", "Inter"},
    {"avenir", "Avenir Next", "Avenir Next"},
    {"helvetica", "Nimbus Sans", "Nimbus Sans"},
}};

}  // namespace

std::span<const Font> font_table() {
    return kFonts;
}

PanelFont font(std::string_view word, float text_size) {
    PanelFont f;
    for (const Font& entry : kFonts)
        if (entry.key == word)
            f.family = std::string(entry.family);
    // NaN counts as the smallest size.
    f.size = text_size >= 14 ? std::min(text_size, 32.0f) : 14.0f;
    return f;
}

PanelFont font(const settings::Settings& s) {
    return font(s.quick_open_font, s.quick_open_text_size);
}

std::vector<Font> offered_fonts(const std::vector<std::string>& installed) {
    std::vector<Font> out;
    for (const Font& entry : kFonts) {
        const bool system = entry.family.empty();
        if (system || std::find(installed.begin(), installed.end(), entry.family) != installed.end())
            out.push_back(entry);
    }
    return out;
}

}  // namespace quick_panel
