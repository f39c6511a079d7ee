#include "quick_panel/frame.h"

#include <algorithm>
#include <cmath>

namespace quick_panel {

std::string_view placeholder(uint8_t mode) {
    switch (mode) {
        case 1:
            return "Search what's been copied…";
        case 2:
            return "Search emoji and symbols…";
        case 3:
            return "Search screenshots by date…";
        default:
            return "Search for apps, commands and files…";
    }
}

std::string_view mode_title(uint8_t mode) {
    switch (mode) {
        case 1:
            return "Clipboard History";
        case 2:
            return "Emoji & Symbols";
        case 3:
            return "Screenshots";
        default:
            return "";
    }
}

float placeholder_left(uint8_t mode) {
    return mode >= 1 && mode <= 3 ? 58 : 18;
}

std::optional<std::string> message(const MessageFacts& f) {
    if (f.notice)
        return f.notice;
    if (f.has_rows)
        return std::nullopt;
    if (f.mode == 1) {
        constexpr std::string_view kAllow =
            " Allow it in System Settings > Privacy & Security > Paste from Other Apps.";
        if (f.pasteboard_access == 1)
            return "macOS asks before each time Tolvane reads the clipboard." + std::string(kAllow);
        if (f.pasteboard_access == 3)
            return "macOS doesn't let Tolvane read the clipboard." + std::string(kAllow);
        if (!f.clipboard_history)
            return "The clipboard's history is off: Settings > Clipboard turns it on.";
        if (!f.query_empty)
            return "Nothing copied matches.";
        return "Nothing copied yet: what's copied from now on shows up here.";
    }
    if (f.mode == 3)
        return f.query_empty ? "No screenshots yet: the ones you take show up here (the last 50)."
                             : "No screenshot taken then.";
    return f.query_empty ? "Type an app, a command, a sum, or a few letters of a file's name."
                         : "Nothing by that name.";
}

float list_height(std::optional<size_t> action_count, uint8_t mode, float lines_total, float cap) {
    if (action_count)
        return std::min(static_cast<float>(*action_count) * kActionHeight + 30, cap);
    if (mode >= 1 && mode <= 3)
        return std::min(kListCap, cap);
    return std::min({lines_total, kListCap, cap});
}

float panel_height(bool has_message, float list, float font_size) {
    return (has_message ? kMessageHeight : 0) + list + (font_size + 34) + kFooterHeight + 8 + 4;
}

float list_cap(float room, bool has_message, float font_size) {
    return std::clamp(room - panel_height(has_message, 0, font_size), kRowHeight, kListCap);
}

bool needs_fit(float old_height, float new_height, bool fitted_before) {
    return !fitted_before || std::fabs(new_height - old_height) > 0.5f;
}

std::string_view trimmed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace quick_panel
