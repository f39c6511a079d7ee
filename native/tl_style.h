#pragma once
// The platform layer's colours and symbols for the style module: the nine
// system colours of the light or dark appearance, and symbols from the
// bundled icon set as pixels.
//
// Both need QtGui and the bundled icons, so they are defined in the style
// module's UI library (src/style/tl_style.cpp); link style_ui to use them.
// Calling rules as in tl_core.h. Pixel buffers are width × height × 4 bytes,
// malloc'ed (the caller frees them with free()), rows tightly packed, bytes
// blue, green, red, alpha, premultiplied, sRGB.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fills colors[0..35] with nine sRGB colours of four floats (red, green,
// blue, alpha, 0 to 1) for the light or, when `dark` is nonzero, the dark
// appearance, in this order: selected content background, unemphasised
// selected content background, label, secondary label, tertiary label,
// quaternary label, separator, the second alternating row colour, control
// accent. Fixed tints around the desktop's selection colour; nothing else
// changes. Main thread.
void tl_system_colors(int dark, float* colors);

// The symbol `name` drawn from the bundled icon set at ceil(point_size ×
// scale) pixels square, its stroke set by `weight` (-1 thinnest, 0 regular, 1
// heaviest), every covered pixel taking `rgba` (four floats, 0 to 1) with the
// drawing's coverage as alpha. Stores the size in *width and *height. Null for
// a name the symbol table doesn't know, or a size or scale of 0 or less; the
// out-parameters are then left as they were. Any thread.
uint8_t* tl_symbol(const char* name, const float* rgba, uint32_t* width, uint32_t* height, float point_size,
                   float weight, float scale);

#ifdef __cplusplus
}
#endif
