#include "quick_panel/open_ui.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"

namespace quick_panel {

void install(Note note, OpenWindow open_window) {
    set_ports([note, open_window] {
        Ports ports = app_ports(nullptr, note);
        ports.open_window = open_window;
        set_producer_ports(ports);
        return ports;
    });
}

}  // namespace quick_panel
