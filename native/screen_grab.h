#pragma once
// The screen's pixels straight from the X server: through a MIT-SHM segment
// (0600, private to this process) where the server offers the extension,
// else with GetImage. Internal to the platform layer; any thread (its own
// connection).

#include <cstdint>
#include <optional>
#include <vector>

namespace tl_x11 {

// Rows of blue, green, red and an unused byte, width × 4 bytes each.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
};

// The root window's pixels in the rectangle (native pixels, origin at the
// top-left of the whole X screen); none without X11, for an empty or
// off-screen rectangle, or a screen that isn't 24/32-bit true colour.
std::optional<Pixels> grab_root(int x, int y, int width, int height);

}  // namespace tl_x11
