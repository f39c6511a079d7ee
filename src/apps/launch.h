#pragma once
// Starting an application from its desktop entry: the Exec line's field
// codes are expanded into argument vectors (native/desktop_entry.h) and each
// is started detached in the entry's Path folder. Never through a shell.
// Terminal=true entries run inside the user's terminal (the setting
// `terminal`), else the system's (tools::in_terminal).

#include <span>
#include <string>
#include <vector>

#include "kestrin/result.h"

namespace apps {

struct Launch {
    std::vector<std::vector<std::string>> argvs;  // one per process to start
    std::string folder;                           // working folder; empty: inherit
    std::string name;                             // the entry's Name, else the program's file name
};

// What launching the entry file with `paths` (local files, may be empty) runs.
// Fails for a Terminal=true entry when no terminal is installed.
kestrin::Result<Launch> launch_plan(const std::string& desktop_path, std::span<const std::string> paths = {});

// Starts the plan's processes; the error text of the first that didn't start,
// naming the application and, where it is known, why (its program can't be
// found or isn't allowed to run, its Path folder isn't there).
kestrin::Status launch(const std::string& desktop_path, std::span<const std::string> paths = {});

}  // namespace apps
