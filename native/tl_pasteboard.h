#pragma once
// The clipboard (X11 CLIPBOARD through Qt), calling rules as in tl_core.h.
// Qt's clipboard lives on the main thread: calls from other threads wait for
// it there (never call them from a thread the main thread waits for).
// Needs a QGuiApplication.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A counter that grows with every change of the clipboard, by any application
// (ours too, a moment after the write on X11). Read without the main thread.
int64_t tl_pasteboard_count(void);
int64_t tl_pasteboard_changes(void);
// The clipboard as one compact JSON object: "count"; "skip": true (and
// nothing else) when it holds a secret (a password manager's copy marked
// x-kde-passwordManagerHint = secret, or the concealed, transient or
// generated markers); else "files" (local paths), or "image" with "w" and "h"
// when an image was written as PNG to `image_path`, and "text". Never null.
char* tl_pasteboard_take(const char* image_path);
// The clipboard's plain text, or null.
char* tl_clipboard_text(void);
// Puts the text on the clipboard.
void tl_copy_text(const char* text);
// Puts the text on the clipboard marked as a secret (clipboard histories,
// ours and KDE's, don't keep it) and clears it after `delay_seconds` unless
// something else was copied meanwhile.
void tl_copy_secret(const char* text, double delay_seconds);
// Keeps a copy of every format on the clipboard / puts it back and forgets it
// (nothing when none was kept).
void tl_clipboard_save(void);
void tl_clipboard_restore(void);

#ifdef __cplusplus
}
#endif
