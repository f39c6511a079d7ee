#pragma once
// The editor window's geometry: its title and bounds when it opens, and the
// fitting of the picture into the area below the toolbar, shared by drawing
// and by mapping pointer positions so that what is drawn and what is hit
// agree. Window lengths are points (logical pixels).

#include <filesystem>
#include <string>

#include "shots_editor/editor.h"

namespace shots::editor {

inline constexpr float kToolbarHeight = 48;
inline constexpr float kOptionsHeight = 44;

struct Fit {
    float C = kToolbarHeight;  // height of the toolbar rows
    float ox = 0, oy = 0, sw = 0, sh = 0;  // shown part, image pixels
    float P = 0;                           // frame padding, image pixels
    float Tw = 0, Th = 0;                  // frame size, image pixels
    float z = 1;                           // points per image pixel
    float x0 = 0, y0 = 0;                  // frame corner, window points
    float ix = 0, iy = 0;                  // picture corner, window points

    // A window point as an image point, clamped to the whole image.
    Point to_image(float px, float py, float image_width, float image_height) const;
};

// The fitting for a window viewport of W × H points.
Fit fit(const Editor& editor, float W, float H);

struct Bounds {
    float x = 0, y = 0, w = 0, h = 0;
};

// The window's bounds for an image of w × h pixels at `scale` pixels per
// point, centred on `display` (points).
Bounds window_bounds(float w, float h, float scale, Bounds display);

// The window title: the file stem, "Screenshot" without a file name.
std::string window_title(const std::filesystem::path& image);

}  // namespace shots::editor
