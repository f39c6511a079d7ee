#pragma once
// The panel controller's query ports that the result producer's side
// provides: the producer itself, the query folding, the ghost completion and
// the running applications.

#include "quick_panel/quick_panel.h"

namespace quick_panel {

// Sets ports.produce (quick_panel::results), ports.fold (apps::plain_width),
// ports.ghost_hint (quick_panel::ghost) and ports.running_apps (the desktop
// entries or programs of the running applications, from the client-list cache).
void set_producer_ports(Ports& ports);

}  // namespace quick_panel
