#pragma once
// The clipboard's change watcher: XFixes selection events for CLIPBOARD on an
// xcb connection and thread of its own, so that a slow clipboard owner or a
// busy main thread never delays the count. Internal to the platform layer.

namespace tl_x11 {

// Connects to $DISPLAY and, once the server has taken the request to report
// every change of the CLIPBOARD selection's owner (a new owner, or the owner's
// window or client going away), calls `changed` on the watcher's thread for
// each of them. The thread sleeps in the X connection between events. False
// (and no thread) when there is no X server or it lacks XFixes.
bool watch_clipboard(void (*changed)());

}  // namespace tl_x11
