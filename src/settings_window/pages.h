#pragma once
// The Settings window's model: its ten pages, and the rules its controls
// follow when they show or change the settings (which chip is selected,
// what a list row shows, how the quicklink and snippet form checks and
// stores an item, what a window-place preset writes). Every change here is a
// mutation of a settings::Settings record; the window applies it through
// settings::update, so the serialized saver writes it and the observers of
// the running features see it.
//
// std + the settings record only; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hotkeys/recorder.h"
#include "settings/settings.h"

namespace settings_window {

// A shortcut slot (kind and index); kind 6 is "none".
using Recording = hotkeys::Recording;

inline constexpr std::uint8_t kPageCount = 10;
// Asked of open_on: show General in a new window, keep the page in an open one.
inline constexpr std::uint8_t kKeepPage = 10;

struct PageInfo {
    std::string_view title;
    std::string_view symbol;
    std::uint32_t color;  // 0xRRGGBB of the page's tile
};
const std::array<PageInfo, kPageCount>& pages();

// The page a name opens: "quicklinks" 2, "snippets" 3, "permissions" 9,
// anything else 0 (compared exactly).
std::uint8_t page_for_name(std::string_view name);

// HOME, or "/" when it isn't set.
std::string home_folder();

// The folder of a new window when it is none of Home, Desktop, Documents,
// Downloads and "/" (compared by path components).
std::optional<std::string> custom_new_window_folder(const settings::Settings& s, const std::string& home);
// The text of the "Other…" chip for a custom folder: its last component,
// cut to 24 characters, followed by one "…"; "Other…" without one.
std::string other_chip_text(const std::optional<std::string>& custom);

// The first line of a snippet's text (without a carriage return before the
// line feed), cut to 60 characters.
std::string snippet_preview(std::string_view text);
// Cuts to at most `n` characters (Unicode scalar values; never inside one).
std::string first_chars(std::string_view text, std::size_t n);

struct Tile {
    std::string_view symbol;
    std::uint32_t color;
};
// A web address (anything with "://") gets the link tile, a folder path the folder tile.
Tile quicklink_tile(std::string_view link);
inline constexpr Tile kSnippetTile{"text.quote", 0xFF6482};

// What the edit form holds: the name, the keyword, and the link (quicklink)
// or the text (snippet), as typed.
struct Draft {
    std::string name;
    std::string keyword;
    std::string body;
};
// Why the draft can't be saved (name first, then link or text), or none.
std::optional<std::string_view> refusal(bool snippet, const Draft& draft);
// Stores a draft that refusal() accepts: name, keyword and link trimmed, the
// text as typed; replaces the item at `index` while it exists, else appends.
void store_item(settings::Settings& s, bool snippet, std::optional<std::size_t> index, const Draft& draft);
// Removes the item at `index` of the list; an index past the end removes nothing.
void delete_item(settings::Settings& s, bool snippet, std::size_t index);

// Whether a stored size or gap counts as the chip's value (within 0.5).
bool near(float stored, float value);

// The window places' presets: 0 the first preset set, 1 the second, 2 none.
// Each place takes exactly the preset's shortcut, which every other slot
// holding it gives up.
void apply_preset(settings::Settings& s, int preset);

// The screenshot actions in the order the page lists them (QR code before color).
inline constexpr std::array<std::uint8_t, 8> kShotOrder = {0, 1, 2, 3, 5, 4, 6, 7};

struct ShotRow {
    std::string_view symbol;
    std::string_view title;
    std::string_view description;
};
// By action (0 area … 7 record area).
const std::array<ShotRow, 8>& shot_rows();

}  // namespace settings_window
