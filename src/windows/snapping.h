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

}  // namespace windows
