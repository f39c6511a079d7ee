#pragma once
// Keyboard-cleaning mode: for a number of seconds every key press, click and
// scroll is swallowed system-wide while a small panel counts down and offers
// Done. Main thread only; calling rules as in tl_core.h.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Starts the mode; 0 when seconds is below 1, the mode is on already, or the
// grabs were refused (another application holds the keyboard, no X11).
// Whatever the main thread does, the grabs end at seconds + 3.
int tl_clean_keyboard(int32_t seconds);
// Ends the mode at once; nothing when it is off.
void tl_clean_stop(void);

#ifdef __cplusplus
}
#endif
