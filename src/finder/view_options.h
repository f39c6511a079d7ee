#pragma once
// The values behind the View Options panel and the Customize Toolbar sheet:
// the size steppers' ranges, the width a list column gets when switched on,
// and the toolbar list after a tool is switched. The tab's operations that
// use them are finder::Finder::step_size, zoom, toggle_column,
// flip_calculate_sizes and use_as_defaults (view_options.cpp).
//
// Pure; any thread.

#include <vector>

#include "settings/enums.h"

namespace finder::view_options {

// Icon sizes run from 32 to 128 points in steps of 16; text sizes from 10 to
// 16 in steps of 1.
inline constexpr float kIconStep = 16, kIconMin = 32, kIconMax = 128;
inline constexpr float kTextStep = 1, kTextMin = 10, kTextMax = 16;

struct Sizes {
    float icon;
    float text;
    bool operator==(const Sizes&) const = default;
};
// One press of a stepper (`icon` or text, `up` or down): the step is added to
// its size, then both sizes are clamped into their ranges.
Sizes stepped(Sizes sizes, bool icon, bool up);

// The size the view's zoom keys change: the icon size in the Icons view,
// the text size (which sizes the rows and their icons) in the others.
// `step` is +1 (zoom in) or -1 (zoom out), stepping like the View Options
// stepper of that size; 0 puts that size back to its value in `defaults`
// (clamped into its range). The other size is left as it is.
Sizes zoomed(Sizes sizes, settings::ViewKind view, int step, Sizes defaults);

// The width a column is given when it is switched on.
float column_width(settings::Column column);

// The toolbar after a click on `tool`'s row: a shown tool goes (every
// occurrence); another is added and the list sorted into the tools' order.
std::vector<settings::Tool> toggled_tool(std::vector<settings::Tool> toolbar, settings::Tool tool);

}  // namespace finder::view_options
