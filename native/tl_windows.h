#pragma once
// Other applications' windows through EWMH (calling rules as in tl_core.h):
// the active window's frame and process, moving it, full screen, and handing
// the focus back after a panel of ours took it. Any thread; 0/false when X11
// isn't available or no window is active. Frames are in the X server's pixels
// with the origin at the top left (tl_frame_from_pixels gives Qt's
// coordinates), outer frames (window decorations included).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The active window's outer frame, its process id and an identity key
// (window id ^ pid << 32). False when there is none or its size can't be
// read; the pid and key are still written when known.
int tl_window_get(double* x, double* y, double* width, double* height, int32_t* pid, uint64_t* key);
// The least outer frame size the active window takes (its client's minimum
// size hint with the frame added); zeros where it names none. False when
// there is no active window.
int tl_window_min_size(double* width, double* height);
// Moves and sizes the active window to the outer frame (leaving maximised
// first). False when there is no active window.
int tl_window_set(double x, double y, double width, double height);
// Toggles the active window's full screen state.
int tl_window_full_screen(void);
// Whether the active window belongs to this process.
int tl_in_front(void);
// Remembers the active window when it isn't ours (for tl_panel_give_back),
// else forgets the remembered one. Call before a panel of ours takes the focus.
void tl_panel_remember_front(void);
// Activates the remembered window again when one of ours is active; true when
// it did. Forgets it in every case.
int tl_panel_give_back(void);
// Asks once more for the window last given back when, a moment later, no
// window or one of ours has the focus (a busy window manager can let the
// first request go) and no panel was opened since; true when it asked.
int tl_panel_give_back_again(void);
// The remembered window's process id, 0 when none.
int32_t tl_panel_took_from(void);
// The active window's id, 0 when none is active (or the root is) or X11
// isn't available; *ours (when given) tells whether it belongs to this process.
uint32_t tl_active_window(int* ours);
// Asks the window manager to activate X window `window` (one of ours) as the
// user's own request: a key the user pressed for it, which the window
// manager's focus-stealing rules must not hold back. False without X11.
int tl_window_activate(uint32_t window);
// Whether the server's keyboard focus is on X window `window` or a window
// inside it: 1 yes, 0 no, -1 when X11 isn't available.
int tl_window_has_focus(uint32_t window);

#ifdef __cplusplus
}
#endif
