#pragma once
// The capture actions' global shortcuts: registering them with the hot-key
// service when they changed, the set of actions whose shortcut was refused
// ("taken"), and which of them the desktop's own screenshot keys also use.
//
// Main thread.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shots/actions.h"

namespace settings {
struct Shots;
}

namespace shots {

// The eight specs as last registered, in discriminant order (empty before the
// first registration). Kept by the caller between calls.
using Registered = std::vector<std::optional<std::string>>;

// Registers one hot key (none: clears the id); false when refused.
using SetHotKey = std::function<bool(std::uint32_t id, const std::optional<std::string>& spec)>;

// The actions whose shortcut was refused at the last registration; replaced
// as a whole at every registration (ui::global<Taken>, observed by the
// settings window).
struct Taken {
    std::set<Action> actions;
};

// When the eight specs differ from `last`: stores them in `last`, sets every
// action's hot key in listing order, writes "<title>'s shortcut is taken by
// another app" to `err` for each refusal and returns the refused set. None
// when nothing changed (nothing is registered or written).
std::optional<Taken> register_keys(Registered& last, const settings::Shots& shots, const SetHotKey& set,
                                   std::FILE* err);

// Registers through hotkeys::set and publishes the result as ui::global<Taken>.
void register_keys(Registered& last, const settings::Shots& shots);

// The display labels of the user's capture shortcuts that an enabled system
// screenshot shortcut also uses, in listing order. `mask` bits 1, 2, 4, 8, 16
// stand for "shift-cmd-3", "ctrl-shift-cmd-3", "shift-cmd-4",
// "ctrl-shift-cmd-4", "shift-cmd-5"; texts are compared exactly.
std::vector<std::string> held_by_system(const settings::Shots& shots, std::uint32_t mask);

// The same with the mask of tl_system_screenshot_keys.
std::vector<std::string> held_by_system(const settings::Shots& shots);

}  // namespace shots
