#pragma once
// The result producer's seams: where it reads installed applications, the
// launcher recents, frecency, the local zone and the locale's currency. The
// application uses the defaults (through quick_panel::results); tests hand
// in their own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/installed.h"
#include "chance/chance.h"
#include "quick_panel/command_rows.h"
#include "listening/listening.h"
#include "location/location.h"
#include "clips/clip.h"
#include "quick_panel/device_rows.h"
#include "quick_panel/results.h"
#include "quick_panel/this_mac_rows.h"
#include "quick_panel/word_cards.h"
#include "recent/recent.h"

namespace kestrin::frecency {
class Frecency;
}

namespace quick_panel {

struct Sources {
    std::function<apps::List()> installed;                 // default apps::installed
    std::function<std::vector<recent::Chosen>()> recents;  // default recent::list
    // Ranks applications; default: the search handle's store (none without one).
    const kestrin::frecency::Frecency* frecency = nullptr;
    std::optional<std::string> zone;    // IANA name or "offset:N"; default the host's
    std::optional<std::string> locale;  // ICU locale id for written dates; default the host's
    // The locale's currency code for bills; default read from the system locale on every query.
    std::optional<std::optional<std::string>> currency;
    // The devices, levels and players the device sections read; default the system's.
    std::optional<DeviceReads> devices;
    // The states and running applications the Commands list reads; default the system's.
    std::optional<CommandReads> commands;
    // This computer's facts and free space; default the system's.
    std::optional<MacReads> mac;
    // The listening sockets for ports questions; default listening::cached.
    std::function<std::vector<listening::Listener>()> listeners;
    // The emoji chosen lately, newest first; default quick_panel::emoji_lately.
    std::function<std::vector<std::string>()> emoji_lately;
    // The emoji that can be drawn; none: every entry of the table.
    std::function<bool(std::string_view glyph)> emoji_shown;
    // The clipboard history, newest first (copies); default clips::list.
    std::function<std::vector<clips::Clip>()> clips;
    // Repository folders for the Repositories section; default the search handle's.
    std::function<std::vector<std::string>()> repos;
    // The folder of the Screenshots mode; default the capture folder.
    std::optional<std::filesystem::path> screenshots;
    // The spell checker, thesaurus, dictionary and translator; default the system's.
    std::optional<WordReads> words;
    // The copied text, read only for the counting and text-tool questions; none: nothing copied.
    std::function<std::optional<std::string>()> clipboard;
    // Temperatures in °F and wind in mph; default the system's preference.
    std::optional<bool> fahrenheit;
    // The region (country code) of the user's own holidays; default the system's.
    std::optional<std::optional<std::string>> region;
    // The name of the desktop's map application (which takes "maps:" links);
    // default the installed handler, none without one.
    std::optional<std::optional<std::string>> maps_app;
    // Where the computer is (a cached fix, never blocking); unset or none: the
    // city of the zone stands for it.
    std::function<std::optional<location::Fix>()> location;
};

Output produce(std::string_view query, Mode mode, const search::Search* search, Extra extra, const ui::StopFlag& stop,
               const Sources& sources);

// Appends a section: its header (at the current row count) and its rows;
// nothing at all when `items` is empty.
void push_section(Items& rows, Sections& sections, std::string_view title, Items items);

// Whether the lower-cased query starts with an application verb ("quit",
// "force quit", "uninstall ", "restart ", "relaunch ", "reopen ").
bool verb_case(std::string_view lowered);

// How many files the files section may list after `listed` rows, with or
// without a plain-words file question.
std::size_t file_cap(std::size_t listed, bool plain_question);

// The chance request a query makes: a coin, dice, a number range or a pick
// of typed choices; none when the query asks for none.
std::optional<chance::Chance> chance_of(std::string_view query);

// The Unix-time answer of a 10- or 13-digit query in `zone`: the title
// ("Tue 14 Nov 2023, 23:13:20") and the RFC 3339 copy text.
std::optional<std::pair<std::string, std::string>> unix_time(std::string_view query, std::string_view zone);

}  // namespace quick_panel
