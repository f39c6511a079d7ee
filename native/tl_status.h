#pragma once
// The status item (a tray icon: StatusNotifierItem over D-Bus where the
// desktop has a watcher, else an XEmbed tray icon, as Qt's tray does), the
// login item (an XDG autostart entry) and event sounds.
//
// Calling rules as in tl_core.h. The status-item functions are main-thread
// only; the login-item and sound functions may be called from any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One menu row: a null title is a separator. Tags: -1 the "Open at Login" row
// (handled here, never reported), 0..999 fixed rows, 1000 the separator under
// the live rows, 1001 and up live rows.
typedef struct TLStatusRow {
    const char* title;
    const char* symbol;  // symbol name of the row's image, or null
    int32_t tag;
    int32_t padding;
} TLStatusRow;

// Creates the tray icon with a menu of the fixed rows; choices other than the
// login row reach `chosen` with the row's tag on the main thread. Call once.
// Returns at once: the icon shows once the desktop's StatusNotifierWatcher
// has answered (or is known to be missing), never waiting for it here.
void tl_status_item_install(const TLStatusRow* rows, int32_t count, void (*chosen)(int64_t tag), const char* tooltip);
// The text beside the icon. Tray hosts rarely show one, so it is also the
// icon's tooltip (after the tooltip given at install).
void tl_status_title(const char* text);
// Replaces the live rows above the fixed ones (0 rows: back to the fixed rows).
void tl_status_extra(const TLStatusRow* rows, int32_t count);
// Whether the status icon is on screen: the desktop has a tray that shows
// it (a desktop without one, plain openbox say, shows nothing). Any thread;
// known once the icon is made, and checked again with every title.
int tl_status_item_shown(void);
// Kept by the tray side as it learns it.
void tl_status_item_note_shown(int shown);

// Whether the application starts at login: its autostart entry
// ($XDG_CONFIG_HOME/autostart/<application id>.desktop) exists and isn't
// hidden or disabled.
int tl_login_item_on(void);
// Writes (atomically) or removes the autostart entry; true when the state
// matches afterwards. Failures are logged as "Open at Login: ...".
int tl_login_item_set(int on);

// Plays the named event sound `count` times, 1.5 s apart, from the desktop's
// sound theme (Glass, Hero, Purr and the screenshot Shutter are mapped to
// theme ids); returns at once.
// Unknown names, and desktops without a sound player, play nothing.
void tl_play_sound(const char* name, int32_t count);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(TLStatusRow) == 24, "a status row is 24 bytes");
#endif
