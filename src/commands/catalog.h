#pragma once
// The built-in command catalogue: system actions, switches, prompt rows that
// start a typed request, media keys, the program's own windows, the Trash,
// launcher modes and the desktop's settings pages, with the words each is
// found by. Rows whose effect this system can't produce are not listed.
//
// catalog() builds the list afresh on every call (nothing is cached). Pure
// apart from reading HOME, the user's Trash word, whether the machine has a
// screen backlight and whether the status icon is on screen; any thread.
//
// Match words: space-separated words, then phrases each introduced by "|"
// ("flip coin heads|flip a coin"). A word hit ranks below a title or phrase
// hit (commands::matches).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"

namespace commands {

struct Entry {
    std::string_view words;  // static
    Command command;
};

// What the catalogue reads from its surroundings.
struct CatalogInputs {
    std::string trash;      // the Trash's shown name: "Trash" or "Rubbish"
    std::string home;       // the home folder; empty when HOME is unset
    bool backlight = true;  // a screen whose brightness can be set
    bool status_icon = true;  // the status icon is on screen (a desktop without a tray shows none)
    // The user's desktop and download folders (native/user_dirs.h); empty:
    // "Desktop" and "Downloads" in the home folder.
    std::string desktop{};
    std::string downloads{};
    static CatalogInputs system();
};

std::vector<Entry> catalog(const CatalogInputs& inputs);
std::vector<Entry> catalog();

// A page of the desktop's settings the catalogue offers.
struct Pane {
    std::string_view title;  // before the platform-words table
    std::string_view id;     // the page word the runner opens ("wifi", "sound", ...)
    std::string_view symbol;
    std::uint32_t tint = 0;
    std::string_view words;
};
std::span<const Pane> panes();

// The catalogue's product name.
inline constexpr std::string_view kProduct = "Tolvane";

}  // namespace commands
