#include "shots_editor/layout.h"

#include <algorithm>

#include "shots_editor/spec.h"

namespace shots::editor {

Fit fit(const Editor& ed, float W, float H) {
    Fit f;
    f.C = ed.background ? kToolbarHeight + kOptionsHeight : kToolbarHeight;
    if (ed.crop && ed.tool != Tool::Crop) {
        f.ox = ed.crop->x, f.oy = ed.crop->y, f.sw = ed.crop->w, f.sh = ed.crop->h;
    } else {
        f.sw = ed.image_width, f.sh = ed.image_height;
    }
    f.P = ed.background ? ed.background->padding * ed.density : 0;
    f.Tw = f.sw + 2 * f.P;
    f.Th = f.sh + 2 * f.P;
    float z = std::min({(W - 64) / f.Tw, (H - f.C - 64) / f.Th, 1 / ed.density});
    if (!(z >= 0.01f))  // also catches a NaN from an empty frame
        z = 0.01f;
    f.z = z;
    f.x0 = (W - f.Tw * z) / 2;
    f.y0 = f.C + 32 + (H - f.C - 64 - f.Th * z) / 2;
    f.ix = f.x0 + f.P * z;
    f.iy = f.y0 + f.P * z;
    return f;
}

Point Fit::to_image(float px, float py, float image_width, float image_height) const {
    const float x = (px - ix) / z + ox, y = (py - iy) / z + oy;
    return {std::clamp(x, 0.0f, image_width), std::clamp(y, 0.0f, image_height)};
}

Bounds window_bounds(float w, float h, float scale, Bounds d) {
    if (!(scale > 0))
        scale = 1;
    Bounds b;
    b.w = std::max(std::min({w / scale + 64, d.w * 0.9f, 1800.0f}), 720.0f);
    b.h = std::max(std::min({h / scale + 140, d.h * 0.9f, 1200.0f}), 480.0f);
    b.x = d.x + (d.w - b.w) / 2;
    b.y = d.y + (d.h - b.h) / 2;
    return b;
}

std::string window_title(const std::filesystem::path& image) {
    if (image.filename().empty())
        return "Screenshot";
    return stem(image);
}

}  // namespace shots::editor
