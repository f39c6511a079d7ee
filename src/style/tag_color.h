#pragma once
// Tag colours by number: 0 none, 1 gray, 2 green, 3 purple, 4 blue, 5 yellow,
// 6 red, 7 orange. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "style/color.h"

namespace style {

// The colour of tag colour number 1 to 7; none for 0 and for 8 and above.
std::optional<Hsla> tag_color(std::uint8_t number);

// The number a standard colour name stands for when a tag has no colour of
// its own ("Red" -> 6, ..., "Gray" -> 1; "Grey" too); 0 for any other name.
std::uint8_t standard_tag_number(std::string_view name);

}  // namespace style
