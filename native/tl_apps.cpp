// Applications that open a file: desktop entries in the XDG data folders and
// the freedesktop MIME-apps rules (mimeapps.list, then MimeType= of the
// entries). Writing a default goes through xdg-mime so desktops stay in step.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestrin/log.h"
#include "native/desktop_entry.h"
#include "native/tl_files.h"
#include "native/tl_icons.h"
#include "native/tl_text.h"
#include "native/tl_xdg.h"

namespace {
// How long xdg-mime may take to record a default.
constexpr int kSetDefaultTimeoutMs = 10'000;
}  // namespace

namespace tl_internal {
namespace {

// Splits a ';'-separated list value (escaped "\;" stays in the item).
std::vector<std::string> list_value(const std::string& v) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == ';') {
            cur += ';';
            ++i;
        } else if (v[i] == ';') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += v[i];
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Reads the groups of an ini-like file: group -> key -> value (first wins).
using Groups = std::map<std::string, std::map<std::string, std::string>>;
bool read_ini(const std::string& path, Groups& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line, group;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            group = t.substr(1, t.size() - 2);
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos || group.empty())
            continue;
        out[group].emplace(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
    }
    return true;
}

// mimeapps.list files in priority order: desktop-specific first, config then data folders.
std::vector<std::string> mimeapps_files() {
    std::vector<std::string> desktops;
    if (const char* d = ::getenv("XDG_CURRENT_DESKTOP")) {
        for (const QString& part : QString::fromUtf8(d).split(':', Qt::SkipEmptyParts))
            desktops.push_back(part.toLower().toStdString());
    }
    std::vector<std::string> out;
    auto add_dir = [&](const std::string& dir) {
        for (const std::string& d : desktops)
            out.push_back(dir + "/" + d + "-mimeapps.list");
        out.push_back(dir + "/mimeapps.list");
    };
    for (const std::string& dir : desktop_entry::config_dirs())
        add_dir(dir);
    for (const std::string& dir : desktop_entry::data_dirs())
        add_dir(dir + "/applications");
    return out;
}

std::vector<std::string> with_ancestors(const std::string& mime) {
    std::vector<std::string> out{mime};
    QMimeDatabase db;
    QMimeType t = db.mimeTypeForName(QString::fromStdString(mime));
    if (t.isValid()) {
        if (t.name().toStdString() != mime)
            out.push_back(t.name().toStdString());  // alias
        for (const QString& a : t.allAncestors())
            out.push_back(a.toStdString());
    }
    return out;
}

}  // namespace

bool read_desktop_entry(const std::string& path, DesktopEntry& out) {
    auto entry = desktop_entry::read(path);
    if (!entry.ok()) {
        kestrin::log_line("applications: skipped " + entry.error().text);
        return false;
    }
    out.path = path;
    out.name = entry->get("Name").value_or("");
    out.exec = entry->get("Exec").value_or("");
    out.try_exec = entry->get("TryExec").value_or("");
    out.mime_types = list_value(entry->get("MimeType").value_or(""));
    out.hidden = entry->flag("Hidden");
    out.no_display = entry->flag("NoDisplay");
    out.is_application = entry->get("Type") == "Application";
    out.terminal = entry->flag("Terminal");
    out.working_dir = entry->get("Path").value_or("");
    return true;
}

std::vector<DesktopEntry> installed_apps() {
    std::vector<DesktopEntry> out;
    std::set<std::string> seen;
    for (const std::string& dir : desktop_entry::data_dirs()) {
        std::string root = dir + "/applications";
        std::error_code ec;
        std::filesystem::recursive_directory_iterator it(
            root, std::filesystem::directory_options::skip_permission_denied, ec);
        std::vector<std::pair<std::string, std::string>> found;  // id, path
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string p = it->path().string();
            if (p.size() < 8 || p.compare(p.size() - 8, 8, ".desktop") != 0)
                continue;
            std::string id = p.substr(root.size() + 1);
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace_back(id, p);
        }
        std::sort(found.begin(), found.end());
        for (auto& [id, p] : found) {
            if (!seen.insert(id).second)
                continue;  // a folder earlier in the list wins, also when hidden
            DesktopEntry e;
            if (!read_desktop_entry(p, e) || !e.is_application || e.hidden)
                continue;
            if (!e.try_exec.empty() && !desktop_entry::program_exists(e.try_exec))
                continue;
            e.id = id;
            out.push_back(std::move(e));
        }
    }
    return out;
}

bool find_app(const std::string& id_in, DesktopEntry& out) {
    std::string id = id_in;
    if (id.size() < 8 || id.compare(id.size() - 8, 8, ".desktop") != 0)
        id += ".desktop";
    auto path = desktop_entry::find_file(id, desktop_entry::data_dirs());
    DesktopEntry e;
    if (!path || !read_desktop_entry(*path, e) || e.hidden || !e.is_application)
        return false;
    e.id = id;
    out = std::move(e);
    return true;
}

bool exec_argv(const std::string& exec, const std::string& file, const DesktopEntry& entry,
               std::vector<std::string>& argv) {
    argv.clear();
    desktop_entry::ExecContext context;
    context.name = entry.name;
    context.desktop_file = entry.path;
    const std::string files[] = {file};
    auto words = desktop_entry::exec_argv(exec, files, context);
    if (!words.ok())
        return false;
    argv = std::move(*words);
    if (!desktop_entry::takes_files(exec))
        argv.push_back(file);
    return true;
}

std::string mime_type_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "inode/directory";
    QMimeDatabase db;
    return db.mimeTypeForFile(QString::fromLocal8Bit(path.c_str())).name().toStdString();
}

namespace {

struct Associations {
    std::vector<std::string> defaults;  // in priority order
    std::vector<std::string> added;
    std::set<std::string> removed;
};

Associations associations(const std::string& mime) {
    Associations a;
    for (const std::string& file : mimeapps_files()) {
        Groups g;
        if (!read_ini(file, g))
            continue;
        auto ids = [&](const char* group) {
            auto gi = g.find(group);
            if (gi == g.end())
                return std::vector<std::string>();
            auto ki = gi->second.find(mime);
            return ki == gi->second.end() ? std::vector<std::string>() : list_value(ki->second);
        };
        for (auto& id : ids("Default Applications"))
            a.defaults.push_back(id);
        for (auto& id : ids("Added Associations"))
            if (!a.removed.count(id))
                a.added.push_back(id);
        for (auto& id : ids("Removed Associations"))
            a.removed.insert(id);
    }
    return a;
}

}  // namespace

std::vector<DesktopEntry> apps_for_mime(const std::string& mime) {
    std::vector<DesktopEntry> out;
    std::set<std::string> seen;
    std::vector<DesktopEntry> all = installed_apps();
    for (const std::string& type : with_ancestors(mime)) {
        Associations a = associations(type);
        for (const std::string& id : a.added) {
            DesktopEntry e;
            if (!seen.count(id) && find_app(id, e)) {
                seen.insert(id);
                out.push_back(std::move(e));
            }
        }
        for (const DesktopEntry& e : all) {
            if (seen.count(e.id) || a.removed.count(e.id))
                continue;
            if (std::find(e.mime_types.begin(), e.mime_types.end(), type) == e.mime_types.end())
                continue;
            seen.insert(e.id);
            out.push_back(e);
        }
    }
    return out;
}

bool default_app_for(const std::string& mime, DesktopEntry& out) {
    for (const std::string& type : with_ancestors(mime)) {
        for (const std::string& id : associations(type).defaults)
            if (find_app(id, out))
                return true;
    }
    std::vector<DesktopEntry> candidates = apps_for_mime(mime);
    if (candidates.empty())
        return false;
    out = std::move(candidates.front());
    return true;
}

}  // namespace tl_internal

using tl_internal::dup;

extern "C" {

char* tl_default_app(const char* path) {
    if (!path)
        return nullptr;
    tl_internal::DesktopEntry e;
    if (!tl_internal::default_app_for(tl_internal::mime_type_of(path), e))
        return nullptr;
    return dup(e.path);
}

char* tl_scheme_handler_name(const char* scheme) {
    if (!scheme || !*scheme)
        return nullptr;
    tl_internal::DesktopEntry e;
    if (!tl_internal::default_app_for("x-scheme-handler/" + std::string(scheme), e) || e.name.empty())
        return nullptr;
    return dup(e.name);
}

char* tl_apps_for(const char* path) {
    if (!path)
        return nullptr;
    std::string mime = tl_internal::mime_type_of(path);
    std::vector<tl_internal::DesktopEntry> apps = tl_internal::apps_for_mime(mime);
    tl_internal::DesktopEntry def;
    bool has_default = tl_internal::default_app_for(mime, def);
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
        return QString::fromStdString(a.name).localeAwareCompare(QString::fromStdString(b.name)) < 0;
    });
    if (has_default)
        apps.insert(apps.begin(), def);
    std::string out;
    std::set<std::string> names;
    for (const auto& e : apps) {
        if (!names.insert(e.name).second)
            continue;
        if (!out.empty())
            out += '\n';
        out += e.path;
    }
    return out.empty() ? nullptr : dup(out);
}

int tl_open_with(const char* path, const char* app) {
    if (!path || !app)
        return 0;
    tl_internal::DesktopEntry e;
    if (!tl_internal::read_desktop_entry(app, e))
        return 0;
    std::vector<std::string> argv;
    if (!tl_internal::exec_argv(e.exec, path, e, argv) || argv.empty())
        return 0;
    if (e.terminal) {
        auto wrapped = desktop_entry::in_terminal(argv);
        if (!wrapped)
            return 0;
        argv = std::move(*wrapped);
    }
    QStringList args;
    for (size_t i = 1; i < argv.size(); ++i)
        args << QString::fromLocal8Bit(argv[i].c_str());
    return QProcess::startDetached(QString::fromLocal8Bit(argv[0].c_str()), args,
                                   QString::fromLocal8Bit(e.working_dir.c_str()))
               ? 1
               : 0;
}

char* tl_set_default_app(const char* path, const char* app) {
    if (!path || !app)
        return dup("bad path");
    std::string mime = tl_internal::mime_type_of(path);
    if (mime.empty() || mime == "application/octet-stream")
        return dup("The kind of this item isn't known.");
    std::string id = app;
    if (size_t slash = id.rfind('/'); slash != std::string::npos) {
        // A file under an applications folder: its id is the path below it with '-' for '/'.
        std::string file = id;
        id = file.substr(slash + 1);
        for (const std::string& dir : desktop_entry::data_dirs()) {
            std::string root = dir + "/applications/";
            if (file.rfind(root, 0) == 0) {
                id = file.substr(root.size());
                std::replace(id.begin(), id.end(), '/', '-');
                break;
            }
        }
    }
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start("xdg-mime", {"default", QString::fromStdString(id), QString::fromStdString(mime)});
    if (!proc.waitForStarted(kSetDefaultTimeoutMs))
        return dup("xdg-mime couldn't be started.");
    if (!proc.waitForFinished(kSetDefaultTimeoutMs)) {
        proc.kill();
        proc.waitForFinished(1000);
        return dup("The default application couldn't be changed in time.");
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        std::string text = proc.readAll().trimmed().toStdString();
        return dup(text.empty() ? "The default application couldn't be changed." : text);
    }
    return nullptr;
}

char* tl_app_path(const char* id) {
    if (!id || !*id)
        return nullptr;
    tl_internal::DesktopEntry e;
    if (!tl_internal::find_app(id, e))
        return nullptr;
    return dup(e.path);
}

}  // extern "C"
