#include "uninstall/uninstall.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "native/desktop_entry.h"
#include "style/texts.h"
#include "usage/usage.h"

namespace uninstall {
namespace {

constexpr std::string_view kOwnPrefix = "org.tolvane.";
constexpr std::string_view kOwnId = "org.tolvane.Tolvane";

constexpr std::array<std::string_view, 15> kSystemFolders = {
    "/usr", "/opt", "/etc", "/snap", "/var/lib/flatpak", "/var/lib/snapd", "/bin", "/sbin",
    "/lib", "/lib64", "/boot", "/proc", "/sys", "/dev", "/System"};

std::string env(const char* name) {
    const char* v = ::getenv(name);
    return v ? std::string(v) : std::string();
}

bool ends_with_nocase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size())
        return false;
    s.remove_prefix(s.size() - suffix.size());
    return std::equal(s.begin(), s.end(), suffix.begin(), [](char a, char b) {
        auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return low(a) == low(b);
    });
}

std::string last_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string lexical(std::string_view path) {
    std::string out;
    for (std::string_view c : usage::components(path)) {
        if (c == ".")
            continue;
        if (c == "..") {
            const auto slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
            continue;
        }
        out += '/';
        out += c;
    }
    return out.empty() ? "/" : out;
}

std::size_t characters(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::size_t dotted_parts(std::string_view id) {
    return static_cast<std::size_t>(std::count(id.begin(), id.end(), '.')) + 1;
}

// The real folder behind `folder` (links resolved); none when it is missing.
std::optional<std::string> real(const std::string& folder) {
    char buf[PATH_MAX];
    if (!::realpath(folder.c_str(), buf))
        return std::nullopt;
    return std::string(buf);
}

// The program an Exec line starts, skipping "env" and its assignments.
std::optional<std::string> exec_program(const desktop_entry::Entry& entry) {
    auto exec = entry.get("Exec");
    if (!exec)
        return std::nullopt;
    auto words = desktop_entry::split_exec(*exec);
    if (!words.ok())
        return std::nullopt;
    std::size_t i = 0;
    if (i < words->size() && ((*words)[i] == "env" || (*words)[i] == "/usr/bin/env")) {
        ++i;
        while (i < words->size() && (*words)[i].find('=') != std::string::npos && (*words)[i].front() != '/')
            ++i;
    }
    if (i >= words->size())
        return std::nullopt;
    return desktop_entry::find_program((*words)[i]);
}

bool is_appimage(const std::string& program) {
    return ends_with_nocase(program, ".appimage");
}

// The user's own application: the entry lies in the home folder (or the
// user's data folder) and, unless it is a Flatpak, so does its program.
bool users_own(const std::string& entry, const Identity& who) {
    const std::string h = lexical(home());
    const std::string data_home = env("XDG_DATA_HOME");
    const std::string at = lexical(entry);
    if (system_path(at))
        return false;
    if (!inside(at, h) && !(!data_home.empty() && inside(at, lexical(data_home))))
        return false;
    if (!who.flatpak.empty())
        return true;
    if (who.program.empty())
        return true;
    const std::string program = lexical(who.program);
    if (system_path(program) || !inside(program, h))
        return false;
    auto resolved = real(who.program);
    return resolved && !system_path(*resolved);
}

struct Candidate {
    std::string path;
    bool maybe;
};

// `place` under home, usable when it exists and does not lead into the system.
std::optional<std::string> place_folder(const std::string& h, std::string_view place) {
    std::string folder = h == "/" ? "/" + std::string(place) : h + "/" + std::string(place);
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0)
        return std::nullopt;
    auto resolved = real(folder);
    if (!resolved || system_path(*resolved) || system_path(lexical(folder)))
        return std::nullopt;
    return folder;
}

void add(std::vector<Candidate>& out, const std::string& folder, std::string_view component, bool maybe) {
    if (!valid_name(component))
        return;
    std::string path = folder + "/" + std::string(component);
    // Directly in the place folder, nothing else.
    if (lexical(path).substr(0, lexical(path).rfind('/')) != lexical(folder))
        return;
    out.push_back({std::move(path), maybe});
}

}  // namespace

bool valid_id(std::string_view id) {
    if (id.empty() || id.size() > 255 || id.front() == '.' || id.front() == '-' || id.back() == '.')
        return false;
    if (id.find("..") != std::string_view::npos)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

bool valid_name(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool inside(std::string_view path, std::string_view folder) {
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

bool system_path(std::string_view path) {
    const std::string p = lexical(path);
    if (p == "/")
        return true;
    return std::any_of(kSystemFolders.begin(), kSystemFolders.end(),
                       [&](std::string_view f) { return p == f || inside(p, f); });
}

std::string home() {
    if (::getenv("TOLVANE_CLEANUP_ROOT") && ::getenv("TOLVANE_SETTINGS"))
        return env("TOLVANE_CLEANUP_ROOT");
    if (const char* h = ::getenv("HOME"))
        return h;
    return "/";
}

std::optional<Identity> identity(const std::string& entry) {
    std::string file = last_component(entry);
    if (!ends_with_nocase(file, ".desktop") || file.size() <= 8)
        return std::nullopt;
    auto read = desktop_entry::read(entry);
    if (!read.ok())
        return std::nullopt;
    if (read->get("Type").value_or("") != "Application")
        return std::nullopt;
    Identity who;
    who.id = file.substr(0, file.size() - 8);
    if (!valid_id(who.id))
        return std::nullopt;
    who.name = read->localized("Name", desktop_entry::message_locale()).value_or(who.id);
    if (who.name.empty())
        who.name = who.id;
    if (auto flatpak = read->get("X-Flatpak")) {
        if (!valid_id(*flatpak) || dotted_parts(*flatpak) < 2)
            return std::nullopt;
        who.flatpak = *flatpak;
    }
    if (auto program = exec_program(*read))
        who.program = *program;
    return who;
}

std::optional<std::string> refused(const std::string& entry) {
    auto who = identity(entry);
    if (!who)
        return std::string("That isn't an app Tolvane can read.");
    if (!users_own(entry, *who))
        return who->name + style::local_text(" comes with macOS: it can't be uninstalled.") +
               " Remove it with the system's package manager.";
    for (const std::string& id : {who->id, who->flatpak})
        if (id == kOwnId || id.starts_with(kOwnPrefix))
            return std::string("Tolvane can't uninstall itself: drag it to the Trash.");
    // A Flatpak installed for every user (the entry may still lie in home).
    if (!who->flatpak.empty()) {
        auto folder = place_folder(lexical(home()), ".local/share/flatpak/app");
        struct stat st{};
        if (!folder || ::lstat((*folder + "/" + who->flatpak).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return who->name + " is installed for every user: it can't be uninstalled. Remove it with "
                               "\u201cflatpak uninstall --system\u201d.";
    }
    return std::nullopt;
}

std::uint64_t bytes_of(const std::string& path) {
    // What moving it away frees: the space it takes on the disk.
    usage::Progress progress;
    return usage::bytes_of(path, progress, {.count = usage::Count::Disk}).value_or(0);
}

std::string display_name(std::string_view name) {
    while (name.ends_with(".app"))
        name.remove_suffix(4);
    return std::string(name);
}

Found search(const std::string& entry) {
    Found found;
    auto who = identity(entry);
    if (!who) {
        found.app_bytes = bytes_of(entry);
        found.app_files.push_back({entry, found.app_bytes, false});
        return found;
    }
    const std::string h = lexical(home());

    // The application itself.
    if (!who->flatpak.empty()) {
        found.flatpak = who->flatpak;
        if (auto folder = place_folder(h, ".local/share/flatpak/app"))
            found.app_bytes = bytes_of(*folder + "/" + who->flatpak);
    } else {
        found.app_files.push_back({entry, bytes_of(entry), false});
        if (!who->program.empty() && is_appimage(who->program) && inside(lexical(who->program), h) &&
            !system_path(who->program)) {
            struct stat st{};
            if (::lstat(who->program.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
                st.st_uid == ::getuid())
                found.app_files.push_back({who->program, bytes_of(who->program), false});
        }
        for (const auto& f : found.app_files)
            found.app_bytes += f.bytes;
    }

    // Candidates, in search order. An identifier of one part ("vlc") may name
    // another program's folder as easily as a name does.
    std::vector<Candidate> candidates;
    const bool id_is_sure = dotted_parts(who->id) >= 2;
    const bool by_name = valid_name(who->name) && characters(who->name) >= 4;
    for (std::string_view place : {".config", ".local/share", ".cache", ".local/state"}) {
        auto folder = place_folder(h, place);
        if (!folder)
            continue;
        add(candidates, *folder, who->id, !id_is_sure);
        if (!who->flatpak.empty())
            add(candidates, *folder, who->flatpak, false);
        if (by_name) {
            add(candidates, *folder, who->name, true);
            add(candidates, *folder, ascii_lower(who->name), true);
        }
    }
    if (auto folder = place_folder(h, ".var/app")) {
        if (!who->flatpak.empty())
            add(candidates, *folder, who->flatpak, false);
        if (id_is_sure)
            add(candidates, *folder, who->id, false);
    }
    if (auto folder = place_folder(h, ".config/autostart"))
        add(candidates, *folder, who->id + ".desktop", false);

    std::vector<std::size_t> order;
    for (auto& c : candidates) {
        struct stat st{};
        if (::lstat(c.path.c_str(), &st) != 0)
            continue;
        auto same = std::find_if(found.leftovers.begin(), found.leftovers.end(),
                                 [&](const Leftover& l) { return l.path == c.path; });
        if (same != found.leftovers.end()) {
            same->maybe = same->maybe && c.maybe;
            continue;
        }
        if (std::any_of(found.app_files.begin(), found.app_files.end(),
                        [&](const Leftover& l) { return l.path == c.path; }))
            continue;
        found.leftovers.push_back({c.path, bytes_of(c.path), c.maybe});
    }
    std::stable_sort(found.leftovers.begin(), found.leftovers.end(),
                     [](const Leftover& a, const Leftover& b) { return a.bytes > b.bytes; });
    return found;
}

}  // namespace uninstall
