#include "quick_panel/open_ui.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"

namespace quick_panel {

void install(Note note) {
    set_ports([note] {
        Ports ports = app_ports(nullptr, note);
        set_producer_ports(ports);
        return ports;
    });
}

}  // namespace quick_panel
