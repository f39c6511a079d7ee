#pragma once
// The rules of the first-run guide that don't need a window: the five steps
// and how the footer moves between them, the Quick Open choices, the window
// shortcut presets (which one is in force, applying one), the capture
// shortcuts it describes, the permissions line and the key labels as a Linux
// user reads them ("shift-cmd-4" is Shift+Super+4 globally).
//
// Pure except choose_quick_open and apply_preset, which change the settings
// global through settings::update (main thread).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace onboarding {

inline constexpr uint64_t kSteps = 5;
inline constexpr uint64_t kLastStep = kSteps - 1;

// The step shown and the one before it. Every change of `step` stores the old
// value in `previous_step` first.
struct Nav {
    uint64_t step = 0;
    uint64_t previous_step = 0;

    // Moves to `target` (clamped to the last step); false when it is the step
    // shown, which leaves both fields as they were.
    bool change(uint64_t target);
    // One step back, never below 0.
    bool back();
    // One step on; false at the last step, where the next button finishes.
    bool next();
};

// The step's heading (any step above the last reads as the last).
std::string_view heading(uint64_t step);
// The next button's label: "Get Started", "Continue" or "Start Using Tolvane".
std::string_view next_label(uint64_t step);

// A global shortcut as a Linux user presses it: hotkeys::linux_keys, with the
// key as its cap shows it ("cmd-space" -> "Super+Space", "alt-cmd-left" ->
// "Alt+Super+←"); empty for an empty spec.
std::string key_label(std::string_view spec);
// The same as separate caps ("shift-cmd-4" -> "Shift", "Super", "4").
std::vector<std::string> key_caps(std::string_view spec);

// The Quick Open choices in order; "off" stands for none.
std::span<const std::string_view> quick_open_choices();
// The label of a choice: its key label, or "Off".
std::string choice_label(std::string_view spec);
// Whether the launcher has a shortcut: neither empty nor "off".
bool quick_open_set(const settings::Settings& s);
// Writes quick_open_shortcut; the settings observers register the hot key again.
void choose_quick_open(const std::string& spec);

enum class Preset : uint8_t { Rectangle, Spectacle };
enum class InForce : uint8_t { None, Rectangle, Spectacle, Own };
// The place ids and shortcuts of a preset, for the places it has one.
std::map<std::string, std::string> preset_shortcuts(Preset preset);
// Which set the window shortcuts are: a preset when every place matches it
// exactly (keys that aren't place ids don't count), else Own when not empty.
InForce preset_in_force(const std::map<std::string, std::string>& shortcuts);
// "Rectangle's", "Spectacle's", "Your own"; empty for None.
std::string_view in_force_name(InForce in_force);
// Replaces every window shortcut with the preset's (none: no window shortcuts).
void apply_preset(std::optional<Preset> preset);

// "Super+Shift+4 an area"-style lines for the area, screen and text captures
// that have a shortcut, in that order.
std::vector<std::string> screenshot_labels(const settings::Shots& shots);

// The line under the four permissions of step 1.
std::string allowed_line(int allowed, int total);

}  // namespace onboarding
