#pragma once
// QR code geometry: how a code of `modules` modules per side is scaled into
// a PNG of a target side with a four-module white border.

namespace media {

struct QrGeometry {
    int scale = 1;  // pixels per module
    int side = 0;   // the PNG's side in pixels
};

// scale = ⌊target ÷ (modules + 8)⌋ when target ≥ modules + 8, else 1; the
// target is capped at 8192 pixels.
QrGeometry qr_geometry(int modules, int target);

}  // namespace media
