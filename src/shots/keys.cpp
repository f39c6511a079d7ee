#include "shots/keys.h"

#include <string_view>

#include "hotkeys/hotkeys.h"
#include "native/tl_x11.h"
#include "settings/shots.h"
#include "ui/globals.h"

namespace shots {

std::optional<Taken> register_keys(Registered& last, const settings::Shots& shots, const SetHotKey& set,
                                   std::FILE* err) {
    Registered now;
    for (int i = 0; i < kActionCount; ++i) {
        auto spec = shortcut(static_cast<Action>(i), shots);
        now.push_back(spec ? std::optional<std::string>(std::string(*spec)) : std::nullopt);
    }
    if (last == now)
        return std::nullopt;
    last = now;
    Taken taken;
    for (Action action : kListingOrder) {
        if (set(hotkey_id(action), now[static_cast<int>(action)]))
            continue;
        if (err)
            std::fprintf(err, "%.*s's shortcut is taken by another app\n", static_cast<int>(title(action).size()),
                         title(action).data());
        taken.actions.insert(action);
    }
    return taken;
}

void register_keys(Registered& last, const settings::Shots& shots) {
    auto taken = register_keys(last, shots, hotkeys::set, stderr);
    if (taken)
        ui::set_global(std::move(*taken));
}

std::vector<std::string> held_by_system(const settings::Shots& shots, std::uint32_t mask) {
    static constexpr struct {
        std::uint32_t bit;
        std::string_view spec;
    } kSystem[] = {
        {1, "shift-cmd-3"}, {2, "ctrl-shift-cmd-3"}, {4, "shift-cmd-4"}, {8, "ctrl-shift-cmd-4"}, {16, "shift-cmd-5"},
    };
    std::vector<std::string> out;
    for (Action action : kListingOrder) {
        auto spec = shortcut(action, shots);
        if (!spec)
            continue;
        for (const auto& system : kSystem)
            if ((mask & system.bit) && *spec == system.spec) {
                out.push_back(hotkeys::linux_label(*spec));
                break;
            }
    }
    return out;
}

std::vector<std::string> held_by_system(const settings::Shots& shots) {
    return held_by_system(shots, tl_system_screenshot_keys());
}

}  // namespace shots
