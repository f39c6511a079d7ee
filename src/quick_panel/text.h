#pragma once
// Text helpers of the launcher view: shortening a text to a number of lines
// of a given width with an ellipsis, and upper-casing its first character.
// Characters are Unicode scalar values of UTF-8 text.
//
// QtCore only; any thread.

#include <string>
#include <string_view>

namespace quick_panel {

// The text unchanged when it has at most lines x width characters; otherwise
// its first lines x width - 1 characters cut at their last space, trailing
// spaces and , : ; • | dropped, then "…". At most lines x width characters.
std::string cut(std::string_view text, int lines, int width);

// The first character in its full upper-case mapping ("ß" gives "SS"), then
// the rest unchanged.
std::string capitalized(std::string_view text);

}  // namespace quick_panel
