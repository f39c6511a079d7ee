#pragma once
// The settings slots that hold global shortcuts, and their registration: the
// four launcher shortcuts (ids 1 to 4), the eight screenshot actions (10 to
// 17) and the 23 window places (40 to 62). QtCore only.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace hotkeys {

// Window places by number, as window_shortcuts names them.
inline constexpr std::array<std::string_view, 23> kPlaceKeys = {
    "left-half",        "right-half",   "top-half",         "bottom-half",     "top-left",    "top-right",
    "bottom-left",      "bottom-right", "left-third",       "center-third",    "right-third", "left-two-thirds",
    "right-two-thirds", "maximize",     "almost-maximize",  "maximize-height", "center",      "smaller",
    "larger",           "next-display", "previous-display", "restore",         "full-screen",
};

// Their titles, as menus show them.
inline constexpr std::array<std::string_view, 23> kPlaceTitles = {
    "Left Half",
    "Right Half",
    "Top Half",
    "Bottom Half",
    "Top Left Quarter",
    "Top Right Quarter",
    "Bottom Left Quarter",
    "Bottom Right Quarter",
    "Left Third",
    "Center Third",
    "Right Third",
    "Left Two Thirds",
    "Right Two Thirds",
    "Maximize",
    "Almost Maximize",
    "Maximize Height",
    "Center",
    "Make Smaller",
    "Make Larger",
    "Next Display",
    "Previous Display",
    "Restore",
    "Toggle Full Screen",
};
// Screenshot actions 0..7 and the launcher's four shortcuts, by title.
inline constexpr std::array<std::string_view, 8> kShotTitles = {
    "Capture Area", "Capture Window", "Capture Screen", "Capture Text",
    "Pick Color",   "Scan QR Code",   "Record Screen",  "Record Area",
};
inline constexpr std::array<std::string_view, 4> kLauncherTitles = {"Quick Open", "Clipboard History",
                                                                    "Emoji & Symbols", "Selected Text"};

// The shortcut of screenshot action n (0 to 7), by reference into the record.
std::optional<std::string>& shot_slot(settings::Shots& shots, int action);
const std::optional<std::string>& shot_slot(const settings::Shots& shots, int action);

// The launcher's shortcuts: id 1..4 -> spec ("off" and "" are no shortcut).
std::optional<std::string> launcher_spec(const settings::Settings& s, uint32_t id);
// The window place's shortcut, none when it has none.
std::optional<std::string> place_spec(const settings::Settings& s, int place);

// Registers a group's ids from the settings; each logs its own line for a
// shortcut that couldn't be registered. Re-registers only ids whose spec
// differs from the one registered before (the first call registers all).
// Whether the desktop refused the id's shortcut at its last registration
// (another client holds it); false until one was tried.
bool taken(uint32_t id);
// taken(kQuickOpen).
bool quick_open_taken();

// Lets go of every hot key whose slot in `s` no longer holds its
// combination. Run before the groups register after a change, so that a
// combination moved from one slot to another is free when its new slot asks
// for it, whichever group registers first.
void release_moved(const settings::Settings& s);

class Registrations {
public:
    void launcher(const settings::Settings& s);
    void shots(const settings::Settings& s);
    void places(const settings::Settings& s);

private:
    void apply(uint32_t id, const std::optional<std::string>& spec, std::string_view what);
    std::array<std::optional<std::optional<std::string>>, 128> applied_;
};

}  // namespace hotkeys
