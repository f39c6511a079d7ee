#include "native/desktop_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "kestrin/fs.h"

namespace desktop_entry {
namespace {

using kestrin::Error;
using kestrin::ErrorCode;

Error invalid(std::string text) {
    return Error(ErrorCode::InvalidInput, std::move(text));
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool valid_key(std::string_view key) {
    size_t bracket = key.find('[');
    std::string_view base = key.substr(0, bracket);
    if (base.empty())
        return false;
    for (char c : base) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    if (bracket == std::string_view::npos)
        return true;
    return key.back() == ']' && key.size() > bracket + 2 && key.find('[', bracket + 1) == std::string_view::npos;
}

// The string escapes of desktop entry values; unknown escapes stay as written.
std::string unescape_value(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out.push_back(v[i]);
            continue;
        }
        char c = v[++i];
        switch (c) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                out.push_back('\\');
                out.push_back(c);
                break;
        }
    }
    return out;
}

bool is_regular_executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string env_or(const char* name, std::string_view fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(fallback);
}

std::vector<std::string> split_colons(std::string_view list) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(':', pos);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > pos)
            out.emplace_back(list.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// An XDG base folder list: the absolute $home_var (else $HOME + home_default),
// then the absolute entries of $list_var (else list_default).
std::vector<std::string> base_dirs(const char* home_var, std::string_view home_default, const char* list_var,
                                   std::string_view list_default) {
    std::vector<std::string> dirs;
    std::string own = env_or(home_var, "");
    if (own.empty() || own[0] != '/') {
        std::string home = env_or("HOME", "");
        own = home.empty() ? std::string() : home + std::string(home_default);
    }
    if (!own.empty())
        dirs.push_back(std::move(own));
    for (std::string& d : split_colons(env_or(list_var, list_default))) {
        if (d[0] == '/')
            dirs.push_back(std::move(d));
    }
    return dirs;
}

// Which file field code a word of split_exec holds alone, or 0.
char lone_code(const std::string& word) {
    return word.size() == 2 && word[0] == '%' && word[1] != '%' ? word[1] : 0;
}

bool has_field_code(const std::string& word) {
    for (size_t i = 0; i + 1 < word.size(); ++i) {
        if (word[i] == '%' && word[++i] != '%')
            return true;
    }
    return false;
}

bool is_file_code(char c) {
    return c == 'f' || c == 'F' || c == 'u' || c == 'U';
}

// The number of %f %F %u %U in split_exec's words; `single` tells whether one
// of them is %f or %u.
int count_file_codes(const std::vector<std::string>& words, bool* single) {
    int count = 0;
    for (const std::string& w : words) {
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            if (w[i] != '%')
                continue;
            char code = w[++i];
            if (is_file_code(code)) {
                ++count;
                *single = *single || code == 'f' || code == 'u';
            }
        }
    }
    return count;
}

}  // namespace

std::optional<std::string> Entry::get(std::string_view key) const {
    auto it = keys.find(key);
    if (it == keys.end())
        return std::nullopt;
    return it->second;
}

bool Entry::flag(std::string_view key, bool fallback) const {
    auto v = get(key);
    if (v == "true")
        return true;
    if (v == "false")
        return false;
    return fallback;
}

std::optional<std::string> Entry::localized(std::string_view key, std::string_view locale) const {
    std::string_view lang = locale, country, modifier;
    if (size_t at = lang.find('@'); at != std::string_view::npos) {
        modifier = lang.substr(at + 1);
        lang = lang.substr(0, at);
    }
    if (size_t dot = lang.find('.'); dot != std::string_view::npos)
        lang = lang.substr(0, dot);
    if (size_t us = lang.find('_'); us != std::string_view::npos) {
        country = lang.substr(us + 1);
        lang = lang.substr(0, us);
    }
    std::vector<std::string> tries;
    const std::string l(lang), c(country), m(modifier);
    if (!l.empty() && l != "C" && l != "POSIX") {
        if (!c.empty() && !m.empty())
            tries.push_back(l + "_" + c + "@" + m);
        if (!c.empty())
            tries.push_back(l + "_" + c);
        if (!m.empty())
            tries.push_back(l + "@" + m);
        tries.push_back(l);
    }
    for (const std::string& t : tries) {
        if (auto v = get(std::string(key) + "[" + t + "]"))
            return v;
    }
    return get(key);
}

kestrin::Result<Entry> parse(std::string_view text) {
    Entry entry;
    bool seen_main_group = false;
    bool in_main_group = false;
    bool in_any_group = false;
    size_t pos = 0;
    int line_no = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++line_no;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return invalid("line " + std::to_string(line_no) + " isn't a valid group header");
            std::string_view name = line.substr(1, line.size() - 2);
            if (name == "Desktop Entry" && seen_main_group)
                return invalid("the Desktop Entry group appears twice");
            in_any_group = true;
            in_main_group = name == "Desktop Entry";
            seen_main_group = seen_main_group || in_main_group;
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || !in_any_group) {
            return invalid("line " + std::to_string(line_no) + " isn't a key, a group or a comment");
        }
        std::string_view key = trim(line.substr(0, eq));
        if (!valid_key(key))
            return invalid("line " + std::to_string(line_no) + " has an invalid key");
        if (!in_main_group)
            continue;
        entry.keys.emplace(std::string(key), unescape_value(trim(line.substr(eq + 1))));
    }
    if (!seen_main_group)
        return invalid("there is no Desktop Entry group");
    return entry;
}

kestrin::Result<std::string> read_text(const std::string& path) {
    // O_NONBLOCK: opening a FIFO doesn't wait for a writer; the type is then
    // checked on the open file, so a swap after a stat can't slip through.
    kestrin::fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return kestrin::errno_error(errno, "couldn't open " + path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return kestrin::errno_error(errno, "couldn't read " + path);
    if (!S_ISREG(st.st_mode))
        return invalid(path + " isn't a regular file");
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes)
        return invalid(path + " is larger than " + std::to_string(kMaxFileBytes >> 10) + " KiB");
    // The size is read again as it comes: the file may grow meanwhile.
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return kestrin::errno_error(errno, "couldn't read " + path);
        if (n == 0)
            break;
        if (text.size() + static_cast<std::size_t>(n) > kMaxFileBytes)
            return invalid(path + " is larger than " + std::to_string(kMaxFileBytes >> 10) + " KiB");
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

kestrin::Result<Entry> read(const std::string& path) {
    auto text = read_text(path);
    if (!text.ok())
        return text.error();
    return parse(*text);
}

kestrin::Result<std::vector<std::string>> split_exec(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 == exec.size())
                    return invalid("the Exec line ends inside a quote");
                char next = exec[++i];
                if (next != '"' && next != '`' && next != '$' && next != '\\') {
                    return invalid("the Exec line has an invalid escape inside quotes");
                }
                word.push_back(next);
            } else if (c == '%') {
                if (i + 1 == exec.size() || exec[i + 1] != '%') {
                    return invalid("the Exec line has a field code inside quotes");
                }
                word += "%%";
                ++i;
            } else {
                word.push_back(c);
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word)
                words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '\\') {
            if (i + 1 == exec.size())
                return invalid("the Exec line ends with a backslash");
            char next = exec[++i];
            if (next == '%') {
                word += "%%";
            } else {
                word.push_back(next);
            }
        } else if (c == '%') {
            if (i + 1 == exec.size())
                return invalid("the Exec line ends with a lone percent sign");
            word.push_back('%');
            word.push_back(exec[++i]);
        } else {
            word.push_back(c);
        }
    }
    if (quoted)
        return invalid("the Exec line has an unterminated quote");
    if (in_word)
        words.push_back(std::move(word));
    if (words.empty())
        return invalid("the Exec line is empty");
    return words;
}

kestrin::Result<std::vector<std::string>> exec_argv(std::string_view exec, std::span<const std::string> paths,
                                                    const ExecContext& context) {
    auto split = split_exec(exec);
    if (!split.ok())
        return split.error();
    const std::vector<std::string>& words = *split;

    bool single = false;
    const int file_codes = count_file_codes(words, &single);
    if (file_codes > 1)
        return invalid("the Exec line has more than one file field code");
    if (single && paths.size() > 1)
        return invalid("the Exec line takes one file at a time");

    std::vector<std::string> argv;
    for (size_t n = 0; n < words.size(); ++n) {
        const std::string& w = words[n];
        const char alone = lone_code(w);
        if (n == 0 && has_field_code(w)) {
            return invalid("the Exec line's program comes from a field code");
        }
        if (alone == 'F' || alone == 'U') {
            for (const std::string& p : paths)
                argv.push_back(alone == 'U' ? file_uri(p) : p);
            continue;
        }
        if (alone == 'i') {
            if (!context.icon.empty()) {
                argv.push_back("--icon");
                argv.push_back(context.icon);
            }
            continue;
        }
        std::string out;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '%') {
                out.push_back(w[i]);
                continue;
            }
            char code = w[++i];
            switch (code) {
                case '%':
                    out.push_back('%');
                    break;
                case 'f':
                    if (!paths.empty())
                        out += paths[0];
                    break;
                case 'u':
                    if (!paths.empty())
                        out += file_uri(paths[0]);
                    break;
                case 'c':
                    out += context.name;
                    break;
                case 'k':
                    out += context.desktop_file;
                    break;
                case 'd':
                case 'D':
                case 'n':
                case 'N':
                case 'v':
                case 'm':
                    break;
                case 'F':
                case 'U':
                case 'i':
                    return invalid("the Exec line's %" + std::string(1, code) + " must stand alone");
                default:
                    return invalid("the Exec line has an unknown field code %" + std::string(1, code));
            }
        }
        if (alone && out.empty())
            continue;
        argv.push_back(std::move(out));
    }
    if (argv.empty() || argv[0].empty())
        return invalid("the Exec line has no program");
    return argv;
}

bool takes_files(std::string_view exec) {
    auto words = split_exec(exec);
    bool single = false;
    return words.ok() && count_file_codes(*words, &single) > 0;
}

kestrin::Result<std::vector<std::vector<std::string>>> exec_argv_each(std::string_view exec,
                                                                      std::span<const std::string> paths,
                                                                      const ExecContext& context) {
    std::vector<std::vector<std::string>> out;
    auto all = exec_argv(exec, paths, context);
    if (all.ok()) {
        out.push_back(std::move(*all));
        return out;
    }
    if (paths.size() < 2)
        return all.error();
    for (size_t i = 0; i < paths.size(); ++i) {
        auto one = exec_argv(exec, paths.subspan(i, 1), context);
        if (!one.ok())
            return one.error();
        out.push_back(std::move(*one));
    }
    return out;
}

std::string file_uri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::vector<std::string> data_dirs() {
    return base_dirs("XDG_DATA_HOME", "/.local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

std::vector<std::string> config_dirs() {
    return base_dirs("XDG_CONFIG_HOME", "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
}

std::optional<std::string> find_file(std::string_view id, std::span<const std::string> dirs) {
    if (id.empty() || id.find('/') != std::string_view::npos || id.front() == '.')
        return std::nullopt;
    // "a-b-c.desktop" may live at a-b-c.desktop, a/b-c.desktop or a/b/c.desktop.
    std::vector<std::string> rels{std::string(id)};
    std::string rel(id);
    for (size_t dash = rel.find('-'); dash != std::string::npos; dash = rel.find('-', dash + 1)) {
        rel[dash] = '/';
        rels.push_back(rel);
    }
    for (const std::string& dir : dirs) {
        for (const std::string& r : rels) {
            std::string path = dir + "/applications/" + r;
            if (is_file(path))
                return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> find_program(std::string_view program) {
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        if (is_regular_executable(std::string(program)))
            return std::string(program);
        return std::nullopt;
    }
    for (const std::string& dir : split_colons(env_or("PATH", "/usr/local/bin:/usr/bin:/bin"))) {
        if (dir.empty() || dir[0] != '/')
            continue;  // relative entries would depend on the working folder
        std::string candidate = dir + "/" + std::string(program);
        if (is_regular_executable(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool program_exists(std::string_view program) {
    return find_program(program).has_value();
}

std::string why_not_runnable(std::string_view program) {
    if (find_program(program))
        return {};
    auto present = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    };
    if (program.find('/') != std::string_view::npos)
        return present(std::string(program)) ? "isn't allowed to run" : "can't be found";
    for (const std::string& dir : split_colons(env_or("PATH", "/usr/local/bin:/usr/bin:/bin"))) {
        if (!dir.empty() && dir[0] == '/' && present(dir + "/" + std::string(program)))
            return "isn't allowed to run";
    }
    return "can't be found";
}

std::optional<std::vector<std::string>> in_terminal(std::span<const std::string> argv) {
    // The option after which the rest of the line is the command to run; an
    // empty one: the command follows the program directly.
    struct Terminal {
        std::string_view program, option;
    };
    static constexpr Terminal kTerminals[] = {
        {"x-terminal-emulator", "-e"},
        {"gnome-terminal", "--"},
        {"konsole", "-e"},
        {"xfce4-terminal", "-x"},
        {"alacritty", "-e"},
        {"kitty", ""},
        {"foot", ""},
        {"terminator", "-x"},
        {"xterm", "-e"},
    };
    for (const Terminal& t : kTerminals) {
        if (!program_exists(t.program))
            continue;
        std::vector<std::string> out{std::string(t.program)};
        if (!t.option.empty())
            out.emplace_back(t.option);
        out.insert(out.end(), argv.begin(), argv.end());
        return out;
    }
    return std::nullopt;
}

std::string message_locale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return v;
    }
    return "C";
}

}  // namespace desktop_entry
