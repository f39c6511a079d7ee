#pragma once
// The widgets' theme follows the system appearance: a light or dark widget
// palette built from the application's window palette, applied at start-up
// and again whenever the desktop switches between light and dark.
//
// Main thread only.

#include <QPalette>

#include "style/palette.h"

namespace startup {

// The Qt palette of an appearance (from style::window_palette).
QPalette widget_palette(style::Appearance appearance);

// Applies the palette of the appearance known now, without asking the
// desktop (nothing is waited for or started).
void use_system_appearance();
// Asks the desktop for its appearance and applies the palette of every
// answer and change from then on (a portal call, a `gsettings` child).
void follow_system_appearance();

}  // namespace startup
