#pragma once
// Running applications: one per process that has a client window, in the
// window manager's order, named after its desktop entry when one fits; this
// program's own process is left out.
// Built from the client-list cache (native/client_list.h), so asking per
// keystroke costs no X round trip; the process-to-entry answers are kept per
// process (id and start time) until the installed list changes.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/installed.h"
#include "native/client_list.h"

namespace apps {

struct Running {
    std::string name;  // the entry's shown name, else WM_CLASS's class, else the process name
    std::uint32_t pid = 0;
    std::string path;  // the desktop entry file, else the executable
    bool operator==(const Running&) const = default;
};

// What the system says about a process: its executable (resolved) and name.
struct Process {
    std::string exe;
    std::string comm;     // its whole name (native/process_name.h)
    std::string started;  // the start time field of /proc/PID/stat, to notice reused ids
};
using ProcessReader = std::function<std::optional<Process>(std::int32_t pid)>;
std::optional<Process> proc_process(std::int32_t pid);

// The entry that fits a window: StartupWMClass or the id's stem equal to the
// window's class or instance (ASCII case ignored), else the first entry whose
// program is the process's executable. Null when none fits.
const App* entry_for(const client_list::Client& client, const std::string& exe, const std::vector<App>& list);

// The running applications of a client list, other than this process (pure
// apart from `reader` and looking programs up on PATH).
std::vector<Running> running_from(const std::vector<client_list::Client>& clients, const std::vector<App>& list,
                                  const ProcessReader& reader);

// The session's running applications (shared watcher, installed list).
std::vector<Running> running_apps();
// Their paths (desktop entry files, else executables).
std::set<std::string> running_paths();

}  // namespace apps
