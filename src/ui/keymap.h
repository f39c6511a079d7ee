#pragma once
// The application's key map: bindings of keystrokes to action names, each in
// an optional key context ("Finder", "Browser", "split", "Utility"), and the
// choice of the binding that a key event on a focus path means.
//
// Matching: the focus path runs from the window (depth 0) to the focused
// widget; each element declares zero or more context words. A binding with a
// context matches at the deepest element declaring that word; a binding
// without one matches everywhere, below every context. The deepest match wins;
// between equally deep matches the later binding wins.
//
// Main thread only (the map is filled at start-up and read by the dispatcher).

#include <QKeyCombination>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keys.h"

namespace ui {

struct Binding {
    Keystroke keystroke;
    QKeyCombination key;                        // the Linux key; kNoKey when the keystroke has none on Linux
    std::string action;                         // registered action name, e.g. "browser::NewTab"
    std::string context;                        // empty: no context
    std::vector<QKeyCombination> aliases = {};  // extra Linux keys (linux_aliases)
    // Keys that reach this binding only when the binding holding them as its
    // own key or alias finds no taker (linux_fallbacks); not among keys().
    std::vector<QKeyCombination> fallbacks = {};

    // The key, when it has one, then the aliases.
    std::vector<QKeyCombination> keys() const;
};

// A binding from texts; none when the keystroke cannot be parsed.
std::optional<Binding> make_binding(std::string_view keystroke, std::string_view action, std::string_view context = {});

class Keymap {
public:
    // Adds bindings in order; unparsable keystrokes are skipped and returned.
    std::vector<std::string> add(const std::vector<std::tuple<std::string, std::string, std::string>>& rows);
    void add(Binding binding);

    const std::vector<Binding>& bindings() const { return bindings_; }
    // Bindings of one action, in the order added.
    std::vector<const Binding*> for_action(std::string_view action) const;

    // The binding that `keys` (see event_keys) mean on a path whose elements
    // declare `contexts` (index 0 is the window). `min_depth` leaves out
    // matches shallower than it (-1 admits bindings without context). With
    // `fallback` the bindings' fallback keys are matched instead of their
    // keys: the binding a key means when the one it first meant found no taker.
    const Binding* match(const std::vector<QKeyCombination>& keys,
                         const std::vector<std::vector<std::string>>& contexts, int min_depth = -1,
                         bool fallback = false) const;

    // The application's key map.
    static Keymap& app();

private:
    std::vector<Binding> bindings_;
};

// Collisions in a merged table, one sentence each: two different keystrokes on
// the same Linux key (aliases included), one keystroke in one context bound to
// two actions, a binding on a key the desktop reserves, or a fallback key that
// no other binding holds or that two bindings fall back to. Empty when the
// table is sound.
std::vector<std::string> key_conflicts(const std::vector<Binding>& bindings);

}  // namespace ui
