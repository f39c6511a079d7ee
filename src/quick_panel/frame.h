#pragma once
// The launcher panel's frame as values: the placeholder and title of each
// mode, the message line, and the window height that fits the content.
//
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quick_panel {

inline constexpr float kListCap = 440;
inline constexpr float kHeaderHeight = 30;
inline constexpr float kRowHeight = 40;
inline constexpr float kGridHeight = 58;
inline constexpr float kActionHeight = 36;
inline constexpr float kMessageHeight = 44;
inline constexpr float kFooterHeight = 40;
inline constexpr float kCornerRadius = 16;

// Modes by their byte: 0 normal, 1 clipboard history, 2 emoji, 3 screenshots.
std::string_view placeholder(uint8_t mode);
// Empty in the normal mode.
std::string_view mode_title(uint8_t mode);
// Where the placeholder starts: past the back button outside the normal mode.
float placeholder_left(uint8_t mode);

// What the message line needs to know.
struct MessageFacts {
    std::optional<std::string> notice;
    bool has_rows = false;
    uint8_t mode = 0;
    bool query_empty = true;     // the query trimmed is empty
    int pasteboard_access = -1;  // 1 asks each time, 3 refused, else allowed
    bool clipboard_history = true;
};
// The message, or none.
std::optional<std::string> message(const MessageFacts& facts);

// The list height the window makes room for: the actions list's when it is
// shown, 440 outside the normal mode, else the lines' total capped at 440;
// never more than `cap` (the room the screen leaves, list_cap).
float list_height(std::optional<size_t> action_count, uint8_t mode, float lines_total, float cap = kListCap);
// The whole panel: message, list, search row (font size + 34), footer and
// padding.
float panel_height(bool has_message, float list_height, float font_size);
// The tallest list a panel at most `room` high holds beside its other parts:
// at most 440, at least one row (a screen too small for that gets the row).
float list_cap(float room, bool has_message, float font_size);
// Whether a new height moves the window (more than half a pixel).
bool needs_fit(float old_height, float new_height, bool fitted_before);

// The query as the frame reads it: trimmed of white space at both ends.
std::string_view trimmed(std::string_view text);

}  // namespace quick_panel
