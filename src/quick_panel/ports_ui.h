#pragma once
// The launcher's ports as the application fills them: the search handle, the
// row layout and ghost completion of the view, the clipboard, opening files,
// addresses and applications (argument vectors, never a shell), pasting into
// the window the panel took the focus from, the frecency store and the
// notice card. Applications start through apps::launch.
//
// Main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "quick_panel/quick_panel.h"

namespace quick_panel {

using Producer = std::function<Output(std::string query, Mode mode, const search::Search* search, Extra extra,
                                      const ui::StopFlag& stop)>;
using Note = std::function<void(const std::string& title, const std::string& detail)>;

// The producer's own ports (results, folding, the ghost hint, running
// applications) come from set_producer_ports; `produce` replaces its producer
// when given (tests).
Ports app_ports(Producer produce, Note note);

// Asks for the password of a Wi-Fi network to join, in a dialog whose field
// hides what is typed (main thread); none when the user cancels.
std::optional<std::string> ask_wifi_password(const std::string& network);

// Moves a file to the Trash from the launcher: remembered for Put Back and on
// the undo list of the front file window's focused tab (so its Ctrl+Z puts
// it back), or on the launcher's own list when no file window is open. None
// on success, else the error's text.
std::optional<std::string> trash_from_launcher(const std::string& path);
// Puts back what the newest launcher trash moved, through the tab's history
// when it went there and is still its newest entry (none when done or nothing
// was left to undo, else the error's text).
std::optional<std::string> undo_launcher_trash();

// Removes a capture for good when it is a plain file directly inside
// `capture_folder` (links and paths leading elsewhere are refused).
bool delete_capture(const std::string& path, const std::filesystem::path& capture_folder);

}  // namespace quick_panel

namespace quick_panel {

using OpenWindow = std::function<void(const std::string& folder, const std::optional<std::string>& select)>;

// Once at start-up: every new panel gets the application's ports, its rows
// from the result producer, its notices through `note` and the new file
// window for a chosen folder or a revealed item (when no tab of its own is
// there to show it) through `open_window`. The installed applications are
// read by the start-up step that follows the first window.
void install(Note note, OpenWindow open_window);

}  // namespace quick_panel
