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
// Calls `changed` (on a thread of the platform layer, never the main thread's
// caller) after each rise of the count; null stops the calls. Starts counting.
void tl_pasteboard_on_change(void (*changed)(void));
// The clipboard as one compact JSON object: "count"; "skip": true (and
// nothing else) when it holds a secret (a password manager's copy marked
// x-kde-passwordManagerHint = secret, or the concealed, transient or
// generated markers); else "files" (local paths), or "image" with "w" and "h"
// when an image was written as PNG to `image_path`, and "text". Null while the
// clipboard holds a copy of ours marked with tl_pasteboard_seen.
char* tl_pasteboard_take(const char* image_path);
// Marks what this process has just put on the clipboard as already seen by
// our history, so that tl_pasteboard_take gives nothing for it (a clip or
// emoji chosen in the launcher). Other clients see the copy as it is. Nothing
// when another client owns the clipboard.
void tl_pasteboard_seen(void);
// The clipboard's plain text, or null.
char* tl_clipboard_text(void);
// Puts the text on the clipboard.
void tl_copy_text(const char* text);
// Puts the text on the clipboard marked as transient (the concealed/transient
// markers above), so that clipboard histories, ours included, skip it: for
// text put there only to be pasted at once.
void tl_copy_text_transient(const char* text);
// Puts the text this process has on the clipboard into PRIMARY as well (as
// a transient copy when it is one), for programs that paste PRIMARY (xterm's
// Shift+Insert). PRIMARY is lent, not taken: a moment after the first read
// of the text by another client (or after 5 s without one) the text it held
// before is put back, or it is cleared when it held none; unless something
// else was selected meanwhile. Nothing when the clipboard holds no text of
// ours.
void tl_clipboard_to_selection(void);
// Adds text to the end of the last transient copy, for every fetch from now
// on. Any thread; never waits for the main thread.
void tl_clipboard_transient_append(const char* text);
// Whether a client (another application, or our own reads) fetched the text of
// the last transient copy since it was made.
int tl_clipboard_transient_taken(void);
// Whether the clipboard still holds the last transient copy (nothing newer
// was copied since, here or elsewhere).
int tl_clipboard_holds_transient(void);
// Puts the text on the clipboard marked as a secret (clipboard histories,
// ours and KDE's, don't keep it) and clears it after `delay_seconds` unless
// something else was copied meanwhile.
void tl_copy_secret(const char* text, double delay_seconds);
// Keeps a copy of every format on the clipboard / puts it back, marked as
// transient so that histories don't record it twice, and forgets it (nothing
// when none was kept; an empty clipboard was kept as empty).
void tl_clipboard_save(void);
void tl_clipboard_restore(void);

#ifdef __cplusplus
}
#endif
