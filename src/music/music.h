#pragma once
// music: the media players the launcher controls through MPRIS on the session
// bus. Spotify is told apart (its bus name); any other player stands as
// "Music". Also the phrases that ask to resume playback, the names of the
// playlist a typed text asks for, and the store of the album artwork the
// now-playing card shows.
//
// Pure helpers are marked; the rest make short bus calls (a few seconds at
// most) and run off the main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "music/types.h"

namespace music {

// "Music" or "Spotify". Pure.
std::string_view name(Player player);

// Whether the text, trimmed and lower-cased, is exactly a resume phrase
// ("play music", "resume music", ...). Pure.
bool resume_asked(std::string_view text);

// The players among MPRIS bus names: Music first when any player other than
// Spotify is there, then Spotify. Pure.
std::vector<Player> players_of(std::span<const std::string> bus_names);

// The MPRIS players on the session bus (bus names, sorted); read at most
// every two seconds, so typing never waits on the bus.
std::vector<std::string> bus_names();
// The players that run now (players_of the bus names).
std::vector<Player> open_players();
// The bus name a player's commands go to: Spotify's own; for Music the
// player other than Spotify that plays, else the first one.
std::optional<std::string> bus_name(Player player);

// The desktop entry of the player's application; none when not installed.
std::optional<std::string> app(Player player);

// The playlist a typed text names: its words without "my", "the" and
// "playlist" (any case), joined by single spaces; the text itself when no
// word remains. Pure.
std::string playlist_words(std::string_view text);

// SipHash-1-3 with both keys zero. Pure.
std::uint64_t siphash13(std::string_view bytes);

// The artwork folder: "Now Playing" in the data folder.
std::string artwork_folder();
// Stores artwork bytes (PNG or JPEG, by their signature) under a name made
// from the key's hash in `folder` (made 0700), removes the other files
// there, and returns the path; none for other bytes or a failed write. The
// file is written beside the old one and renamed over it, never through a
// link.
std::optional<std::string> artwork_file(const std::string& folder, std::string_view key, std::string_view bytes);

// What a player reports.
struct Reading {
    std::string status;  // "Playing", "Paused", "Stopped"
    std::string title;
    std::string artist;  // the artists joined by ", "
    std::string album;
    std::int64_t length_us = 0;
    std::int64_t position_us = 0;
    std::string art_url;  // mpris:artUrl
};
// Reads a player's status and track; none when it doesn't answer.
std::optional<Reading> read(const std::string& bus);

struct Notice {
    std::string title;
    std::string detail;
    bool operator==(const Notice&) const = default;
};
// Tells a player what to do; the notice to show, none when there is nothing
// to say (a plain play, pause or skip that worked).
std::optional<Notice> run(Player player, const Do& what);

}  // namespace music
