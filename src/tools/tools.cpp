#include "tools/tools.h"

#include <sys/stat.h>

#include <QtCore/QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "native/desktop_entry.h"
#include "settings/settings.h"
#include "tools/spawn.h"

Q_LOGGING_CATEGORY(tools_log, "tolvane.tools")

namespace tools {
namespace {

constexpr KnownTerminal kTerminals[] = {
    {"com.mitchellh.ghostty.desktop", "--working-directory=", true, "-e"},
    // kitty expands "$NAME" in its --directory: the working directory does it.
    {"kitty.desktop", "", false, ""},
    // WezTerm's own entry already says "start --cwd .": the working directory does it.
    {"org.wezfurlong.wezterm.desktop", "", false, "--"},
    {"Alacritty.desktop", "--working-directory", false, "-e"},
    {"foot.desktop", "--working-directory=", true, ""},
    {"com.gexperts.Tilix.desktop", "--working-directory=", true, "-e"},
    {"terminator.desktop", "--working-directory=", true, "-x"},
    {"org.gnome.Console.desktop", "--working-directory=", true, "--"},
    {"org.gnome.Terminal.desktop", "--working-directory=", true, "--"},
    {"org.kde.konsole.desktop", "--workdir", false, "-e"},
    {"xfce4-terminal.desktop", "--working-directory=", true, "-x"},
    {"mate-terminal.desktop", "--working-directory=", true, "-x"},
    {"lxterminal.desktop", "--working-directory=", true, "-e"},
    {"qterminal.desktop", "--workdir", false, "-e", Words::QuotedProgram},
    {"sakura.desktop", "--working-directory=", true, "-e", Words::ShellLine},
    // Terminology runs its -e argument through a shell.
    {"terminology.desktop", "--current-directory=", true, "-e", Words::ShellLine},
    {"debian-xterm.desktop", "", false, "-e"},
    {"xterm.desktop", "", false, "-e"},
    // uxterm hands its arguments to xterm.
    {"debian-uxterm.desktop", "", false, "-e"},
    {"rxvt-unicode.desktop", "-cd", false, "-e"},
};

constexpr std::string_view kEditors[] = {
    "dev.zed.Zed.desktop",
    "cursor.desktop",
    "code.desktop",
    "windsurf.desktop",
    "sublime_text.desktop",
    "codium.desktop",
    "org.gnome.TextEditor.desktop",
    "org.gnome.gedit.desktop",
    "org.kde.kate.desktop",
    "org.xfce.mousepad.desktop",
};

const KnownTerminal* terminal_of(std::string_view id) {
    for (const KnownTerminal& t : kTerminals) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

std::string_view id_of_file(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<Tool> tool_from(std::string_view id, std::span<const std::string> dirs, std::string_view locale) {
    auto path = desktop_entry::find_file(id, dirs);
    if (!path)
        return std::nullopt;
    auto entry = desktop_entry::read(*path);
    if (!entry.ok())
        return std::nullopt;
    if (entry->get("Type").value_or("Application") != "Application" || entry->flag("Hidden"))
        return std::nullopt;
    if (auto try_exec = entry->get("TryExec"); try_exec && !desktop_entry::program_exists(*try_exec)) {
        return std::nullopt;
    }
    auto argv = desktop_entry::exec_argv(entry->get("Exec").value_or(""), {});
    if (!argv.ok() || !desktop_entry::program_exists(argv->front()))
        return std::nullopt;

    std::string name = entry->localized("Name", locale).value_or("");
    if (name.empty())
        name = std::string(id.substr(0, id.rfind('.')));
    return Tool{std::move(name), std::move(*path), id};
}

// Path components for comparing: empty and "." components don't count.
std::pair<bool, std::vector<std::string_view>> components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        pos = end + 1;
    }
    return {!path.empty() && path.front() == '/', std::move(parts)};
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    size_t slash = p.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(p.substr(0, slash));
}

}  // namespace

std::span<const KnownTerminal> known_terminals() {
    return kTerminals;
}
std::span<const std::string_view> known_editors() {
    return kEditors;
}

std::vector<Tool> find_installed(bool editor, std::span<const std::string> data_dirs, std::string_view locale) {
    std::vector<Tool> out;
    auto add = [&](std::string_view id) {
        if (auto tool = tool_from(id, data_dirs, locale))
            out.push_back(std::move(*tool));
    };
    if (editor) {
        for (std::string_view id : kEditors)
            add(id);
    } else {
        for (const KnownTerminal& t : kTerminals)
            add(t.id);
    }
    return out;
}

std::vector<Tool> installed(bool editor) {
    // The lists stand while the applications folders of the same data folders
    // keep their change times. A folder changed within the last two seconds
    // of a reading may change again with the same time, so that reading is
    // not kept.
    struct Folder {
        std::string path;
        bool exists;
        struct timespec mtime;
        ino_t inode;
        bool operator==(const Folder& o) const {
            return path == o.path && exists == o.exists && mtime.tv_sec == o.mtime.tv_sec &&
                   mtime.tv_nsec == o.mtime.tv_nsec && inode == o.inode;
        }
    };
    static std::mutex mutex;
    static std::vector<Folder> stamp;
    static bool kept = false;
    static std::string locale_read;
    static std::vector<Tool> terminals, editors;

    const std::vector<std::string> dirs = desktop_entry::data_dirs();
    const std::string locale = desktop_entry::message_locale();
    std::vector<Folder> now_stamp;
    const auto read_at = std::chrono::system_clock::now();
    bool settled = true;
    for (const std::string& dir : dirs) {
        Folder f{dir + "/applications", false, {}, 0};
        struct stat st {};
        if (::stat(f.path.c_str(), &st) == 0) {
            f.exists = true;
            f.mtime = st.st_mtim;
            f.inode = st.st_ino;
            const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
            settled = settled && changed + std::chrono::seconds(2) < read_at;
        }
        now_stamp.push_back(std::move(f));
    }
    std::lock_guard lock(mutex);
    if (!kept || stamp != now_stamp || locale_read != locale) {
        terminals = find_installed(false, dirs, locale);
        editors = find_installed(true, dirs, locale);
        stamp = std::move(now_stamp);
        locale_read = locale;
    }
    kept = settled;
    return editor ? editors : terminals;
}

std::optional<Tool> choose(std::span<const Tool> tools, const std::optional<std::string>& setting) {
    if (tools.empty())
        return std::nullopt;
    if (setting) {
        auto it = std::find_if(tools.begin(), tools.end(), [&](const Tool& t) { return t.id == *setting; });
        if (it != tools.end())
            return *it;
    }
    return tools.front();
}

std::optional<Tool> chosen(bool editor, const std::optional<std::string>& setting) {
    return choose(installed(editor), setting);
}

std::optional<Tool> chosen(bool editor, const settings::Settings& settings) {
    return chosen(editor, editor ? settings.editor : settings.terminal);
}

namespace {

// `argv` run inside the terminal `tool`, by its entry's Exec line and the
// table's run option; none when the entry can't be read.
std::optional<std::vector<std::string>> inside(const Tool& tool, std::span<const std::string> argv) {
    const KnownTerminal* known = terminal_of(tool.id);
    if (!known)
        return std::nullopt;
    auto entry = desktop_entry::read(tool.path);
    if (!entry.ok())
        return std::nullopt;
    desktop_entry::ExecContext context;
    context.name = tool.name;
    context.desktop_file = tool.path;
    auto out = desktop_entry::exec_argv(entry->get("Exec").value_or(""), {}, context);
    if (!out.ok())
        return std::nullopt;
    if (!known->run.empty())
        out->emplace_back(known->run);
    switch (known->words) {
        case Words::Apart:
            out->insert(out->end(), argv.begin(), argv.end());
            break;
        case Words::ShellLine: {
            std::string line;
            for (const std::string& word : argv) {
                if (!line.empty())
                    line += ' ';
                line += '\'';
                for (char c : word)
                    line += c == '\'' ? std::string("'\\''") : std::string(1, c);
                line += '\'';
            }
            out->push_back(std::move(line));
            break;
        }
        case Words::QuotedProgram: {
            if (argv.empty())
                break;
            // Its quotes know no escapes: a program with a double quote in
            // its path goes in single quotes.
            const char quote = argv.front().find('"') == std::string::npos ? '"' : '\'';
            out->push_back(quote + argv.front() + quote);
            out->insert(out->end(), argv.begin() + 1, argv.end());
            break;
        }
    }
    return std::move(*out);
}

// The installed terminal that x-terminal-emulator leads to, by the program of
// its entry's Exec line; none when it leads to no terminal of the table.
const Tool* system_terminal(std::span<const Tool> terminals) {
    const auto link = desktop_entry::find_program("x-terminal-emulator");
    if (!link)
        return nullptr;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(*link, error);
    if (error)
        return nullptr;
    for (const Tool& t : terminals) {
        auto entry = desktop_entry::read(t.path);
        if (!entry.ok())
            continue;
        auto argv = desktop_entry::exec_argv(entry->get("Exec").value_or(""), {});
        if (!argv.ok())
            continue;
        const auto program = desktop_entry::find_program(argv->front());
        if (program && std::filesystem::canonical(*program, error) == target && !error)
            return &t;
    }
    return nullptr;
}

}  // namespace

std::optional<std::vector<std::string>> in_terminal(std::span<const std::string> argv, std::span<const Tool> terminals,
                                                    const std::optional<std::string>& setting) {
    if (setting) {
        const auto it =
            std::find_if(terminals.begin(), terminals.end(), [&](const Tool& t) { return t.id == *setting; });
        if (it != terminals.end())
            if (auto out = inside(*it, argv))
                return out;
    }
    // x-terminal-emulator hands "-e" on as it is, and not every terminal it
    // may lead to takes the words after it apart.
    if (const Tool* system = system_terminal(terminals))
        if (auto out = inside(*system, argv))
            return out;
    if (auto out = desktop_entry::in_terminal(argv))
        return out;
    // No terminal program on the path by a name the desktop uses: the
    // installed terminals of the table (GNOME Console, Ghostty, WezTerm, ...).
    for (const Tool& t : terminals)
        if (auto out = inside(t, argv))
            return out;
    return std::nullopt;
}

std::optional<std::vector<std::string>> in_terminal(std::span<const std::string> argv,
                                                    const std::optional<std::string>& setting) {
    return in_terminal(argv, installed(false), setting);
}

std::vector<std::string> targets(bool editor, std::span<const std::string> paths) {
    std::vector<std::string> out;
    std::vector<std::pair<bool, std::vector<std::string_view>>> seen;
    for (const std::string& path : paths) {
        std::string target = path;
        if (!editor && !is_directory(path)) {
            std::string parent = parent_of(path);
            if (!parent.empty())
                target = std::move(parent);
        }
        out.push_back(std::move(target));
        auto key = components(out.back());
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            out.pop_back();
        } else {
            seen.push_back(components(out.back()));
        }
    }
    return out;
}

kestrin::Result<Launch> launch_for(const std::string& entry_path, bool editor, const std::string& target) {
    auto entry = desktop_entry::read(entry_path);
    if (!entry.ok())
        return entry.error();
    const std::string exec = entry->get("Exec").value_or("");
    desktop_entry::ExecContext context;
    context.name = entry->localized("Name", desktop_entry::message_locale()).value_or("");
    context.icon = entry->get("Icon").value_or("");
    context.desktop_file = entry_path;

    Launch launch;
    if (editor) {
        const std::string one[] = {target};
        auto argv = desktop_entry::exec_argv(exec, one, context);
        if (!argv.ok())
            return argv.error();
        launch.argv = std::move(*argv);
        if (!desktop_entry::takes_files(exec))
            launch.argv.push_back(target);
        launch.workdir = entry->get("Path").value_or("");
        return launch;
    }

    auto argv = desktop_entry::exec_argv(exec, {}, context);
    if (!argv.ok())
        return argv.error();
    launch.argv = std::move(*argv);
    launch.workdir = target;
    if (const KnownTerminal* known = terminal_of(id_of_file(entry_path)); known && !known->flag.empty()) {
        if (known->joined) {
            launch.argv.push_back(std::string(known->flag) + target);
        } else {
            launch.argv.emplace_back(known->flag);
            launch.argv.push_back(target);
        }
    }
    return launch;
}

void open(const std::string& entry_path, bool editor, std::span<const std::string> paths) {
    for (const std::string& target : targets(editor, paths)) {
        auto launch = launch_for(entry_path, editor, target);
        if (!launch.ok()) {
            qCWarning(tools_log, "couldn't open %s: %s", target.c_str(), launch.error().text.c_str());
            continue;
        }
        if (auto started = spawn_detached(launch->argv, launch->workdir); !started.ok()) {
            qCWarning(tools_log, "%s", started.error().text.c_str());
        }
    }
}

}  // namespace tools
