#pragma once
// The application's own actions (tolvane::, menus::, about::) and the menu bar
// built from menus.h on Qt: each item dispatches its action like its key, shows
// the key bound to it, and is greyed while nothing would handle the action.
// The five editing items also drive a focused text field's own copy, paste,
// select all, undo and redo.
//
// Main thread only.

class QMainWindow;
class QMenuBar;

namespace startup {

// Application-wide handlers of tolvane::Quit, CloseAllWindows, CloseWindow,
// finder::OpenSettings, tolvane::OpenDiskUsage and tolvane::ShowWelcome (the
// last three only while their window exists).
void install_application_actions();
// Binds cmd-q and cmd-w (utility windows).
void bind_application_keys();
// Quits as tolvane::Quit does: at once with no job running, else once the
// user has said so and the stopped jobs have ended.
void quit_asking_first();

}  // namespace startup

namespace menus {

// The menu module's handlers and keys, and the menu bar model (titles fixed
// from now on). Attaches the bar to windows opened before.
void set();
// Gives a window its menu bar (Linux has one per window). Does nothing before set().
void attach(QMainWindow* window);

}  // namespace menus
