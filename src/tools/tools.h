#pragma once
// The terminal applications and code editors installed on this computer, the
// one the user chose (settings keys `terminal` and `editor` hold a
// desktop-file id such as "org.gnome.Terminal.desktop"), and opening folders
// in a terminal or files in an editor.
//
// The installed lists are built from desktop entries in the XDG data folders
// and built again when an applications folder among them changes (any
// thread), so a tool installed or removed while the program runs is seen on
// the next look. Launching starts the
// program detached with an argument vector built from the entry's Exec line,
// never through a shell.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/result.h"

namespace settings {
struct Settings;
}

namespace tools {

struct Tool {
    std::string name;     // the entry's (localised) Name, shown as "Open in <name>"
    std::string path;     // the desktop entry file
    std::string_view id;  // its desktop-file id, from the known tables; what settings store
};

// How a terminal is told where to start: "--flag=DIR" (joined), "--flag DIR",
// or, with an empty flag, only by the working directory it is started in.
// `run` is the option after which the rest of its line is a command to run
// inside it; empty: the command follows its Exec line directly. `words` is
// how the command's words follow it.
enum class Words {
    Apart,          // each its own argument
    ShellLine,      // one argument, each word single-quoted: the terminal
                    // joins its arguments and splits them again, or hands
                    // them to a shell
    QuotedProgram,  // each its own argument, the first in double quotes (single
                    // ones when it holds a double quote): the terminal splits
                    // its first argument at spaces
};
struct KnownTerminal {
    std::string_view id;
    std::string_view flag;
    bool joined;
    std::string_view run;
    Words words = Words::Apart;
};

// The known tools in preference order.
std::span<const KnownTerminal> known_terminals();
std::span<const std::string_view> known_editors();

// The installed tools of a kind (editors when `editor`), in table order, from
// desktop_entry::data_dirs(): read again when one of their applications
// folders changed since the last call, else the list of that call.
std::vector<Tool> installed(bool editor);

// Builds the list from the given data folders: an entry counts when it reads,
// is an application, is not Hidden, and its TryExec and Exec programs exist.
std::vector<Tool> find_installed(bool editor, std::span<const std::string> data_dirs, std::string_view locale);

// The installed tool whose id equals `setting`; else the first installed one;
// none when the list is empty.
std::optional<Tool> choose(std::span<const Tool> tools, const std::optional<std::string>& setting);
// choose() over installed(editor).
std::optional<Tool> chosen(bool editor, const std::optional<std::string>& setting);
// The same with the setting `editor` or `terminal` of the record.
std::optional<Tool> chosen(bool editor, const settings::Settings& settings);

// The argument vector that runs `argv` inside the terminal the setting names
// when it is installed; else desktop_entry::in_terminal's choice (the system's
// terminal first, by the table's rule when it is a known terminal); else the
// first installed terminal of the table. None when no terminal is installed.
std::optional<std::vector<std::string>> in_terminal(std::span<const std::string> argv,
                                                    const std::optional<std::string>& setting);
// The same with the terminals given.
std::optional<std::vector<std::string>> in_terminal(std::span<const std::string> argv, std::span<const Tool> terminals,
                                                    const std::optional<std::string>& setting);

// The targets of an open request, first-seen order, duplicates (compared
// component by component) dropped. Editors take the paths as they are;
// terminals take folders as they are and a file's parent folder (a path with
// no parent stays).
std::vector<std::string> targets(bool editor, std::span<const std::string> paths);

struct Launch {
    std::vector<std::string> argv;
    std::string workdir;  // empty: inherit
};

// The launch that opens `target` with the desktop entry at `entry_path`.
// Terminals get the target as their working directory and, when the table has
// one, their directory option; editors get the target through the Exec line's
// file field code (appended when the line has none).
kestrin::Result<Launch> launch_for(const std::string& entry_path, bool editor, const std::string& target);

// Opens every target of `paths` with the application, each started detached.
// Failures are logged; nothing is returned.
void open(const std::string& entry_path, bool editor, std::span<const std::string> paths);

}  // namespace tools
