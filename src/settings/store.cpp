#include "settings/store.h"

#include <errno.h>
#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "kestrin/fs.h"
#include "kestrin/log.h"
#include "settings/json.h"

namespace settings {
namespace {

constexpr std::string_view file_name = "settings.json";

std::string join(std::string folder, std::string_view name) {
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    folder.append(name);
    return folder;
}

// A settings file that load() could not use, waiting to be kept aside before
// the first save replaces it.
struct Unreadable {
    std::string path;
    std::optional<std::string> bytes;  // what load() read, when it could read it
};

std::mutex g_unreadable_mutex;
std::optional<Unreadable> g_unreadable;

// The texts this process last read from or wrote to the settings file: a
// file holding one of them was left by this process. A few are kept, as a
// save may still be on its way when the file is looked at.
struct Known {
    std::string path;
    std::deque<std::string> texts;
    bool unreadable = false;  // the file couldn't be read when last looked at
};
constexpr std::size_t kKnownTexts = 3;

std::mutex g_known_mutex;
Known g_known;

// g_known for `path` (forgetting another file's texts); under g_known_mutex.
Known& known_for(const std::string& path) {
    if (g_known.path != path)
        g_known = Known{path, {}, false};
    return g_known;
}

// Under g_known_mutex.
void push_text(Known& known, std::string text) {
    known.unreadable = false;
    known.texts.push_back(std::move(text));
    while (known.texts.size() > kKnownTexts)
        known.texts.pop_front();
}

void remember_text(const std::string& path, std::string text) {
    std::lock_guard lock(g_known_mutex);
    push_text(known_for(path), std::move(text));
}

void remember_unreadable(Unreadable u) {
    std::lock_guard lock(g_unreadable_mutex);
    g_unreadable = std::move(u);
}

// Keeps the file load() could not use as settings.json.bad, once.
kestrin::Status keep_unreadable(const std::string& settings_file) {
    std::lock_guard lock(g_unreadable_mutex);
    if (!g_unreadable || g_unreadable->path != settings_file)
        return kestrin::Ok{};
    std::string bad = bad_file(settings_file);
    if (g_unreadable->bytes) {
        kestrin::Status s = kestrin::fs::write_file_atomic(bad, *g_unreadable->bytes);
        if (!s)
            return s;
    } else if (::rename(settings_file.c_str(), bad.c_str()) != 0 && errno != ENOENT) {
        return kestrin::errno_error(errno, "couldn't keep " + settings_file + " as " + bad);
    }
    g_unreadable.reset();
    return kestrin::Ok{};
}

}  // namespace

std::string file() {
    if (const char* dir = std::getenv("TOLVANE_SETTINGS"))
        return join(dir, file_name);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return join(join(xdg, "tolvane"), file_name);
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : "/";
    return join(join(base, ".local/share/tolvane"), file_name);
}

std::string data_dir() {
    return kestrin::fs::parent_of(file());
}

std::string bad_file(const std::string& settings_file) {
    return settings_file + ".bad";
}

namespace {

// "a, b and c"
std::string listed(const std::vector<std::string>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            out += i + 1 == keys.size() ? " and " : ", ";
        out += keys[i];
    }
    return out;
}

// What the user is told about a file that was read in part.
std::string reset_note(const std::optional<Salvaged>& kept) {
    if (!kept || (kept->broke_after && kept->broke_after->empty()))
        return "Every setting is back to its default.";
    std::string note;
    if (kept->broke_after)
        note = "The file breaks off after \u201c" + *kept->broke_after +
               "\u201d: the settings after it are back to their defaults";
    if (!kept->reset.empty()) {
        if (!note.empty())
            note += ". ";
        note += (kept->reset.size() == 1 ? "This couldn't be read and was dropped: "
                                         : "These couldn't be read and were dropped: ") +
                listed(kept->reset);
    }
    return note.empty() ? note : note + ".";
}

}  // namespace

Settings load(std::string* reset) {
    std::string path = file();
    kestrin::Result<std::string> bytes = kestrin::fs::read_file(path);
    if (!bytes) {
        int err = bytes.error().sys_errno;
        if (err == ENOENT || err == ENOTDIR)
            return Settings{};
        kestrin::log_line("settings.json couldn't be read, using the defaults: " + bytes.error().text);
        remember_unreadable({path, std::nullopt});
        if (reset)
            *reset = reset_note(std::nullopt);
        return Settings{};
    }
    remember_text(path, *bytes);
    kestrin::Result<Settings> parsed = from_json(*bytes);
    if (!parsed) {
        std::optional<Salvaged> kept = salvage_json(*bytes);
        const std::string note = reset_note(kept);
        kestrin::log_line("settings.json couldn't be read whole (" + parsed.error().text + ")" +
                          (note.empty() ? std::string(", nothing was reset") : ": " + note));
        remember_unreadable({path, std::move(*bytes)});
        if (reset)
            *reset = note;
        return kept ? std::move(kept->settings) : Settings{};
    }
    {
        std::lock_guard lock(g_unreadable_mutex);
        if (g_unreadable && g_unreadable->path == path)
            g_unreadable.reset();
    }
    return std::move(*parsed);
}

namespace {

// Why a save failed, in a few words: "permission denied" (the system's
// "Permission denied" starting in lower case, an abbreviation left alone).
std::string reason(const kestrin::Error& error) {
    std::string why = error.sys_errno != 0 ? std::strerror(error.sys_errno) : error.text;
    if (why.size() > 1 && std::isupper(static_cast<unsigned char>(why[0])) &&
        !std::isupper(static_cast<unsigned char>(why[1])))
        why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return why;
}

}  // namespace

std::string save_after_reset(const Settings& snapshot) {
    const std::string path = file();
    const kestrin::Status saved = save(path, snapshot);
    const std::string kept_as = "The old file is kept as " + std::string(file_name) + ".bad";
    if (saved)
        return kept_as + ".";
    kestrin::log_line("couldn't save the settings: " + saved.error().text);
    bool kept = false;
    {
        std::lock_guard lock(g_unreadable_mutex);
        kept = !g_unreadable || g_unreadable->path != path;
    }
    const std::string why = reason(saved.error());
    if (kept)
        return kept_as + ", but changes can't be saved (" + why + ").";
    return "Changes can't be saved (" + why + "); the old file stays.";
}

kestrin::Status save(const std::string& settings_file, const Settings& snapshot) {
    kestrin::Result<std::string> text = to_json(snapshot);
    if (!text)
        return text.error();
    std::string folder = kestrin::fs::parent_of(settings_file);
    if (kestrin::Status s = kestrin::fs::make_dirs(folder, 0700); !s)
        return s;
    if (kestrin::Status s = keep_unreadable(settings_file); !s)
        return s;
    kestrin::fs::AtomicWriteOptions options;
    options.mode = 0600;
    options.tmp_suffix = ".tmp";
    // Known before it lands, so that the file seen right after the rename
    // counts as this process's own.
    remember_text(settings_file, *text);
    return kestrin::fs::write_file_atomic(settings_file, *text, options);
}

std::optional<kestrin::Result<Settings>> changed_elsewhere() {
    const std::string path = file();
    kestrin::Result<std::string> bytes = kestrin::fs::read_file(path);
    std::lock_guard lock(g_known_mutex);
    Known& known = known_for(path);
    if (!bytes) {
        const int err = bytes.error().sys_errno;
        if (err == ENOENT || err == ENOTDIR || known.unreadable)
            return std::nullopt;
        known.unreadable = true;
        remember_unreadable({path, std::nullopt});
        return kestrin::Result<Settings>(bytes.error());
    }
    known.unreadable = false;
    if (std::find(known.texts.begin(), known.texts.end(), *bytes) != known.texts.end())
        return std::nullopt;
    push_text(known, *bytes);
    kestrin::Result<Settings> parsed = from_json(*bytes);
    if (!parsed) {
        remember_unreadable({path, std::move(*bytes)});
        return parsed;
    }
    {
        std::lock_guard unreadable_lock(g_unreadable_mutex);
        if (g_unreadable && g_unreadable->path == path)
            g_unreadable.reset();
    }
    return parsed;
}

}  // namespace settings
