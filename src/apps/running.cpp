#include "apps/running.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "apps/names.h"
#include "native/desktop_entry.h"
#include "native/process_name.h"

namespace apps {
namespace {

std::string stem_of(const App& app) {
    return app.id.ends_with(".desktop") ? app.id.substr(0, app.id.size() - 8) : app.id;
}

// The resolved executable of an entry's program; cached per program text.
std::string resolved_program(const std::string& program) {
    static std::mutex mutex;
    static std::map<std::string, std::string> known;
    std::lock_guard lock(mutex);
    auto it = known.find(program);
    if (it != known.end())
        return it->second;
    std::string out;
    if (auto path = desktop_entry::find_program(program)) {
        std::error_code ec;
        auto canonical = std::filesystem::canonical(*path, ec);
        out = ec ? *path : canonical.string();
    }
    known.emplace(program, out);
    return out;
}

}  // namespace

std::optional<Process> proc_process(std::int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const std::string proc = "/proc/" + std::to_string(pid);
    Process p;
    std::error_code ec;
    p.exe = std::filesystem::read_symlink(proc + "/exe", ec).string();
    p.comm = process_name::whole(proc, p.exe);
    std::string stat;
    std::getline(std::ifstream(proc + "/stat"), stat);
    // Field 22 (starttime) counts from after the ")" that ends the name.
    if (auto close = stat.rfind(')'); close != std::string::npos) {
        std::istringstream in(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 22 && in >> field; ++i)
            if (i == 22)
                p.started = field;
    }
    if (p.comm.empty() && p.exe.empty())
        return std::nullopt;
    return p;
}

const App* entry_for(const client_list::Client& client, const std::string& exe, const std::vector<App>& list) {
    for (const App& app : list) {
        for (const std::string* c : {&client.wm_class, &client.wm_instance}) {
            if (c->empty())
                continue;
            if (same_ascii_case(app.wm_class, *c) || same_ascii_case(stem_of(app), *c))
                return &app;
        }
    }
    if (!exe.empty()) {
        for (const App& app : list)
            if (!app.program.empty() && resolved_program(app.program) == exe)
                return &app;
    }
    return nullptr;
}

std::vector<Running> running_from(const std::vector<client_list::Client>& clients, const std::vector<App>& list,
                                  const ProcessReader& reader) {
    const std::int32_t own = ::getpid();
    std::vector<Running> out;
    std::set<std::int32_t> seen;
    for (const auto& client : clients) {
        // This program's own windows: it is no application to quit or restart.
        if (client.pid <= 0 || client.pid == own || !seen.insert(client.pid).second)
            continue;
        auto process = reader(client.pid);
        if (!process)
            continue;  // gone already
        Running r;
        r.pid = static_cast<std::uint32_t>(client.pid);
        if (const App* app = entry_for(client, process->exe, list)) {
            r.name = app->name;
            r.path = app->path;
        } else {
            r.name = !client.wm_class.empty() ? client.wm_class : process->comm;
            r.path = process->exe;
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<Running> running_apps() {
    auto& watcher = client_list::shared();
    const auto clients = watcher.clients();
    auto& installed = shared();
    const List list = installed.list();
    // Answers per process, kept while the installed list stays the same.
    struct Known {
        std::string started;
        std::optional<Running> running;
    };
    static std::mutex mutex;
    static std::map<std::int32_t, Known> known;
    static std::uint64_t known_generation = 0;
    std::lock_guard lock(mutex);
    if (known_generation != installed.generation()) {
        known.clear();
        known_generation = installed.generation();
    }
    std::vector<Running> out;
    std::set<std::int32_t> seen;
    std::map<std::int32_t, Known> next;
    for (const auto& client : *clients) {
        if (client.pid <= 0 || !seen.insert(client.pid).second)
            continue;
        auto process = proc_process(client.pid);
        if (!process)
            continue;
        auto k = known.find(client.pid);
        if (k == known.end() || k->second.started != process->started) {
            auto one = running_from({client}, *list, [&](std::int32_t) { return process; });
            Known fresh{process->started, one.empty() ? std::nullopt : std::optional(one.front())};
            k = known.insert_or_assign(client.pid, std::move(fresh)).first;
        }
        next[client.pid] = k->second;
        if (k->second.running)
            out.push_back(*k->second.running);
    }
    known = std::move(next);
    return out;
}

std::set<std::string> running_paths() {
    std::set<std::string> out;
    for (auto& r : running_apps())
        out.insert(std::move(r.path));
    return out;
}

}  // namespace apps
