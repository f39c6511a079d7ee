#pragma once
// The arithmetic of notice cards, preview cards and pinned shots: sizes,
// where a card window goes in the corner stack, the icon a notice title
// chooses, the length label of a recording and the fit of a pinned image.
// Pure functions; any thread. Lengths in device-independent pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shots {

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

// Gaps of the corner stack.
inline constexpr double kEdge = 14;        // from the visible area's right and bottom
inline constexpr double kStackGap = 10;    // between stacked cards
inline constexpr double kShotMargin = 14;  // transparent margin around preview cards
inline constexpr double kShotWidth = 240;

// 78 when the detail holds something besides white space, else 60.
double note_height(std::string_view detail);
// The visible width / 5, kept within 360 and 440.
double note_width(double visible_width);
// The sum of (height + 10) over the open cards' content heights.
double stack_offset(const std::vector<double>& open_heights);
// The window frame of a card of content `height` in the visible area, lifted
// by `offset`: a notice is exactly its card, a preview card gets the margin
// around a 240-wide card.
Box card_frame(const Box& visible, bool notice, double height, double offset);

// The content height of a preview card of an image w × h pixels:
// 240 × h / w kept within 90 and 160; `fallback` when w is 0.
double thumb_height(std::int64_t w, std::int64_t h, double fallback);

struct Icon {
    std::string_view symbol;
    std::uint32_t tint = 0;  // 0xRRGGBB
};
// The icon of a notice by the words of its title (lower-cased, substrings):
// warning (or any notice with a link), checkmark, bell, else info.
Icon note_icon(std::string_view title, bool has_action);

// "0:59", "59:59", "1:00:00".
std::string length_label(std::uint64_t seconds);

// The eased progress of the notice's entry animation at t in [0, 1].
double ease_out_quint(double t);

// The frame of a pinned shot: the image (w × h pixels at `scale`, raised to
// 1 when below or not a number) fitted to 0.6 of the display and at most its
// own size, plus 16 on each side, centred on the display. An unreadable image
// (w or h 0) counts as 800 × 600 at scale 2.
Box pin_frame(const Box& display, std::int64_t w, std::int64_t h, double scale);

// The title of a recognised text's notice: "Copied the Text" for one line,
// else "Copied N Lines" (a final line feed starts no line; empty lines in the
// middle count).
std::string copied_lines_title(std::string_view text);

// The swatch of a picked colour text: what follows the leading "#"s read as a
// hexadecimal 0xRRGGBB; none when empty, not hexadecimal or over 32 bits.
std::optional<std::uint32_t> swatch_of(std::string_view color);

// The notice of a scanned code's payload: "Copied the Link" with the payload
// as its link when it starts with "https://" or "http://" (case matters),
// else "Copied What It Says" without one.
struct CodeNotice {
    std::string title;
    bool link = false;
};
CodeNotice code_notice(std::string_view payload);

}  // namespace shots
