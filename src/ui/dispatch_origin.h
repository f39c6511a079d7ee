#pragma once
// Where the running dispatch (ui/dispatch.h) started.

#include <QWidget>

namespace ui {

// The widget the dispatch now running started from (a key's receiver, a
// menu's window); null outside a dispatch. Application-wide handlers act on
// its window rather than on whichever window is active.
QWidget* dispatch_origin();

}  // namespace ui
