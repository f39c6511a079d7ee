#pragma once
// Screens in global coordinates (origin at the primary screen's top left, y
// down), in Qt's device-independent pixels. A display id is a non-zero number
// stable for a screen's output name; 0 means no screen. Main thread; needs a
// QGuiApplication.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The screen under the pointer, 0 when none holds it.
uint32_t tl_screen_with_pointer(void);
// The screen holding most of the front application's frontmost window (see
// tl_x11::front_app_window); on a tie the earlier screen. 0 when there is no
// such window, it lies on no screen, or X11 isn't available.
uint32_t tl_screen_with_front_window(void);
// The screen's frame; zeros for an unknown id.
void tl_display_frame(uint32_t id, double* x, double* y, double* width, double* height);
// Eight numbers per screen, in the screens' order: the usable area's x, y,
// width, height (without panels), then the whole screen's. At most `max`
// screens; the count written.
int32_t tl_screens(double* out, int32_t max);
// A frame in the X server's pixels (as tl_windows.h gives them) to global
// coordinates, scaled by the screen holding its centre, and back. Frames on no
// screen, or on a screen at scale 1, stay as they are.
void tl_frame_from_pixels(double* x, double* y, double* width, double* height);
void tl_frame_to_pixels(double* x, double* y, double* width, double* height);

#ifdef __cplusplus
}
#endif
