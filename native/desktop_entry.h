#pragma once
// freedesktop desktop entries (.desktop files): reading the [Desktop Entry]
// group, finding an entry by its desktop-file id in the XDG data folders, and
// turning an Exec line into an argument vector. The argument vector is meant
// for posix_spawn/QProcess; nothing here ever goes through a shell.
// Part of the platform layer (QtCore-free) so that both the tl_ functions and
// the application's modules read desktop entries the same way.
//
// Pure functions except read, find_file, data_dirs, program_exists and
// message_locale (which read the environment or files). No caching.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/result.h"

namespace desktop_entry {

// The keys of the [Desktop Entry] group. Values have the string escapes
// (\s \n \t \r \\) already resolved; localised keys keep their "[xx]" suffix.
struct Entry {
    std::map<std::string, std::string, std::less<>> keys;

    // The value of a key, or nullopt.
    std::optional<std::string> get(std::string_view key) const;
    // A boolean key ("true"/"false"); `fallback` when absent or malformed.
    bool flag(std::string_view key, bool fallback = false) const;
    // The best localised value of a key for a locale such as "de_DE.UTF-8@euro":
    // key[lang_COUNTRY@MOD], key[lang_COUNTRY], key[lang@MOD], key[lang], key.
    std::optional<std::string> localized(std::string_view key, std::string_view locale) const;
};

// The largest desktop entry file read; real ones are a few kilobytes.
inline constexpr std::size_t kMaxFileBytes = 1 << 20;

// Reads a desktop entry file's text. Fails on a file without a [Desktop Entry]
// group, on a line that is neither a comment, a group header nor key=value,
// and on an invalid key name.
kestrin::Result<Entry> parse(std::string_view text);
// The text of the file at `path`. Only a regular file (also through a link)
// of at most kMaxFileBytes is read; anything else (a FIFO, a device, a
// folder, a larger file) fails at once with ErrorCode::InvalidInput without
// waiting on it.
kestrin::Result<std::string> read_text(const std::string& path);
// read_text, then parse.
kestrin::Result<Entry> read(const std::string& path);

// Splits an Exec value into its words, resolving the quoting rules, and keeps
// field codes in place (unquoted "%f" stays "%f"). Fails on an unterminated
// quote, an invalid escape inside quotes, a field code inside quotes, and an
// empty line.
kestrin::Result<std::vector<std::string>> split_exec(std::string_view exec);

// What an Exec line's field codes expand to.
struct ExecContext {
    std::string name;          // %c
    std::string icon;          // %i ("--icon" <icon>; left out when empty)
    std::string desktop_file;  // %k (left out when empty)
};

// The argument vector for one launch with `paths` (local file paths). %f and
// %u take the single path (an error when more than one is given: see
// exec_argv_each); %F and %U take them all, %u/%U as file:// URIs; %% is a
// percent sign; the deprecated %d %D %n %N %v %m are dropped; a word that is
// only a field code expanding to nothing is dropped. Fails on an unknown
// field code, on %F/%U/%i not standing alone, on more than one file field
// code, and when the line has no program.
kestrin::Result<std::vector<std::string>> exec_argv(std::string_view exec, std::span<const std::string> paths,
                                                    const ExecContext& context = {});

// One argument vector per launch: one per path for %f/%u lines, one in total
// otherwise.
kestrin::Result<std::vector<std::vector<std::string>>> exec_argv_each(std::string_view exec,
                                                                      std::span<const std::string> paths,
                                                                      const ExecContext& context = {});

// Whether a valid Exec line has a file field code (%f %F %u %U).
bool takes_files(std::string_view exec);

// "file://" + the path with every byte outside the unreserved set and "/"
// percent-encoded.
std::string file_uri(std::string_view path);

// The XDG data folders in priority order: $XDG_DATA_HOME (~/.local/share),
// then $XDG_DATA_DIRS (/usr/local/share:/usr/share).
std::vector<std::string> data_dirs();

// The XDG config folders in priority order: $XDG_CONFIG_HOME (~/.config),
// then $XDG_CONFIG_DIRS (/etc/xdg).
std::vector<std::string> config_dirs();

// The file of a desktop-file id in <dir>/applications of the first data
// folder that has it ("kde4-foo.desktop" may also be kde4/foo.desktop).
std::optional<std::string> find_file(std::string_view id, std::span<const std::string> dirs);

// Whether `program` (absolute, or looked up in $PATH) is an executable file.
bool program_exists(std::string_view program);
// Its path: `program` itself when it holds a '/', else the first executable
// file of that name in an absolute $PATH folder; none when there is none.
std::optional<std::string> find_program(std::string_view program);

// Why `program` (as find_program takes it) can't be started, in words for
// the user: "can't be found" or "isn't allowed to run" (a file without the
// execute permission, or a folder); empty when it can be started.
std::string why_not_runnable(std::string_view program);

// The argument vector that runs `argv` inside a terminal window, for
// Terminal=true entries: the first installed of x-terminal-emulator (the
// system's chosen terminal on Debian), then well-known terminals, each with
// its own way of taking a command. None when no terminal is installed.
std::optional<std::vector<std::string>> in_terminal(std::span<const std::string> argv);

// The locale for localised keys: LC_ALL, LC_MESSAGES or LANG.
std::string message_locale();

}  // namespace desktop_entry
