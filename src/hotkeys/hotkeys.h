#pragma once
// Global hot keys: the shortcut texts the settings keep ("cmd-space",
// "shift-cmd-4"), their parsing into a key code and modifier mask, the
// registration under an id (0 to 127) through the platform layer, the
// suspension while a shortcut is being recorded, the display label, and the
// dispatcher that turns a press into the feature's action.
//
// A shortcut is words joined by "-": "cmd", "alt", "shift" and "ctrl" are
// modifiers in any order; the last other word is the key (an empty word is the
// key "-"). On Linux "cmd" is Super, "ctrl" Control, "alt" Alt.
//
// Main thread, except on_pressed (any thread).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hotkeys {

// Modifier masks.
inline constexpr uint32_t kCmd = 256;
inline constexpr uint32_t kShift = 512;
inline constexpr uint32_t kAlt = 2048;
inline constexpr uint32_t kCtrl = 4096;

// Ids of the features.
inline constexpr uint32_t kQuickOpen = 1;
inline constexpr uint32_t kClipboardHistory = 2;
inline constexpr uint32_t kEmoji = 3;
inline constexpr uint32_t kSelectedText = 4;
// Held only while a card in the screen corner, a pinned shot or the
// recording bar shows: puts the keyboard on the newest card, else the
// recording bar, else the newest pin.
inline constexpr uint32_t kFocusCard = 5;
inline constexpr const char* kFocusCardKeys = "shift-cmd-enter";
inline constexpr uint32_t kFirstCapture = 10;  // + shots action 0..7
inline constexpr uint32_t kFirstPlace = 40;    // + window place 0..22
inline constexpr int kCaptureCount = 8;
inline constexpr int kPlaceCount = 23;

struct Combo {
    uint32_t key_code = 0;
    uint32_t modifiers = 0;
    bool operator==(const Combo&) const = default;
};

// The key code of a key word ("a", "space", "f5", ...); none when the word
// isn't a key.
std::optional<uint32_t> key_code(std::string_view word);
// The combination a spec stands for; none when it doesn't parse.
std::optional<Combo> parse(std::string_view spec);
// The display form: "shift-cmd-4" -> "⇧⌘4", "cmd-space" -> "⌘Space".
std::string label(std::string_view spec);
// The key alone as label() draws it: "left" -> "←", "space" -> "Space", "f5" -> "F5".
std::string key_symbol(std::string_view spec);
// The keys a global shortcut takes here, modifiers first, as Linux desktops
// name them: "shift-cmd-4" -> {"Shift", "Super", "4"}.
std::vector<std::string> linux_keys(std::string_view spec);
// Keys as a Linux desktop writes a combination: joined by "+".
std::string join_keys(const std::vector<std::string>& keys);
// join_keys(linux_keys(spec)): "shift-cmd-4" -> "Shift+Super+4", "ctrl-alt-left" -> "Ctrl+Alt+Left".
std::string linux_label(std::string_view spec);

// Registers the shortcut text under the id, or removes the id when it is none. True
// when spec is none, or it parses and the system accepted it; false when it
// doesn't parse, another id holds the combination or another application
// does (the id is then unregistered). While suspended only the remembered
// table changes (true, unless another id holds the combination).
bool set(uint32_t id, const std::optional<std::string>& spec);
// The combination remembered for the id (registered, or to be registered
// again when suspension ends); none when the id holds nothing.
std::optional<Combo> held(uint32_t id);
// True unregisters every remembered hot key, false registers them again.
// Repeating the current state does nothing.
void suspend(bool on);
bool suspended();

// The platform call registering (key_code -1: removing) a hot key. Tests
// replace it; the default is tl_hot_key_set.
using Registrar = std::function<bool(uint32_t id, int32_t key_code, uint32_t modifiers)>;
void set_registrar(Registrar registrar);
// Forgets the remembered table, the suspension and init's channel (tests).
void reset_for_tests();

// What the dispatcher calls for each feature's press. A feature that exists
// sets its handler during start-up; an unset one leaves a line in the log
// saying what isn't built yet.
struct Handlers {
    // The launcher in a mode: 0 normal (opens or hides it), 1 clipboard
    // history, 2 emoji and symbols.
    std::function<void(int mode)> launcher;
    // The launcher's selected-text flow for the front application's pid.
    std::function<void(int32_t pid)> launcher_selection;
    // Screenshot action 0..7.
    std::function<void(int action)> capture;
    // Window place 0..22.
    std::function<void(int place)> snap;
    // The keyboard to the newest card, the recording bar or a pin.
    std::function<void()> focus_card;
    // Whether other applications may be read and controlled; `prompt` asks.
    std::function<bool(bool prompt)> accessibility;
    // The front application's pid, -1 when unknown.
    std::function<int32_t()> front_pid;
};
Handlers& handlers();

// Runs the feature of a pressed id (main thread).
void dispatch(uint32_t id);

// The plain callback given to the platform layer: queues the id for the
// dispatcher; dropped before init.
void on_pressed(uint32_t id);
// At start-up: the channel, the platform listener and the dispatcher. Later
// calls do nothing.
void init();

}  // namespace hotkeys
