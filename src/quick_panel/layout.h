#pragma once
// The launcher's row layout: rows and section headers become the lines of
// the panel's list (headers, rows, answer cards with their heights, and rows
// of up to nine emoji).
//
// Pure functions; any thread.

#include "quick_panel/item.h"

namespace quick_panel {

inline constexpr std::size_t kGridColumns = 9;

// Rows before the first titled section form an untitled section; a section
// whose first row is an emoji is a grid; an answer card gets its own height.
Lines lay_out(const Items& items, const Sections& sections);

// The sum of the lines' heights.
float lines_height(const Lines& lines);

}  // namespace quick_panel
