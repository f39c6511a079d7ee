#pragma once
// Typed wrapper of the event sounds. Any thread; returns at once.

#include <string_view>

namespace macos {

// Plays the named sound ("Glass", "Hero", "Purr") `count` times, 1.5 s apart,
// from the desktop's sound theme. A name holding a NUL byte plays nothing.
void play_sound(std::string_view name, int count);

}  // namespace macos
