#pragma once
// The launcher's Commands list: catalogue commands matching the query (or,
// after "quit", "force quit", "restart …", the running applications, and
// after "uninstall", the applications the uninstaller may take), with
// titles that say what choosing them will do now, without the ones that only
// repeat an answer of the same query, and with the front folder's repository
// actions. Any thread; the reads answer from the platform layer's cached
// copies (no bus call or child process per keystroke).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/installed.h"
#include "apps/running.h"
#include "awake/awake.h"
#include "commands/catalog.h"
#include "dev/repo.h"
#include "music/media.h"

namespace quick_panel {

struct CommandReads {
    std::function<std::int32_t()> wifi;  // 1 on, 0 off, -1 no Wi-Fi
    std::function<std::int32_t()> bluetooth_allowed;
    std::function<std::int32_t()> bluetooth;
    std::function<std::vector<std::string>()> bluetooth_inputs;
    std::function<std::vector<apps::Running>()> running;
    std::function<apps::List()> installed;
    // Whether the uninstaller may take the application of a desktop entry.
    std::function<bool(const std::string& entry)> uninstallable;
    // Whole seconds of the running screen recording; none when nothing records.
    std::function<std::optional<std::uint64_t>()> recording;
    // How the computer is being kept awake; none when it is not.
    std::function<std::optional<awake::Until>()> awake;
    static CommandReads system();
};

struct ScoredCommand {
    float score = 0;
    commands::Command command;
};

// At most 4 commands (9 after an application verb), best first; `levels`
// gives the volume and brightness for their rows' subtitles.
std::vector<ScoredCommand> command_list(std::string_view query, const std::vector<commands::Entry>& catalog,
                                        const CommandReads& reads, const media::Levels& levels,
                                        const std::optional<dev::Repo>& repo);

}  // namespace quick_panel
