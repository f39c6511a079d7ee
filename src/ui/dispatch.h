#pragma once
// Key and action dispatch for Qt Widgets, in place of QShortcut (which can't
// express key contexts and fires neither of two shortcuts on one key).
//
// Widgets declare key contexts (set_key_context(w, "Browser split")) and
// action handlers (on_action). One application-level event filter turns each
// key press into the binding its focus path means (see Keymap::match) and
// dispatches that action along the path: first the capture phase from the
// window down to the focused widget, then the bubble phase back up, then the
// application-wide handlers. A handler that answers true stops the dispatch.
// A key whose action nobody handles goes to the binding that falls back to
// that key, if one does (Binding::fallbacks). Keys that match no binding, or
// whose actions nobody handles, go on to the focused widget as usual (so
// type-to-select and text editing keep working).
// A focused text field keeps the keys it uses itself (Qt's ShortcutOverride
// answer, and Return/Enter for editable fields): then only bindings declared
// on the field itself apply.
//
// Main thread only.

#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/actions.h"
#include "ui/keymap.h"

namespace ui {

enum class Phase { Capture, Bubble };

// true when the handler acted and the dispatch stops here.
using Handler = std::function<bool(const Action&)>;

// Registers a handler on `owner` for the action `name`; dropped with owner.
// `enabled`, when given, works as enable_action_when does for this handler.
void on_action(QWidget* owner, std::string name, Handler handler, Phase phase = Phase::Bubble,
               std::function<bool()> enabled = {});
// Makes owner's handlers for `name` count only while `enabled` answers true:
// otherwise dispatch passes them by and can_dispatch (a menu row's enabled
// state) doesn't count them.
void enable_action_when(QWidget* owner, std::string_view name, std::function<bool()> enabled);
// Gives owner's handlers for `name` a title that depends on their state (the
// Edit menu's "Undo Move of “a.txt”"); menus ask it with action_title.
void title_action_when(QWidget* owner, std::string_view name, std::function<std::string()> title);
// The title of the first enabled handler of `name` on target's path that has
// one (bubble order: target first); none when none does.
std::optional<std::string> action_title(std::string_view name, QWidget* target);
// Application-wide handler, run after every widget had its chance. One per
// action name; a second registration replaces the first.
void on_app_action(std::string name, std::function<void(const Action&)> handler);

// Space-separated context words of a widget ("Browser split"); "" clears.
void set_key_context(QWidget* widget, const QString& words);

// The focus home of a window: `home()` (a widget inside `area`, or null) owns
// the keyboard focus whenever the window is active and no widget of `area`
// holds it: at the first show, on activation, and once a menu, sheet or
// prompt that had the focus closes. Actions of the window start from the
// focused widget while it lies in `area`, else from the home, so the
// window's commands don't depend on what else (the menu bar, nothing) took
// the focus. One home per window; a second call replaces the first.
void set_focus_home(QWidget* window, QWidget* area, std::function<QWidget*()> home);

// The widget the actions of `window` start from: its focus widget, or its
// home while the focus lies outside the home's area (the window itself
// without either).
QWidget* dispatch_target_in(QWidget* window);
// The widget dispatch starts from: dispatch_target_in of the focused widget's
// window, else of the active window.
QWidget* dispatch_target();
// Dispatches along target's path (target null: dispatch_target()). True when
// some handler acted.
bool dispatch(const Action& action, QWidget* target = nullptr);
// Whether some handler on target's path or the application would take `name`.
bool can_dispatch(std::string_view name, QWidget* target = nullptr);

// Installs the key filter on the application, reading `keymap`.
void install_key_dispatcher(const Keymap& keymap = Keymap::app());

}  // namespace ui
