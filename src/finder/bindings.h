#pragma once
// The tab's fixed key table: 82 keystrokes for the tab actions (actions.h),
// 81 of them in the key context "Finder" (declared by every tab's root) and
// "cmd-," for OpenSettings with no context, so it acts in every window. The
// last four zoom the view the way Linux file managers do: Ctrl+plus (also
// Ctrl+= and the keypad's plus), Ctrl+minus and Ctrl+0.
//
// The texts are the canonical keystroke texts (ui/keys.h); the Linux key of
// each row comes from ui::linux_key (cmd -> Ctrl, ctrl -> Super, with the
// override table for keys the desktop keeps). Nothing the user configures
// changes the table, and no row is removed once added.
//
// bind_keys runs once at start-up on the main thread, after the settings are
// installed and before the browser window's bindings.

#include <array>
#include <string_view>

#include "finder/actions.h"
#include "ui/keymap.h"

namespace finder::actions {

struct KeyRow {
    std::string_view keystroke;
    Id action;
    std::string_view context;  // "Finder", or empty for the one global row
};

inline constexpr std::size_t kKeyRows = 82;

// The table in the order of registration.
const std::array<KeyRow, kKeyRows>& key_table();

// Registers the actions and adds the 82 bindings to `keymap` in table order,
// in one batch. A row that fails to parse is a programming error: the
// program stops with a message naming it.
void bind_keys(ui::Keymap& keymap = ui::Keymap::app());

}  // namespace finder::actions
