#include "windows/place.h"

#include <algorithm>
#include <cmath>

namespace windows {

namespace {

using Preset = std::optional<std::string_view>;
constexpr Preset kNone = std::nullopt;

constexpr std::array<PlaceInfo, kPlaces> kInfo = {{
    {"left-half", "Left Half", "rectangle.lefthalf.filled", "window left half snap tile", "ctrl-alt-left",
     "alt-cmd-left"},
    {"right-half", "Right Half", "rectangle.righthalf.filled", "window right half snap tile", "ctrl-alt-right",
     "alt-cmd-right"},
    {"top-half", "Top Half", "rectangle.tophalf.filled", "window top half upper", "ctrl-alt-up", "alt-cmd-up"},
    {"bottom-half", "Bottom Half", "rectangle.bottomhalf.filled", "window bottom half lower", "ctrl-alt-down",
     "alt-cmd-down"},
    {"top-left", "Top Left Quarter", "rectangle.inset.topleft.filled", "window top left quarter corner", "ctrl-alt-u",
     "ctrl-cmd-left"},
    {"top-right", "Top Right Quarter", "rectangle.inset.topright.filled", "window top right quarter corner",
     "ctrl-alt-i", "ctrl-cmd-right"},
    {"bottom-left", "Bottom Left Quarter", "rectangle.inset.bottomleft.filled", "window bottom left quarter corner",
     "ctrl-alt-j", "ctrl-shift-cmd-left"},
    {"bottom-right", "Bottom Right Quarter", "rectangle.inset.bottomright.filled", "window bottom right quarter corner",
     "ctrl-alt-k", "ctrl-shift-cmd-right"},
    {"left-third", "Left Third", "rectangle.leftthird.inset.filled", "window first left third", "ctrl-alt-d", kNone},
    {"center-third", "Center Third", "rectangle.center.inset.filled", "window center middle third", "ctrl-alt-f",
     kNone},
    {"right-third", "Right Third", "rectangle.rightthird.inset.filled", "window last right third", "ctrl-alt-g", kNone},
    {"left-two-thirds", "Left Two Thirds", "rectangle.split.3x1", "window first left two thirds", "ctrl-alt-e", kNone},
    {"right-two-thirds", "Right Two Thirds", "rectangle.split.3x1.fill", "window last right two thirds", "ctrl-alt-t",
     kNone},
    {"maximize", "Maximize", "rectangle.inset.filled", "window maximize fill zoom whole screen", "ctrl-alt-enter",
     "alt-cmd-f"},
    {"almost-maximize", "Almost Maximize", "arrow.up.left.and.arrow.down.right", "window almost maximize", kNone,
     kNone},
    {"maximize-height", "Maximize Height", "rectangle.expand.vertical", "window maximize height tall",
     "ctrl-alt-shift-up", kNone},
    {"center", "Center", "rectangle.center.inset.filled", "window center middle", "ctrl-alt-c", "alt-cmd-c"},
    {"smaller", "Make Smaller", "rectangle.arrowtriangle.2.inward", "window make smaller shrink", "ctrl-alt--",
     "ctrl-alt-shift-left"},
    {"larger", "Make Larger", "rectangle.arrowtriangle.2.outward", "window make larger grow bigger",
     "ctrl-alt-=", "ctrl-alt-shift-right"},
    {"next-display", "Next Display", "arrow.right.to.line", "window next display screen monitor move",
     "ctrl-alt-cmd-right", "ctrl-alt-cmd-right"},
    {"previous-display", "Previous Display", "arrow.left.to.line", "window previous display screen monitor move",
     "ctrl-alt-cmd-left", "ctrl-alt-cmd-left"},
    {"restore", "Restore", "arrow.uturn.backward", "window restore undo back previous size", "ctrl-alt-backspace",
     "alt-cmd-z"},
    {"full-screen", "Toggle Full Screen", "arrow.up.backward.and.arrow.down.forward", "window full screen fullscreen",
     kNone, kNone},
}};

// Fractions of the visible frame: left, top, right, bottom.
struct Unit {
    float l, t, r, b;
};

// Halves away from zero, as the frames are whole pixels.
float whole(float v) {
    return std::round(v);
}

Frame frame_of(const Unit& u, const Frame& v, float g) {
    const float left = v.x + v.width * u.l + (u.l == 0.0f ? g : g / 2);
    const float top = v.y + v.height * u.t + (u.t == 0.0f ? g : g / 2);
    const float right = v.x + v.width * u.r - (u.r == 1.0f ? g : g / 2);
    const float bottom = v.y + v.height * u.b - (u.b == 1.0f ? g : g / 2);
    return {whole(left), whole(top), whole(right - left), whole(bottom - top)};
}

bool near(const Frame& a, const Frame& b) {
    return std::fabs(a.x - b.x) < 4 && std::fabs(a.y - b.y) < 4 && std::fabs(a.width - b.width) < 4 &&
           std::fabs(a.height - b.height) < 4;
}

Unit side(Place p, float f) {
    switch (p) {
        case Place::LeftHalf:
            return {0, 0, f, 1};
        case Place::RightHalf:
            return {1 - f, 0, 1, 1};
        case Place::TopHalf:
            return {0, 0, 1, f};
        default:
            return {0, 1 - f, 1, 1};
    }
}

constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

}  // namespace

const PlaceInfo& info(Place place) {
    return kInfo[static_cast<std::size_t>(place)];
}

std::optional<Place> from_key(std::string_view key) {
    for (std::size_t i = 0; i < kPlaces; ++i)
        if (kInfo[i].key == key)
            return static_cast<Place>(i);
    return std::nullopt;
}

std::array<Place, kPlaces> all_places() {
    std::array<Place, kPlaces> out{};
    for (std::size_t i = 0; i < kPlaces; ++i)
        out[i] = static_cast<Place>(i);
    return out;
}

std::optional<Frame> target(Place place, const Frame& w, const Frame& v, float gap) {
    const float g = std::clamp(gap, 0.0f, 64.0f);
    switch (place) {
        case Place::LeftHalf:
        case Place::RightHalf:
        case Place::TopHalf:
        case Place::BottomHalf: {
            const Frame half = frame_of(side(place, 0.5f), v, g);
            if (near(w, half))
                return frame_of(side(place, kTwoThirds), v, g);
            if (near(w, frame_of(side(place, kTwoThirds), v, g)))
                return frame_of(side(place, kThird), v, g);
            return half;
        }
        case Place::TopLeft:
            return frame_of({0, 0, 0.5f, 0.5f}, v, g);
        case Place::TopRight:
            return frame_of({0.5f, 0, 1, 0.5f}, v, g);
        case Place::BottomLeft:
            return frame_of({0, 0.5f, 0.5f, 1}, v, g);
        case Place::BottomRight:
            return frame_of({0.5f, 0.5f, 1, 1}, v, g);
        case Place::LeftThird:
            return frame_of({0, 0, kThird, 1}, v, g);
        case Place::CenterThird:
            return frame_of({kThird, 0, kTwoThirds, 1}, v, g);
        case Place::RightThird:
            return frame_of({kTwoThirds, 0, 1, 1}, v, g);
        case Place::LeftTwoThirds:
            return frame_of({0, 0, kTwoThirds, 1}, v, g);
        case Place::RightTwoThirds:
            return frame_of({kThird, 0, 1, 1}, v, g);
        case Place::Maximize:
            return frame_of({0, 0, 1, 1}, v, g);
        case Place::AlmostMaximize:
            return frame_of({0.05f, 0.05f, 0.95f, 0.95f}, v, g);
        case Place::MaximizeHeight:
            return Frame{w.x, whole(v.y + g), w.width, whole(v.height - 2 * g)};
        case Place::Center: {
            const float width = std::min(w.width, v.width), height = std::min(w.height, v.height);
            return Frame{whole(v.x + (v.width - width) / 2), whole(v.y + (v.height - height) / 2), width, height};
        }
        case Place::Smaller:
        case Place::Larger: {
            // Too small a screen for the minimum size: the window stays as it is.
            if (v.width < 240 || v.height < 160)
                return std::nullopt;
            const float s = place == Place::Larger ? 1.0f : -1.0f;
            const float width = std::clamp(w.width + s * 0.1f * v.width, 240.0f, v.width);
            const float height = std::clamp(w.height + s * 0.1f * v.height, 160.0f, v.height);
            const float x = std::clamp(w.x + w.width / 2 - width / 2, v.x, v.x + v.width - width);
            const float y = std::clamp(w.y + w.height / 2 - height / 2, v.y, v.y + v.height - height);
            return Frame{whole(x), whole(y), whole(width), whole(height)};
        }
        case Place::NextDisplay:
        case Place::PreviousDisplay:
        case Place::Restore:
        case Place::FullScreen:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Frame> across(const Frame& w, const Frame& from, const Frame& to) {
    if (from.width <= 0 || from.height <= 0)
        return std::nullopt;
    const float sx = to.width / from.width, sy = to.height / from.height;
    const float width = std::min(w.width * sx, to.width), height = std::min(w.height * sy, to.height);
    const float x = std::clamp(to.x + sx * (w.x - from.x), to.x, to.x + to.width - width);
    const float y = std::clamp(to.y + sy * (w.y - from.y), to.y, to.y + to.height - height);
    return Frame{whole(x), whole(y), whole(width), whole(height)};
}

}  // namespace windows
