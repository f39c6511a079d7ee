#include "quick_panel/producer_ports.h"

#include "apps/names.h"
#include "apps/running.h"
#include "quick_panel/calendar_rows.h"
#include "clips/history.h"
#include "quick_panel/device_rows.h"
#include "quick_panel/fetch_rows.h"
#include "quick_panel/ghost.h"
#include "quick_panel/network_rows.h"
#include "quick_panel/people_rows.h"
#include "quick_panel/producer.h"
#include "quick_panel/results.h"
#include "quick_panel/word_cards.h"
#include "quick_panel/weather_rows.h"
#include "macos/bridge.h"
#include "native/tl_devices.h"
#include "location/location.h"
#include "native/tl_language.h"

namespace quick_panel {

void set_producer_ports(Ports& ports) {
    // The counting and text-tool questions read the clipboard through the
    // application's port (installed before this), only after their phrase matched.
    Sources sources;
    sources.clipboard = ports.clipboard_text;
    // Emoji the installed font can't draw are left out.
    sources.emoji_shown = ports.emoji_drawable;
    // The Clipboard mode lists the history file as it is now.
    sources.clips = [] { return clips::list(); };
    // Weather, air and sun answers for the user's own place: GeoClue2's fix when it gives one.
    sources.location = location::current;
    ports.produce = [sources](std::string query, Mode mode, const search::Search* search, Extra extra,
                              const ui::StopFlag& stop) {
        return produce(query, mode, search, std::move(extra), stop, sources);
    };
    ports.fold = [](std::string_view text) { return apps::plain_width(text); };
    ports.ghost_hint = [](std::string_view query) { return ghost(query); };
    ports.running_apps = [] { return apps::running_paths(); };
    ports.finish_card = [](const Pending& waiting) -> std::optional<Card> {
        if (const auto* w = std::get_if<Pending::Weather>(&waiting.value))
            return finish_weather(*w, tl_fahrenheit() != 0);
        static const WordReads words = WordReads::system();
        return finish_translation(std::get<Pending::Translate>(waiting.value), words);
    };
    ports.fetch = [read_clipboard = ports.clipboard_text](const Fetch& fetch) -> Items {
        static const WordReads words = WordReads::system();
        if (auto rows = word_rows(fetch, words))
            return std::move(*rows);
        if (std::holds_alternative<Fetch::NowPlaying>(fetch.value))
            return now_playing_rows(DeviceReads::system());
        if (std::holds_alternative<Fetch::Agenda>(fetch.value))
            return agenda(reminders::now());
        if (std::holds_alternative<Fetch::Todo>(fetch.value))
            return todo(reminders::now());
        if (std::holds_alternative<Fetch::Wifi>(fetch.value)) {
            auto [current, others] = net::networks();
            return wifi_rows(current, others, net::known, wifi_qr_folder());
        }
        if (std::holds_alternative<Fetch::WifiInRange>(fetch.value)) {
            char* interface = nullptr;
            const std::optional<std::string> current = macos::take(tl_wifi_network(&interface));
            macos::take(interface);
            return join_rows(net::visible_networks(), current);
        }
        if (const auto* reach = std::get_if<Fetch::Reach>(&fetch.value))
            return reach_rows(static_cast<people::Way>(reach->way), reach->name, reach->clipboard,
                              read_clipboard);
        return fetch_rows(fetch, location::current);
    };
}

}  // namespace quick_panel
