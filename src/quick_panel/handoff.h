#pragma once
// The launcher's folder hand-off: after a folder was chosen, or an item is to
// be revealed, show it in the file-manager tab the launcher was opened over,
// or in a new window when that tab is gone. Runs once, as a deferred step on
// the UI thread, after the panel closed.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quick_panel/quick_panel.h"

namespace quick_panel {

// The folder of a path: the path without its last component; none for "/",
// "" and a single relative name.
std::optional<std::string> parent_folder(std::string_view path);

// (folder to show, item to select) for a path: with reveal and a parent, the
// parent with the path selected; otherwise the path itself, nothing selected.
std::pair<std::string, std::optional<std::string>> handoff_target(const std::string& path, bool reveal);

struct Handoff {
    std::string path;
    std::optional<Origin> origin;
    bool reveal = false;
    std::function<void(const std::string& folder, const std::optional<std::string>& select)> open_window;

    void run() const;
};

}  // namespace quick_panel
