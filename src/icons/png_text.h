#pragma once
// Text chunks of PNG files, read and written directly: the thumbnail keys
// ("Thumb::URI", "Thumb::MTime", ...) hold "::", which Qt's own image text
// round trip cannot carry. Pure functions over bytes.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace icons {

// The tEXt (and uncompressed iTXt) pairs of a PNG; empty for anything else.
std::map<std::string, std::string> png_text(std::string_view png);

// `png` with one tEXt chunk per pair inserted right after its header chunk;
// the input unchanged when it is no PNG.
std::string with_png_text(std::string_view png, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace icons
