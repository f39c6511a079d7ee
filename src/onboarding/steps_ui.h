#pragma once
// The content of the guide's five steps, built from what the window last
// read of the system and the settings. A step is built again only when what
// it shows changed (state_key), so its widgets live from one change to the
// next.
//
// Main thread only.

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "permissions/permissions.h"
#include "settings/settings.h"

namespace onboarding {

struct PermissionState {
    bool allowed = false;
    bool available = false;
    bool operator==(const PermissionState&) const = default;
};

// What the steps show that comes from outside the window.
struct StepInput {
    uint64_t step = 0;
    // Permissions 0 to 5 as last read; none before the first reading.
    std::array<std::optional<PermissionState>, 6> permissions;
    bool login_on = false;
    // Whether the desktop has a notification switch Do Not Disturb can turn;
    // none until the first check.
    std::optional<bool> do_not_disturb;
    // Other clients holding the keys step's shortcuts, read while that step
    // shows; none until the first check.
    struct KeysHeld {
        bool quick_open = false;         // the Quick Open shortcut's grab was refused
        std::vector<std::string> shots;  // labels of capture keys the desktop's own take
        bool operator==(const KeysHeld&) const = default;
    };
    std::optional<KeysHeld> keys_held;
    const settings::Settings* settings = nullptr;
    // The width the step has in the window; 0 for the window's full 920.
    int width = 0;
};

// The width of the welcome step's feature card in a step `width` wide: 800,
// less where the step is narrower (0: the full width).
int features_width(int width);
// The width of the other steps' cards: 680, less where the step is narrower,
// down to kNarrowestCard; their rows' texts and choices wrap to it.
inline constexpr int kNarrowestCard = 320;
int card_width(int width);
// The widest the steps' titles and subtitles get: 720, less where the step
// is narrower.
int headline_width(int width);

struct StepActions {
    std::function<void(permissions::Permission)> ask;
    std::function<void()> toggle_login;
    // Opens the desktop's keyboard shortcut settings; unset where it has none.
    std::function<void()> open_shortcuts;
};

// A text that changes exactly when the step's content would.
std::string state_key(const StepInput& in);
// The step's content; steps above the last draw the last.
QWidget* build_step(const StepInput& in, const StepActions& actions);

}  // namespace onboarding
