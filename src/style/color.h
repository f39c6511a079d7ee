#pragma once
// Colours as the views use them: HSLA with every component from 0 to 1 (hue 0
// to 1 stands for 0 to 360 degrees), converted from and to sRGB.
//
// Pure functions; any thread.

namespace style {

struct Hsla {
    float h = 0, s = 0, l = 0, a = 1;
    friend bool operator==(const Hsla&, const Hsla&) = default;
};

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// sRGB (0 to 1) to HSLA, keeping the alpha.
Hsla to_hsla(const Rgba& c);
// HSLA to sRGB, each channel clamped to 0 to 1.
Rgba to_rgba(const Hsla& c);
// 0xRRGGBB with the given alpha.
Hsla hex(unsigned rgb, float alpha = 1.0f);

inline constexpr Hsla kBlack{0, 0, 0, 1};
inline constexpr Hsla kWhite{0, 0, 1, 1};
constexpr Hsla with_alpha(Hsla c, float a) {
    c.a = a;
    return c;
}

}  // namespace style
