#pragma once
// The platform layer's X11 facilities: global hot keys, synthetic input, the
// typed-key watcher and the keyboard-cleaning grabs. Each keeps its own xcb
// connection to $DISPLAY, so none of them needs Qt's platform to be xcb.
//
// Under Wayland (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland") and
// without a reachable X server every function here answers "unavailable":
// false, 0 or -1 as it says, and never pretends to have done its work.
//
// Calling rules as in tl_core.h. Every function may be called from any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether the X11 facilities can work in this session (X server reachable,
// not a Wayland session).
int tl_x11_available(void);

// Global hot keys. Key codes are the macOS virtual key codes of the hot-key
// table (a 0, space 49, f1 122, ...); modifier masks are the Carbon bits cmd
// 256, shift 512, alt 2048, ctrl 4096, grabbed as Super (Mod4), Shift, Alt
// (Mod1) and Control. Caps Lock and Num Lock don't matter to a grab.
//
// `callback` receives the id of each press, on the watcher's own thread.
void tl_hot_keys_listen(void (*callback)(uint32_t id));
// Registers, replaces or removes (key_code -1) the hot key with this id.
// False for an id above 127, a key code without a key, a combination another
// client holds ("taken"), or when X11 isn't available; then the id stays
// unregistered. Removal alone always answers true.
int tl_hot_key_set(uint32_t id, int32_t key_code, uint32_t modifiers);
// Marks the hot key with this id as one whose press opens a window for typing:
// from the press on, the keyboard is held (keys typed meanwhile wait) until
// tl_hot_keys_hand_on_typing, or at most 1.5 seconds; then what was typed
// goes to the window with the focus.
void tl_hot_key_holds_typing(uint32_t id);
// Ends a hold, from any thread; nothing when no hot key holds the keyboard.
void tl_hot_keys_hand_on_typing(void);

// Which of the desktop's screenshot shortcuts are taken by another client, as
// bits 0..4: Shift+Super+3, Ctrl+Shift+Super+3, Shift+Super+4,
// Ctrl+Shift+Super+4, Shift+Super+5 (the macOS screenshot keys under the
// global mapping). Found by trying to grab each for a moment; our own hot
// keys don't count. 0 when X11 isn't available.
uint32_t tl_system_screenshot_keys(void);
// Whether the system shortcut with this macOS number is held by another client
// under the global mapping: 28..31 and 184 as above, 64 Super+Space, 65
// Alt+Super+Space, 60 Ctrl+Space, 61 Ctrl+Alt+Space. Unknown numbers, and
// sessions without X11, answer false: there is no such shortcut to clash with.
int tl_symbolic_hotkey_on(int32_t number);

// Synthetic input (XTest). Physically held modifiers are released first so the
// chord stays what it says. False/0 when X11 isn't available.
// Presses and releases Left `count` times, 4 ms apart, holding shift when asked.
int tl_post_left(int32_t count, int shift);
// Presses and releases BackSpace `count` times, 4 ms apart.
int tl_type_backspaces(int32_t count);
// Ctrl+C and Ctrl+V into the focused window.
int tl_post_copy(void);
int tl_post_paste(void);
// Ctrl+Shift+V: the paste chord of terminal emulators.
int tl_post_terminal_paste(void);
// Shift+Insert: xterm's paste, of PRIMARY (it has no key for CLIPBOARD).
int tl_post_selection_paste(void);
// Ctrl+Alt+V: rxvt-unicode's paste of CLIPBOARD (its Ctrl+Meta+V).
int tl_post_ctrl_alt_paste(void);
// Whether no other client holds the keyboard (a screen locker, a password
// prompt or a menu grabs it): tried with a grab released at once. False when
// X11 isn't available.
int tl_keyboard_free(void);

// The text of the PRIMARY selection (what is selected in the front
// application), read on a connection of its own within 300 ms; null when
// nothing is selected, the owner doesn't answer in time or X11 isn't available.
char* tl_selected_text(void);

// The process id of the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID); -1
// when unknown.
int32_t tl_front_pid(void);
// The active window's application as its name, a tab and its path, named as
// the desktop names it: the desktop entry of the window's application id
// (_GTK_APPLICATION_ID, or the Flatpak id of its process), else the entry
// whose program is the process's executable (/proc/PID/exe), else the entry
// matching its WM_CLASS (StartupWMClass or the entry's id, any case) gives its
// localised Name and the entry file's path; without one the process's name and
// the executable's path. Null when no window is active, its process is
// unknown or unreadable, or X11 isn't available.
char* tl_front_app(void);
// The application that owns the CLIPBOARD selection, in the same form, found
// from the owner window, its client leader or a managed window of the same X
// client; without a desktop entry the process's name, else the WM_CLASS as it
// is. Null when nobody owns the clipboard, the owner tells nothing, or X11
// isn't available.
char* tl_clipboard_app(void);
// The document of the active window of the front application when it is not
// this process: the URL the application gives its accessibility tree (AT-SPI2:
// the first object with a Document interface in its active window, attribute
// "DocURL"); a file URL as its path, other URLs as they are. Null when the
// application shows no document there or doesn't answer within 1.5 s, with no
// accessibility bus, or when X11 isn't available.
char* tl_front_document(void);

// The typed-key watcher: every character typed in any application (XInput2
// raw key events on the root window, decoded with the keyboard's layout) and
// every click. `typed` gets the UTF-8 text of one key press; BackSpace arrives
// as "\b"; keys that end a word or move the caret (Return, Tab, Escape, arrows,
// Home, End, Page Up/Down, Delete) and every click arrive as "" (the "clear"
// signal). Presses with Ctrl, Alt or Super held arrive as "". A key held
// long enough to repeat in the application sends "" when released (raw events
// carry no repeats, so the typed text can no longer be followed). Keys this
// process posts itself through XTest are skipped, except that each BackSpace
// of ours arrives as TL_OWN_BACKSPACE, in its place among the user's keys.
// Keys typed while a window of this process has the input focus arrive as "".
// Runs on the watcher's thread, in the order the X server took the keys.
// Answers false when X11 or XInput2 isn't available. Calling it again
// replaces the callback.
int tl_typed_keys_watch(void (*typed)(const char* text));
#define TL_OWN_BACKSPACE "\x01"
// What the watcher passes on for a mark (tl_x11::Typist::mark).
#define TL_OWN_MARK "\x02"
// Stops delivering typed keys (the watcher's thread keeps running, idle).
void tl_typed_keys_stop(void);

// Keyboard-cleaning grabs: grabs the keyboard and the pointer (to the root
// window) so that keys, clicks and scrolls reach no application; the pointer
// still moves. Left clicks are still reported to `clicked` (in screen
// coordinates) on the grab's own thread, so a button of ours keeps working.
// Whatever happens to the caller, a watchdog thread releases both grabs after
// `deadline_ms`. False (0) when a grab was refused or X11 isn't available.
int tl_clean_grab(int32_t deadline_ms, void (*clicked)(int32_t x, int32_t y));
// Releases the grabs at once (also safe when nothing is grabbed).
void tl_clean_release(void);
// Whether the cleaning grabs are held now.
int tl_clean_grabbed(void);
// How many key presses, clicks and scrolls the grabs have swallowed since
// the last tl_clean_grab.
int64_t tl_clean_swallowed(void);

#ifdef __cplusplus
}
#endif
