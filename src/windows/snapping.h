#pragma once
// Window snapping in the running application: the global hot keys 40 to 62
// move the active window (EWMH, through the platform layer) to their place.
// Main thread; needs a QGuiApplication and the settings global.

#include "windows/place.h"

namespace windows {

// Installs the hot-key handler of the places (once per process).
void init();
// Moves the active window to the place now.
bool apply(Place place);
// Moves the active window to the place once the focus has come back from a
// panel of ours that just closed: as soon as another application's window or a
// shown window of ours is active (the window manager takes a while to get there
// on a busy machine), and not at all when none is within 5 s.
void apply_when_settled(Place place);

}  // namespace windows
