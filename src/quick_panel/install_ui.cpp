#include "quick_panel/open_ui.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/results.h"

namespace quick_panel {

void install(Note note) {
    set_ports([note] {
        return app_ports([](std::string query, Mode mode, const search::Search* search, Extra extra,
                            const ui::StopFlag& stop) { return results(query, mode, search, std::move(extra), stop); },
                         note);
    });
}

}  // namespace quick_panel
