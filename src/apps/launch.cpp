#include "apps/launch.h"

#include <filesystem>

#include "native/desktop_entry.h"
#include "settings/global.h"
#include "tools/spawn.h"
#include "tools/tools.h"

namespace apps {

kestrin::Result<Launch> launch_plan(const std::string& desktop_path, std::span<const std::string> paths) {
    auto entry = desktop_entry::read(desktop_path);
    if (!entry.ok())
        return entry.error();
    auto exec = entry->get("Exec");
    if (entry->get("Type") != "Application" || !exec || exec->empty())
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, "The entry starts no program.");
    desktop_entry::ExecContext context;
    context.name = entry->localized("Name", desktop_entry::message_locale()).value_or("");
    context.icon = entry->get("Icon").value_or("");
    context.desktop_file = desktop_path;
    auto argvs = desktop_entry::exec_argv_each(*exec, paths, context);
    if (!argvs.ok())
        return argvs.error();
    Launch plan;
    plan.argvs = std::move(*argvs);
    plan.name = context.name;
    if (plan.name.empty() && !plan.argvs.empty()) {
        const std::string& program = plan.argvs.front().front();
        plan.name = program.substr(program.rfind('/') + 1);
    }
    if (entry->flag("Terminal")) {
        const std::optional<std::string> terminal =
            settings::installed() ? settings::current().terminal : std::optional<std::string>{};
        for (auto& argv : plan.argvs) {
            auto wrapped = tools::in_terminal(argv, terminal);
            if (!wrapped)
                return kestrin::Error(kestrin::ErrorCode::NotFound,
                                      plan.name + " runs in a terminal, and no terminal is installed.");
            argv = std::move(*wrapped);
        }
    }
    plan.folder = entry->get("Path").value_or("");
    return plan;
}

kestrin::Status launch(const std::string& desktop_path, std::span<const std::string> paths) {
    auto plan = launch_plan(desktop_path, paths);
    if (!plan.ok())
        return plan.error();
    std::error_code ec;
    if (!plan->folder.empty() && !std::filesystem::is_directory(plan->folder, ec))
        return kestrin::Error(kestrin::ErrorCode::NotFound, plan->name + " didn't start: its folder isn't there.");
    for (const auto& argv : plan->argvs) {
        if (const std::string why = desktop_entry::why_not_runnable(argv.front()); !why.empty())
            return kestrin::Error(kestrin::ErrorCode::Io, plan->name + " didn't start: its program " + why + ".");
        // Bytes as they are: a name that isn't UTF-8 reaches the program unchanged.
        if (!tools::spawn_detached(argv, plan->folder).ok())
            return kestrin::Error(kestrin::ErrorCode::Io, plan->name + " didn't start.");
    }
    return kestrin::Ok{};
}

}  // namespace apps
