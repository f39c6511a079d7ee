#include "quick_panel/producer_ports.h"

#include "apps/names.h"
#include "apps/running.h"
#include "quick_panel/device_rows.h"
#include "quick_panel/fetch_rows.h"
#include "quick_panel/ghost.h"
#include "quick_panel/results.h"
#include "quick_panel/weather_rows.h"
#include "native/tl_language.h"

namespace quick_panel {

void set_producer_ports(Ports& ports) {
    ports.produce = [](std::string query, Mode mode, const search::Search* search, Extra extra,
                       const ui::StopFlag& stop) { return results(query, mode, search, std::move(extra), stop); };
    ports.fold = [](std::string_view text) { return apps::plain_width(text); };
    ports.ghost_hint = [](std::string_view query) { return ghost(query); };
    ports.running_apps = [] { return apps::running_paths(); };
    ports.finish_card = [](const Pending& waiting) -> std::optional<Card> {
        if (const auto* w = std::get_if<Pending::Weather>(&waiting.value))
            return finish_weather(*w, tl_fahrenheit() != 0);
        return std::nullopt;
    };
    ports.fetch = [](const Fetch& fetch) -> Items {
        if (std::holds_alternative<Fetch::NowPlaying>(fetch.value))
            return now_playing_rows(DeviceReads::system());
        return fetch_rows(fetch);
    };
}

}  // namespace quick_panel
