#pragma once
// Screen pickers on X11: the area picker (an override-redirect overlay on
// every screen showing the screen frozen and dimmed, in which the user drags
// out a rectangle) and the colour
// picker (a frozen image of every screen with a magnifier; a click takes the
// pixel under the pointer). Callable from any thread: the work runs on the
// main thread, which also calls the callback, exactly once per pick. Needs the
// application's QApplication. Under Wayland the colour comes from the desktop
// portal's picker; other picks outside X11 answer "cancelled" at once.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Answers the dragged rectangle in global coordinates (origin at the primary
// screen's top-left corner, rounded to whole pixels), or (0, 0, 0, 0) when
// cancelled: Escape, a right press, a drag under 8 × 8 pixels, or a new pick
// started while this one runs. By keys, the first arrow key or Return shows
// an area around the pointer, the arrow keys move it (with Shift: resize it)
// and Return or Space takes it. Space before any area shows answers
// (0, 0, -1, -1): the user asks for a window instead. `hint` is the line
// shown until the drag starts (it says what the area is for) and the
// overlays' accessible name; null shows "Drag out an area, or use the arrow
// keys · Esc to cancel".
typedef void (*tl_area_fn)(double x, double y, double width, double height);
void tl_pick_area(tl_area_fn done, const char* hint);

// Answers "#RRGGBB" of the picked pixel, or null when cancelled (Escape, a
// right press, or a new colour pick started while this one runs).
typedef void (*tl_color_fn)(const char* color);
void tl_pick_color(tl_color_fn done);

#ifdef __cplusplus
}
#endif
