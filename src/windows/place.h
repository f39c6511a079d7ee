#pragma once
// Window places: the 23 places a window snaps to, their names and preset
// shortcuts, and the pure geometry that turns a place, the window's frame
// and its screen's visible frame into the new frame. Frames are 32-bit floats
// in screen pixels, origin top left, y down. Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace windows {

enum class Place : std::uint8_t {
    LeftHalf,
    RightHalf,
    TopHalf,
    BottomHalf,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    LeftThird,
    CenterThird,
    RightThird,
    LeftTwoThirds,
    RightTwoThirds,
    Maximize,
    AlmostMaximize,
    MaximizeHeight,
    Center,
    Smaller,
    Larger,
    NextDisplay,
    PreviousDisplay,
    Restore,
    FullScreen,
};

inline constexpr std::size_t kPlaces = 23;

struct Frame {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};

struct PlaceInfo {
    std::string_view key;                       // "left-half"
    std::string_view title;                     // "Left Half"
    std::string_view symbol;                    // SF Symbol name
    std::string_view keywords;                  // space-separated launcher keywords
    std::optional<std::string_view> rectangle;  // first preset shortcut set
    std::optional<std::string_view> spectacle;  // second preset shortcut set
};

const PlaceInfo& info(Place place);
std::optional<Place> from_key(std::string_view key);
// All places in their order.
std::array<Place, kPlaces> all_places();

// The new frame of a window for a place on its screen with the gap (0 to
// 64); none for NextDisplay, PreviousDisplay, Restore and FullScreen, and for
// Smaller/Larger on a visible frame below 240 x 160.
std::optional<Frame> target(Place place, const Frame& window, const Frame& visible, float gap);
// The window moved proportionally from one visible frame to another; none
// when `from` has no area.
std::optional<Frame> across(const Frame& window, const Frame& from, const Frame& to);

}  // namespace windows
