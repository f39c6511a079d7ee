#pragma once
// Keystroke texts and their Linux keys: the one place where the modifier words
// of the application's key tables become Qt key combinations.
//
// A keystroke text is words joined by "-": "cmd", "ctrl", "alt" and "shift"
// are modifiers in any order, the last other word is the key (an empty word
// stands for the key "-"). Keys are names ("up", "enter", "backspace",
// "pageup", "f5", ...) or the character the key types ("n", "[", ">").
//
// Global shortcuts translate "cmd" to Super instead (global_key).
//
// Application bindings translate "cmd" to Ctrl, "ctrl" to Meta (Super), "alt"
// to Alt and "shift" to Shift; "ctrl-tab" and "ctrl-shift-tab" stay on Ctrl.
// Bindings that would land on a combination Linux desktops keep for themselves
// (Super+digit, Super+Tab, Ctrl+Alt+T, Ctrl+Alt+L, Ctrl+Alt+Backspace,
// Ctrl+Alt+Delete) take their key from one override table instead. The same
// table gives bindings the extra keys Linux users press for them (Delete,
// F2, Alt+arrows, Backspace, Ctrl+H), moves a binding off a key that such an
// alias needs, takes the key away from a binding whose key Linux
// applications use for something else, and gives a binding a key that counts
// only where that key's own binding finds no taker (Delete deletes for good
// in the Trash, where nothing moves to the Trash).
//
// Pure functions over QtCore types; any thread.

#include <QKeyCombination>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum Modifier : unsigned {
    kCmd = 1u << 0,
    kCtrl = 1u << 1,
    kAlt = 1u << 2,
    kShift = 1u << 3,
};

struct Keystroke {
    unsigned modifiers = 0;  // Modifier bits
    std::string key;         // lower-case key name or the typed character

    bool operator==(const Keystroke&) const = default;
};

// Parses a keystroke text; none for an empty text, a word after the key, an
// unknown key name or a repeated modifier.
std::optional<Keystroke> parse_keystroke(std::string_view text);
// The text in the order ctrl, alt, shift, cmd, key ("ctrl-alt-shift-cmd-k").
std::string keystroke_text(const Keystroke& keystroke);

// The Qt key of a key word; Qt::Key_unknown for an unknown word.
Qt::Key qt_key(std::string_view key);

// One entry of the override table: a keystroke (in keystroke_text order) and
// what happens to it on Linux. Instead: `key` is its key; Also: `key` is an
// extra key for it (an alias), next to its own; Unbound: it has no key (`key`
// is unused); Fallback: `key` reaches it only when the binding that holds
// `key` as its own key or alias finds no taker (see Binding::fallbacks).
struct KeyOverride {
    enum class Kind { Instead, Also, Unbound, Fallback };
    std::string_view keystroke;
    QKeyCombination key;
    std::string_view why;
    Kind kind = Kind::Instead;
};
const std::vector<KeyOverride>& key_overrides();

// The key that stands for "no key" (an Unbound keystroke's linux_key).
inline constexpr QKeyCombination kNoKey{Qt::Key_unknown};

// The Linux key of an application binding (override table applied); kNoKey
// for an Unbound keystroke.
QKeyCombination linux_key(const Keystroke& keystroke);
std::optional<QKeyCombination> linux_key(std::string_view text);
// The extra keys of a keystroke (the override table's Also entries), in
// table order.
std::vector<QKeyCombination> linux_aliases(const Keystroke& keystroke);
// The fallback keys of a keystroke (the override table's Fallback entries),
// in table order.
std::vector<QKeyCombination> linux_fallbacks(const Keystroke& keystroke);

// "Ctrl+Shift+N" style text of a Linux key: the modifiers in the order Ctrl,
// Alt, Shift, Super (Qt's Meta), then the key as Linux desktops write it
// ("Del", "PgUp", "Return", "F5", "N", ">").
std::string linux_key_text(QKeyCombination key);

// The text a menu (and every other place that shows the user a key of the
// application) writes for a key: linux_key_text, with Shift and an unshifted
// symbol read as the symbol Shift types (Ctrl+Shift+. is written Ctrl+>, as
// the key tables write it), so one command's key reads the same in every menu.
std::string menu_key(QKeyCombination key);

// The key of a global shortcut (hot keys recorded in the settings): "cmd" is
// Super (Qt's Meta), "ctrl" is Ctrl, "alt" Alt, "shift" Shift; no overrides
// (a combination the desktop holds is reported as taken when grabbed).
QKeyCombination global_key(const Keystroke& keystroke);

// True for a combination that Linux desktops reserve for themselves.
bool is_reserved(QKeyCombination key);
// True when `key` less one of its modifiers is a desktop key that can't be
// taken back: Alt+F4 closes the window, Ctrl+Alt+Backspace ends the X
// session, Ctrl+Alt+Delete logs out. A modifier let go early, or pressed
// late, gives theirs.
bool is_near_reserved(QKeyCombination key);

// The keys a key event may stand for, most literal first: the event as it
// came, Backtab read as Shift+Tab and the keypad's Enter as Return, and for a
// character typed with Shift both the character without Shift (for bindings
// such as "cmd->") and its unshifted key with Shift ("cmd-shift-]" typed as
// Ctrl+Shift+braceright). The shifted-character table is the US layout's.
std::vector<QKeyCombination> event_keys(int qt_key, Qt::KeyboardModifiers modifiers);

// An AppKit key equivalent (its character and modifier mask, as pop-up menu
// records carry them) as a keystroke: upper-case letters imply shift, the
// function-key characters become key names. None for an empty or unknown key.
inline constexpr uint64_t kAppKitShift = 1ull << 17;
inline constexpr uint64_t kAppKitControl = 1ull << 18;
inline constexpr uint64_t kAppKitOption = 1ull << 19;
inline constexpr uint64_t kAppKitCommand = 1ull << 20;
std::optional<Keystroke> from_appkit(std::u32string_view key, uint64_t mask);

}  // namespace ui
