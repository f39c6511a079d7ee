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
// (which clear the buffer), never match. While a match is being erased,
// nothing matches. All-empty keywords stop the watcher. Any thread; the
// keywords count at once, the watcher starts or stops on the main thread.
void tl_snippets_watch(const char* keywords, void (*matched)(uint64_t index));
// Whether the watcher is receiving typed keys (false under Wayland). Main thread.
int tl_snippets_watching(void);
// Replaces the keyword last matched at `index` where it was typed. With the
// X server held (no other client's keys come between), it erases the keyword
// together with whatever the user typed after it until now, hands what the
// user typed after it to `append` (to go after the text on the clipboard) and
// posts the paste chord straight after the BackSpaces: `paste_key` 0 is
// Ctrl+V, 1 Ctrl+Shift+V (terminal emulators), 2 Shift+Insert (xterm, which
// pastes PRIMARY with it), 3 Ctrl+Alt+V (rxvt-unicode). 1 when done, with
// the user's text after the keyword in *typed_after (free() it). 0 when nothing may be erased (the keyword was
// matched again or is no longer the last, the user clicked, moved the caret
// or deleted into it since): nothing is typed. Blocks; not the main thread.
int tl_snippets_replace(uint64_t index, int paste_key, void (*append)(const char* typed_after), char** typed_after);

#ifdef __cplusplus
}
#endif
