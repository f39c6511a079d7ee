#pragma once
// The snippet keyword watcher (calling rules as in tl_core.h).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Starts, replaces or stops watching for typed keywords. `keywords` is the
// '\n'-joined list (empty pieces keep the positions); `matched` gets the
// position of a keyword the user just typed, on the main thread. A keyword
// matches when the typed text ends with it and it starts with a character that
// isn't a letter, digit or mark, or nothing or such a character stands before
// it. Typing goes into a buffer of the last 64 UTF-16 units; BackSpace drops
// one, a click, Return, Tab, Escape, an arrow or a Ctrl/Super chord clears it.
// Keys this application posts itself, and keys typed into its own windows
// (which clear the buffer), never match. All-empty keywords stop the watcher.
// Any thread; takes effect on the main thread.
void tl_snippets_watch(const char* keywords, void (*matched)(uint64_t index));
// Whether the watcher is receiving typed keys (false under Wayland). Main thread.
int tl_snippets_watching(void);

#ifdef __cplusplus
}
#endif
