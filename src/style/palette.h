#pragma once
// style::Palette: the sixteen colours a window draws with, for the light or
// the dark appearance. Windows build one when they open and rebuild it when
// the system appearance changes (see style/appearance_ui.h for reading the
// system's choice and its selection colour).
//
// Pure values and functions; any thread.

#include <array>

#include "style/color.h"

namespace style {

enum class Appearance { Light, VibrantLight, Dark, VibrantDark };

constexpr bool is_dark(Appearance a) {
    return a == Appearance::Dark || a == Appearance::VibrantDark;
}

// The nine system colours, in this order.
enum SystemColor {
    kSelectedContentBackground,
    kUnemphasizedSelectedContentBackground,
    kLabel,
    kSecondaryLabel,
    kTertiaryLabel,
    kQuaternaryLabel,
    kSeparator,
    kAlternateContentBackground,  // the second of the alternating row colours
    kControlAccent,
    kSystemColorCount,
};
using SystemColors = std::array<Rgba, kSystemColorCount>;

// The system colours of an appearance: fixed tints (labels in black or white
// at 85, 50, 26 and 10 percent, separator 10 percent, alternate row a 3 percent
// tint, unemphasised selection grey) around the desktop's selection colour
// `highlight`, which serves as both the selection and the accent.
SystemColors fixed_system_colors(bool dark, const Rgba& highlight);

struct Palette {
    Hsla background;
    Hsla surface;
    Hsla overlay;
    Hsla alternate_row;
    Hsla selection;
    Hsla selection_inactive;
    Hsla white;
    Hsla text;
    Hsla text_secondary;
    Hsla text_tertiary;
    Hsla separator;
    Hsla accent;
    Hsla glass;
    Hsla glass_border;
    Hsla overlay_strong;
    Hsla shadow;

    friend bool operator==(const Palette&, const Palette&) = default;

    // The palette of a window appearance; dark and vibrant dark take the dark
    // colours, the others the light ones. System colours keep their alpha.
    static Palette for_window(Appearance appearance, const SystemColors& system);
};

}  // namespace style
