#pragma once
// emoji::Emoji: one entry of the built-in emoji table. Entries live for the
// whole run; launcher rows point at them.

#include <string_view>

namespace emoji {

struct Emoji {
    std::string_view text;      // the emoji itself
    std::string_view name;      // e.g. "grinning face"
    std::string_view group;     // e.g. "Smileys & Emotion"
    std::string_view keywords;  // phrases joined by " | " (emoji) or words separated by spaces
};

}  // namespace emoji
