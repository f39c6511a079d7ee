#pragma once
// The ring chart as data: the flat list of slices of a usage tree, the
// chart's geometry in its bounds, the polygon of each slice and the hit test
// of a pointer position. The painter (window_ui.cpp) only fills polygons.
//
// Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/color.h"
#include "usage/usage.h"

namespace disk_usage {

struct Slice {
    std::string path;
    std::uint64_t ring = 0;  // 1 (innermost) to 6
    style::Hsla color;
    float start = 0, end = 0;  // turns, 0 at twelve o'clock, clockwise
};

namespace slices {

inline constexpr float kSmallest = 0.002f;  // narrower slices are left out with their subtree

// The hue of a first-ring folder at position `i` among the shown folder's children.
float hue_of(std::size_t i);
// The colour of a slice on ring `ring`.
style::Hsla color_of(std::uint64_t ring, bool coloured, bool dark, float hue);

// Appends the slices of `node`'s children and their descendants, in pre-order.
void add(const usage::Node& node, std::uint64_t depth, bool coloured, bool dark, std::vector<Slice>& out, float start,
         float end, float hue);
// The slices of a whole tree: add from depth 1, not coloured, over the whole turn.
std::vector<Slice> of_tree(const usage::Node& root, bool dark);

}  // namespace slices

struct Bounds {
    float x = 0, y = 0, width = 0, height = 0;
};

struct Geometry {
    float cx = 0, cy = 0;
    float outer = 0;  // R
    float hole = 0;   // r0
    float ring = 0;   // ring width

    static Geometry of(const Bounds& b);
};

struct Hit {
    enum Kind : std::uint8_t { Centre = 0, Slice = 1, Miss = 2 } kind = Miss;
    std::size_t index = 0;  // the slice, for Slice
    friend bool operator==(const Hit&, const Hit&) = default;
};

// Where a pointer at (x, y) falls. Ring gaps and painted insets belong to
// the slice around them.
Hit hit_test(const Bounds& bounds, const std::vector<Slice>& slices, float x, float y);

// The closed outline of a slice (outer edge clockwise, inner edge back).
std::vector<std::pair<float, float>> outline(const Geometry& g, const Slice& s);
// The hole's disc as a polygon of 96 points.
std::vector<std::pair<float, float>> hole_outline(const Geometry& g);

// Whether `path` is `folder` or lies below it, component by component.
bool at_or_below(std::string_view path, std::string_view folder);

}  // namespace disk_usage
