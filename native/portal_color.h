#pragma once
// The desktop portal's colour picker (org.freedesktop.portal.Screenshot
// PickColor), for sessions where the application can't read the screen
// itself (Wayland).

#include <functional>
#include <optional>
#include <string>

namespace tl_internal {

// Asks the portal on the session bus for a colour. `done` runs once, on the
// calling thread's event loop, with "#RRGGBB", or nullopt when the user
// cancelled or there is no portal. Call from a thread with an event loop.
void portal_pick_color(std::function<void(std::optional<std::string>)> done);

}  // namespace tl_internal
