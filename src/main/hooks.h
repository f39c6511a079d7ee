#pragma once
// What the application shell calls in features that plug into it: the browser
// window, onboarding, the settings and Disk Usage windows, the notice card,
// the drawable count, the package test. Each feature sets its hook in
// startup::wire (steps_ui.cpp), before the run sequence runs: the application
// actions look at the hooks when they are installed. Until a feature exists the
// shell uses the stand-in named below, or leaves the feature out (its menu
// items show greyed).
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrin/result.h"

namespace search {
class Search;
}

namespace startup {

struct Hooks {
    // Starts the search service; runs in the process entry before the
    // application object exists. The handle, or the engine's error text.
    // Unset: search is off.
    std::function<kestrin::Result<std::shared_ptr<search::Search>>()> start_search;
    // A new file-manager window on `folder`, selecting `item` when given.
    // Stand-in: a plain window showing the folder's path.
    std::function<void(const std::string& folder, const std::optional<std::string>& item)> open_window;
    // A new file-manager window on `folder` with `items` selected once
    // listed. Unset: open_window with the first item.
    std::function<void(const std::string& folder, const std::vector<std::string>& items)> open_window_selecting;
    // The first-run welcome window; unset: not available.
    std::function<void()> open_onboarding;
    // The settings window; unset: not available.
    std::function<void()> open_settings;
    // The Disk Usage window on a page code; unset: not available.
    std::function<void(int page)> open_disk_usage;
    // The application-wide notice card. Stand-in: a small self-closing card.
    std::function<void(const std::string& title, const std::string& detail)> notice;
    // The number of drawables per window (2 lean, 3 otherwise). Stand-in: kept only.
    std::function<void(int count)> set_drawables;
    // Ends the application (after Quit was confirmed). Default: QCoreApplication::quit.
    std::function<void()> quit;
    // Whether a folder is shown as one item. Stand-in: never.
    std::function<bool(const std::string& path)> is_package;
    // The launcher panel searching a text (empty: the panel as the hot key
    // opens it), from the command line; unset: not available.
    std::function<void(const std::string& query)> quick_open;
};

Hooks& hooks();

// The folder of a new window: the setting new_window_folder when it names a
// folder, else the home folder, else "/".
std::string new_window_folder();

}  // namespace startup
