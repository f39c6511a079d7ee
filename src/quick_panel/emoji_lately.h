#pragma once
// The emoji chosen lately from the launcher, newest first, at most 27, kept
// in emoji-lately.json in the data folder as a compact JSON array of strings.
// One list per process behind a lock; loaded on first use (a missing,
// unreadable or malformed file gives an empty list).

#include <cstddef>
#include <string>
#include <vector>

namespace quick_panel {

inline constexpr std::size_t kEmojiLately = 27;

// Puts `text` first (dropping its earlier copies and what lies beyond 27)
// and rewrites the file; a failed write is ignored.
void remember_emoji(const std::string& text);
// A copy of the list.
std::vector<std::string> emoji_lately();

}  // namespace quick_panel
