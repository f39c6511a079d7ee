#include "quick_panel/producer_ports.h"

#include "apps/names.h"
#include "apps/running.h"
#include "quick_panel/calendar_rows.h"
#include "quick_panel/device_rows.h"
#include "quick_panel/people_rows.h"
#include "quick_panel/ghost.h"
#include "quick_panel/results.h"

namespace quick_panel {

void set_producer_ports(Ports& ports) {
    ports.produce = [](std::string query, Mode mode, const search::Search* search, Extra extra,
                       const ui::StopFlag& stop) { return results(query, mode, search, std::move(extra), stop); };
    ports.fold = [](std::string_view text) { return apps::plain_width(text); };
    ports.ghost_hint = [](std::string_view query) { return ghost(query); };
    ports.running_apps = [] { return apps::running_paths(); };
    ports.fetch = [read_clipboard = ports.clipboard_text](const Fetch& fetch) -> Items {
        if (std::holds_alternative<Fetch::NowPlaying>(fetch.value))
            return now_playing_rows(DeviceReads::system());
        if (std::holds_alternative<Fetch::Agenda>(fetch.value))
            return agenda(reminders::now());
        if (const auto* reach = std::get_if<Fetch::Reach>(&fetch.value))
            return reach_rows(static_cast<people::Way>(reach->way), reach->name, reach->clipboard,
                              read_clipboard);
        return {};
    };
}

}  // namespace quick_panel
