#include "quick_panel/caps.h"

#include <algorithm>
#include <array>
#include <variant>

#include "commands/lookup.h"
#include "hotkeys/hotkeys.h"

namespace quick_panel {

namespace {

// The byte length of the UTF-8 character starting at `c` (1 for a stray byte).
size_t char_length(unsigned char c) {
    if (c >= 0xF0)
        return 4;
    if (c >= 0xE0)
        return 3;
    if (c >= 0xC0)
        return 2;
    return 1;
}

bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr std::array<std::string_view, 4> kModifiers = {"⌃", "⌥", "⇧", "⌘"};

std::string in_panel(const std::string& cap) {
    if (cap == "⌘")
        return "Ctrl";
    if (cap == "⌃")
        return "Super";
    if (cap == "⌥")
        return "Alt";
    return cap;
}

std::string global(std::string_view cap) {
    if (cap == "⌘")
        return "Super";
    if (cap == "⌃")
        return "Ctrl";
    if (cap == "⌥")
        return "Alt";
    return std::string(cap);
}

}  // namespace

std::vector<std::string> split_caps(std::string_view text) {
    if (text.size() > 1 && std::all_of(text.begin(), text.end(), ascii_letter))
        return {std::string(text)};
    std::vector<std::string> caps;
    for (size_t i = 0; i < text.size();) {
        const size_t n = std::min(char_length(static_cast<unsigned char>(text[i])), text.size() - i);
        caps.emplace_back(text.substr(i, n));
        i += n;
    }
    return caps;
}

std::vector<std::string> panel_caps(std::string_view text) {
    auto caps = split_caps(text);
    for (auto& cap : caps)
        cap = in_panel(cap);
    return caps;
}

std::vector<std::string> ready_caps(std::string_view text) {
    if (text.empty())
        return {};
    return {std::string(text)};
}

std::vector<std::string> label_caps(std::string_view label) {
    std::vector<std::string> caps;
    for (bool more = true; more;) {
        more = false;
        for (std::string_view m : kModifiers)
            if (label.substr(0, m.size()) == m) {
                caps.push_back(global(m));
                label.remove_prefix(m.size());
                more = true;
                break;
            }
    }
    if (!label.empty())
        caps.emplace_back(label);
    return caps;
}

std::vector<std::string> shortcut_caps(std::string_view spec) {
    return label_caps(hotkeys::label(spec));
}

std::vector<std::string> command_caps(const commands::Run& run, const settings::Settings& settings) {
    const commands::Keys keys = commands::keys(run, settings);
    if (const auto* shortcut = std::get_if<commands::Shortcut>(&keys))
        return shortcut_caps(shortcut->text);
    if (const auto* keyword = std::get_if<commands::Keyword>(&keys))
        return ready_caps(keyword->text);
    return {};
}

TileColors tile_colors(unsigned tint) {
    const style::Hsla base = style::hex(tint);
    style::Hsla top = base;
    top.l = std::min(1.0f, base.l + 0.07f);
    return {top, base};
}

}  // namespace quick_panel
