#pragma once
// Snippet expansion in the running application: the keyword feed to the
// typed-keyword watcher (tl_snippets_watch), and each match erasing the
// keyword and pasting the resolved text through the one paste queue. Main
// thread; needs a QGuiApplication and the settings global.

#include <cstdint>
#include <optional>
#include <string>

#include "snippets/snippets.h"

namespace snippets {

// Hands the keywords over now and after every settings change (once per process).
void init();
// A keyword the watcher matched, by its index in the list handed over.
void on_match(std::uint64_t index);
// Resolves a snippet's text (the clipboard read for {clipboard} on the main thread).
Resolved resolve(const std::string& text);
// Pastes into the window that gets the focus back after the launcher closes,
// through the paste queue, restoring the user's clipboard afterwards.
void paste_in(Resolved resolved);
// Presses the paste keys of the window in front: Ctrl+Shift+V in a terminal
// emulator (where Ctrl+V is a character of its own), else Ctrl+V.
void press_paste();

}  // namespace snippets
