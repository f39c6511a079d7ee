#include "style/palette.h"

namespace style {
namespace {

constexpr float kLabelAlpha = 0.85f;
constexpr float kSecondaryAlpha = 0.50f;
constexpr float kTertiaryAlpha = 0.26f;
constexpr float kQuaternaryAlpha = 0.10f;
constexpr float kSeparatorAlpha = 0.10f;
constexpr float kAlternateRowAlpha = 0.03f;
constexpr unsigned kInactiveSelectionLight = 0xDCDCDC;
constexpr unsigned kInactiveSelectionDark = 0x464646;

Rgba grey(unsigned value, float alpha) {
    float v = static_cast<float>(value) / 255.0f;
    return {v, v, v, alpha};
}

}  // namespace

SystemColors fixed_system_colors(bool dark, const Rgba& highlight) {
    const unsigned ink = dark ? 255 : 0;
    SystemColors c;
    c[kSelectedContentBackground] = highlight;
    c[kUnemphasizedSelectedContentBackground] =
        grey(dark ? kInactiveSelectionDark & 0xff : kInactiveSelectionLight & 0xff, 1);
    c[kLabel] = grey(ink, kLabelAlpha);
    c[kSecondaryLabel] = grey(ink, kSecondaryAlpha);
    c[kTertiaryLabel] = grey(ink, kTertiaryAlpha);
    c[kQuaternaryLabel] = grey(ink, kQuaternaryAlpha);
    c[kSeparator] = grey(ink, kSeparatorAlpha);
    c[kAlternateContentBackground] = grey(ink, kAlternateRowAlpha);
    c[kControlAccent] = highlight;
    return c;
}

Palette Palette::for_window(Appearance appearance, const SystemColors& system) {
    const bool dark = is_dark(appearance);
    Palette p;
    p.background = dark ? hex(0x2B2C2E) : kWhite;
    p.surface = dark ? hex(0x232426) : hex(0xF3F3F5);
    p.overlay = dark ? with_alpha(kWhite, 0.07f) : with_alpha(kBlack, 0.07f);
    p.alternate_row = to_hsla(system[kAlternateContentBackground]);
    p.selection = to_hsla(system[kSelectedContentBackground]);
    p.selection_inactive = to_hsla(system[kUnemphasizedSelectedContentBackground]);
    p.white = kWhite;
    p.text = to_hsla(system[kLabel]);
    p.text_secondary = to_hsla(system[kSecondaryLabel]);
    p.text_tertiary = to_hsla(system[kTertiaryLabel]);
    p.separator = to_hsla(system[kSeparator]);
    p.accent = to_hsla(system[kControlAccent]);
    p.glass = dark ? with_alpha(kWhite, 0.06f) : kWhite;
    p.glass_border = dark ? with_alpha(kWhite, 0.10f) : with_alpha(kBlack, 0.09f);
    p.overlay_strong = dark ? with_alpha(kWhite, 0.13f) : with_alpha(kBlack, 0.07f);
    p.shadow = dark ? with_alpha(kBlack, 0.30f) : with_alpha(kBlack, 0.08f);
    return p;
}

}  // namespace style
