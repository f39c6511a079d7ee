#include "shots/actions.h"

#include "settings/shots.h"

namespace shots {

namespace {
constexpr std::string_view kTitles[kActionCount] = {
    "Capture Area", "Capture Window", "Capture Screen", "Capture Text",
    "Pick Color",   "Scan QR Code",   "Record Screen",  "Record Area",
};
}  // namespace

std::string_view title(Action action) {
    return kTitles[static_cast<int>(action)];
}

std::optional<Action> action_from(int value) {
    if (value < 0 || value >= kActionCount)
        return std::nullopt;
    return static_cast<Action>(value);
}

std::optional<std::string_view> shortcut(Action action, const settings::Shots& shots) {
    const std::optional<std::string>* spec = nullptr;
    switch (action) {
        case Action::Area:
            spec = &shots.area;
            break;
        case Action::Window:
            spec = &shots.window;
            break;
        case Action::Screen:
            spec = &shots.screen;
            break;
        case Action::Text:
            spec = &shots.text;
            break;
        case Action::PickColor:
            spec = &shots.color;
            break;
        case Action::ScanQrCode:
            spec = &shots.qr;
            break;
        case Action::RecordScreen:
            spec = &shots.record_screen;
            break;
        case Action::RecordArea:
            spec = &shots.record_area;
            break;
    }
    if (!spec || !spec->has_value())
        return std::nullopt;
    return std::string_view(**spec);
}

}  // namespace shots
