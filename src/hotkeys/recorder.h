#pragma once
// The shortcut recorder behind the settings window's shortcut fields: a click
// starts or stops recording (global hot keys are suspended meanwhile), a key
// press becomes a shortcut text that is stored in its slot, freed from every
// other slot holding the same combination, and saved. QtCore only.

#include <cstdint>
#include <optional>
#include <string>

#include "settings/settings.h"

namespace hotkeys {

// Which slot is being recorded.
struct Recording {
    enum Target : uint8_t {
        Shot = 0,  // index: screenshot action 0..7
        QuickOpen = 1,
        Clipboard = 2,
        Emoji = 3,
        Selection = 4,
        Place = 5,  // index: window place 0..22
        Nothing = 6,
    };
    uint8_t target = Nothing;
    uint8_t index = 0;
    bool operator==(const Recording&) const = default;
};

// One key press as the recorder sees it: the key's name ("a", "?", "space",
// "f6", "escape", ...) and the modifiers under the global mapping (Super is
// cmd).
struct KeyPress {
    std::string key;
    bool ctrl = false, alt = false, shift = false, cmd = false;
};

// The recorder's name of a Qt key (Qt::Key): "a", "?", "space", "f6",
// "escape", ...; empty for keys it doesn't name (modifiers alone, media keys).
std::string key_name(int qt_key);

// The shortcut text a key press records, in the order ctrl, alt, shift, cmd,
// key; none when the press can't be a shortcut (no key code, or no ctrl, alt
// or cmd except for function keys alone or with shift).
std::optional<std::string> spec_of(const KeyPress& press);

// Stores the shortcut text (none clears) in the slot, and clears every other slot whose
// shortcut is the same combination (compared parsed, so "cmd-alt-k" and
// "alt-cmd-k" are one).
void take(settings::Settings& s, Recording slot, const std::optional<std::string>& spec);
// The shortcut text a slot holds now.
std::optional<std::string> slot_spec(const settings::Settings& s, Recording slot);

class Recorder {
public:
    // A click on the field of slot (target, index): starts recording there, or
    // stops when that slot is being recorded. Suspends or resumes hot keys.
    // True when recording is on afterwards.
    bool click(uint8_t target, uint8_t index);

    enum class Outcome { Idle, Ignored, Cancelled, Recorded };
    // A key press while recording: escape alone cancels, delete or backspace
    // alone clears the slot, a usable combination is recorded; each of these
    // ends recording, updates the settings (which saves them) and resumes hot
    // keys. Idle when nothing is being recorded.
    Outcome key_down(const KeyPress& press);

    const Recording& recording() const { return recording_; }
    bool active() const { return recording_.target != Recording::Nothing; }

private:
    void end();
    Recording recording_;
};

}  // namespace hotkeys
