#pragma once
// shots: screen captures, screen recordings, notice cards, preview cards and
// pinned shots. This header holds the eight capture actions: their titles,
// the order menus and hot keys list them in, their shortcut settings and
// hot-key ids. Pure data; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace settings {
struct Shots;
}

namespace shots {

enum class Action : std::uint8_t {
    Area = 0,
    Window = 1,
    Screen = 2,
    Text = 3,
    PickColor = 4,
    ScanQrCode = 5,
    RecordScreen = 6,
    RecordArea = 7,
};

inline constexpr int kActionCount = 8;
// The hot-key id of action 0; action n has kFirstHotKey + n.
inline constexpr std::uint32_t kFirstHotKey = 10;

// The order of the status menu, hot-key registration and the conflict check:
// Scan QR Code comes before Pick Color.
inline constexpr std::array<Action, kActionCount> kListingOrder = {
    Action::Area,       Action::Window,    Action::Screen,       Action::Text,
    Action::ScanQrCode, Action::PickColor, Action::RecordScreen, Action::RecordArea,
};

// "Capture Area", "Capture Window", ...
std::string_view title(Action action);
// The action of a discriminant 0..7; none otherwise.
std::optional<Action> action_from(int value);
inline std::uint32_t hotkey_id(Action action) {
    return kFirstHotKey + static_cast<std::uint32_t>(action);
}

// The action's shortcut text in the record (a view into it); none when unset.
std::optional<std::string_view> shortcut(Action action, const settings::Shots& shots);

}  // namespace shots
