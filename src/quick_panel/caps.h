#pragma once
// Key caps and symbol tiles of the launcher: how a key text splits into caps,
// what each cap reads on Linux, the caps of a command's shortcut, and the two
// colours of a tile's gradient.
//
// Inside the panel "⌘" is Ctrl and "⌃" Super (the application's bindings);
// in a global shortcut "⌘" is Super and "⌃" Ctrl (hot keys). The caps read the
// key a Linux user presses.
//
// Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "style/color.h"

namespace settings {
struct Settings;
}

namespace quick_panel {

// One cap for a word of two or more ASCII letters ("esc", "tab"); otherwise
// one cap per character ("⌘K" gives "⌘" and "K").
std::vector<std::string> split_caps(std::string_view key_text);

// The caps of a key of the panel's own bindings: split_caps with the modifier
// symbols written as the keys they are here ("⇧⌘C" gives "⇧", "Ctrl", "C").
std::vector<std::string> panel_caps(std::string_view key_text);

// A command row's shortcut as caps. A ready text is one cap, never split.
std::vector<std::string> ready_caps(std::string_view text);
// A global shortcut spec ("cmd-space"): its hot-key label with each leading
// modifier symbol a cap of its own (as the key it is globally), then the rest
// as one cap. No caps for a spec that gives an empty label.
std::vector<std::string> shortcut_caps(std::string_view spec);
// The same for a label already made ("⇧⌘4").
std::vector<std::string> label_caps(std::string_view label);
// The caps beside a command row: how else the command is reached, its
// stored shortcut or its keyword (commands::keys); none without either.
std::vector<std::string> command_caps(const commands::Run& run, const settings::Settings& settings);

// The tile's gradient: the tint with its lightness raised by 0.07 (at most 1)
// at the top, the tint itself at the bottom.
struct TileColors {
    style::Hsla top, bottom;
};
TileColors tile_colors(unsigned tint);

}  // namespace quick_panel
