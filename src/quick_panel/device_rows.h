#pragma once
// The launcher's device and media rows: sound and screen rows, play rows,
// the now-playing card and its controls, and the Battery, Sound Output,
// Bluetooth, Now Playing and Music sections. What they read of the system
// comes through DeviceReads, so tests can hand in their own.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/devices.h"
#include "music/media.h"
#include "music/music.h"
#include "quick_panel/item.h"

namespace quick_panel {

struct DeviceReads {
    std::function<std::optional<devices::Power>()> power;
    std::function<std::vector<devices::Paired>()> paired;
    std::function<std::string()> outputs;  // tl_audio_outputs lines
    media::Levels levels;
    std::function<std::vector<music::Player>()> players;
    std::function<std::optional<std::string>(music::Player)> app;
    // The now-playing reads: the bus name of a player, its report, and the
    // stored artwork for a track (key, artUrl).
    std::function<std::optional<std::string>(music::Player)> bus;
    std::function<std::optional<music::Reading>(const std::string& bus)> read;
    std::function<std::optional<std::string>(std::string_view key, std::string_view art_url)> artwork;

    // The platform layer's reads.
    static DeviceReads system();
};

// Rows for a parsed sound or screen change.
Items sound_rows(const media::Change& change, const DeviceReads& reads);
// Rows that play or search for `text`; `preference` 0 Music, 1 Spotify, 2 either.
Items play_rows(std::string_view text, std::uint8_t preference, const DeviceReads& reads);
// What plays now, as a card with its controls, or one row saying why nothing shows.
Items now_playing_rows(const DeviceReads& reads);

// The sections, each appended through push_section in the producer's order.
Items battery_section(std::string_view query, const DeviceReads& reads);
Items sound_output_section(std::string_view query, const DeviceReads& reads);
Items bluetooth_section(std::string_view query, const DeviceReads& reads);
// "Now Playing": the waiting row for a question about the playing track.
Items now_playing_section(std::string_view query);
// "Music": play rows or the resume command.
Items music_section(std::string_view query, const DeviceReads& reads);
// "Cleaning Mode": the command that turns keys and clicks off for the asked while.
Items cleaning_mode_section(std::string_view query);
// "Sound & Screen": the rows of a sound or screen phrase.
Items sound_section(std::string_view query, const DeviceReads& reads);

// "1:23", "1:02:05".
std::string clock_text(std::uint32_t seconds);

}  // namespace quick_panel
