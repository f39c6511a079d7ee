#include "hotkeys/recorder.h"

#include <Qt>
#include <cctype>

#include "hotkeys/hotkeys.h"
#include "hotkeys/slots.h"
#include "settings/global.h"

namespace hotkeys {

namespace {

// A US keyboard's shifted symbols, recorded as their unshifted key.
std::string unshifted(const std::string& key) {
    static constexpr std::pair<char, char> kPairs[] = {
        {'!', '1'}, {'@', '2'},  {'#', '3'}, {'$', '4'}, {'%', '5'}, {'^', '6'}, {'&', '7'},
        {'*', '8'}, {'(', '9'},  {')', '0'}, {'_', '-'}, {'+', '='}, {'{', '['}, {'}', ']'},
        {':', ';'}, {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'}, {'~', '`'}, {'|', '\\'},
    };
    if (key.size() == 1)
        for (auto [shifted, plain] : kPairs)
            if (key[0] == shifted)
                return std::string(1, plain);
    return key;
}

std::optional<std::string>* launcher_slot(settings::Settings& s, uint8_t target) {
    switch (target) {
        case Recording::Clipboard:
            return &s.clipboard_shortcut;
        case Recording::Emoji:
            return &s.emoji_shortcut;
        case Recording::Selection:
            return &s.selection_shortcut;
        default:
            return nullptr;
    }
}

void store(settings::Settings& s, Recording slot, const std::optional<std::string>& spec) {
    switch (slot.target) {
        case Recording::Shot:
            shot_slot(s.shots, slot.index) = spec;
            break;
        case Recording::QuickOpen:
            // This setting has no "none": "off" stands for it.
            s.quick_open_shortcut = spec.value_or("off");
            break;
        case Recording::Clipboard:
        case Recording::Emoji:
        case Recording::Selection:
            *launcher_slot(s, slot.target) = spec;
            break;
        case Recording::Place: {
            const std::string key(kPlaceKeys[slot.index]);
            if (spec)
                s.window_shortcuts[key] = *spec;
            else
                s.window_shortcuts.erase(key);
            break;
        }
        default:
            break;
    }
}

bool valid(Recording slot) {
    if (slot.target == Recording::Shot)
        return slot.index < kCaptureCount;
    if (slot.target == Recording::Place)
        return slot.index < kPlaceCount;
    return slot.target >= Recording::QuickOpen && slot.target <= Recording::Selection;
}

}  // namespace

std::string key_name(int qt_key) {
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F35)
        return "f" + std::to_string(qt_key - Qt::Key_F1 + 1);
    switch (qt_key) {
        case Qt::Key_Space:
            return "space";
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "enter";
        case Qt::Key_Escape:
            return "escape";
        case Qt::Key_Delete:
            return "delete";
        case Qt::Key_Backspace:
            return "backspace";
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return "tab";
        case Qt::Key_Up:
            return "up";
        case Qt::Key_Down:
            return "down";
        case Qt::Key_Left:
            return "left";
        case Qt::Key_Right:
            return "right";
        case Qt::Key_Home:
            return "home";
        case Qt::Key_End:
            return "end";
        case Qt::Key_PageUp:
            return "pageup";
        case Qt::Key_PageDown:
            return "pagedown";
        default:
            break;
    }
    // Printable ASCII keys carry their character as their code (upper case for letters).
    if (qt_key > 0x20 && qt_key < 0x7f)
        return std::string(1, static_cast<char>(std::tolower(qt_key)));
    return {};
}

std::optional<std::string> spec_of(const KeyPress& press) {
    std::string key;
    for (char c : press.key)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    key = unshifted(key);
    if (!key_code(key))
        return std::nullopt;
    const bool function_key = key.size() > 1 && key[0] == 'f';
    if (!press.ctrl && !press.alt && !press.cmd && !function_key)
        return std::nullopt;
    std::string spec;
    if (press.ctrl)
        spec += "ctrl-";
    if (press.alt)
        spec += "alt-";
    if (press.shift)
        spec += "shift-";
    if (press.cmd)
        spec += "cmd-";
    return spec + key;
}

std::optional<std::string> slot_spec(const settings::Settings& s, Recording slot) {
    switch (slot.target) {
        case Recording::Shot:
            return shot_slot(s.shots, slot.index);
        case Recording::QuickOpen:
        case Recording::Clipboard:
        case Recording::Emoji:
        case Recording::Selection:
            return launcher_spec(s, slot.target);
        case Recording::Place:
            return place_spec(s, slot.index);
        default:
            return std::nullopt;
    }
}

void take(settings::Settings& s, Recording slot, const std::optional<std::string>& spec) {
    if (!valid(slot))
        return;
    store(s, slot, spec);
    if (!spec)
        return;
    const auto combo = parse(*spec);
    if (!combo)
        return;
    auto free_if_same = [&](Recording other) {
        if (other == slot)
            return;
        const auto held = slot_spec(s, other);
        if (held && parse(*held) == combo)
            store(s, other, std::nullopt);
    };
    for (uint8_t t = Recording::QuickOpen; t <= Recording::Selection; ++t)
        free_if_same({t, 0});
    for (uint8_t i = 0; i < kCaptureCount; ++i)
        free_if_same({Recording::Shot, i});
    for (uint8_t i = 0; i < kPlaceCount; ++i)
        free_if_same({Recording::Place, i});
}

bool Recorder::click(uint8_t target, uint8_t index) {
    const bool launcher = target >= Recording::QuickOpen && target <= Recording::Selection;
    if (recording_.target == target && (launcher || recording_.index == index))
        recording_ = {};
    else
        recording_ = {target, launcher ? uint8_t{0} : index};
    suspend(active());
    return active();
}

Recorder::Outcome Recorder::key_down(const KeyPress& press) {
    if (!active())
        return Outcome::Idle;
    const bool bare = !press.ctrl && !press.alt && !press.shift && !press.cmd;
    std::optional<std::string> spec;
    if (bare && press.key == "escape") {
        end();
        return Outcome::Cancelled;
    }
    if (!(bare && (press.key == "delete" || press.key == "backspace"))) {
        spec = spec_of(press);
        if (!spec)
            return Outcome::Ignored;
    }
    const Recording slot = recording_;
    settings::update([&](settings::Settings& s) { take(s, slot, spec); });
    end();
    return Outcome::Recorded;
}

void Recorder::end() {
    recording_ = {};
    suspend(false);
}

}  // namespace hotkeys
