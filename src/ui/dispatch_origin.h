#pragma once
// Where the running dispatch (ui/dispatch.h) started.

#include <QWidget>

namespace ui {

// The widget the dispatch now running started from (a key's receiver, a
// menu's window); null outside a dispatch. Application-wide handlers act on
// its window rather than on whichever window is active.
QWidget* dispatch_origin();

// Whether the dispatch now running comes from a key that is only a Linux
// alias of its binding (Delete for Move to Trash's Ctrl+Backspace); false
// outside a key's dispatch. A handler may leave such a key to its fallback.
bool dispatched_by_alias();

}  // namespace ui
