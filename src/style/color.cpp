#include "style/color.h"

#include <algorithm>
#include <cmath>

namespace style {

Hsla to_hsla(const Rgba& c) {
    const float max = std::max({c.r, c.g, c.b});
    const float min = std::min({c.r, c.g, c.b});
    const float l = (max + min) / 2;
    const float d = max - min;
    float s = 0;
    if (l != 0 && l != 1)
        s = l < 0.5f ? d / (2 * l) : d / (2 - 2 * l);
    float h = 0;
    if (d != 0) {
        if (max == c.r) {
            h = std::fmod((c.g - c.b) / d, 6.0f);
            if (h < 0)
                h += 6;
            h /= 6;
        } else if (max == c.g) {
            h = ((c.b - c.r) / d + 2) / 6;
        } else {
            h = ((c.r - c.g) / d + 4) / 6;
        }
    }
    return {h, s, l, c.a};
}

Rgba to_rgba(const Hsla& c) {
    auto channel = [&](float n) {
        const float k = std::fmod(n + c.h * 12, 12.0f);
        const float a = c.s * std::min(c.l, 1 - c.l);
        const float v = c.l - a * std::max(-1.0f, std::min({k - 3, 9 - k, 1.0f}));
        return std::clamp(v, 0.0f, 1.0f);
    };
    return {channel(0), channel(8), channel(4), c.a};
}

Hsla hex(unsigned rgb, float alpha) {
    return to_hsla({static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
                    static_cast<float>(rgb & 0xff) / 255.0f, alpha});
}

}  // namespace style
