#pragma once
// Internal to the platform layer: installed desktop entries and the
// freedesktop MIME-apps lookup (mimeapps.list, MimeType=), on top of
// native/desktop_entry.h (the reader and the XDG base folders).
// Reads files on every call; callers are Get Info and "open with" menus.

#include <string>
#include <vector>

namespace tl_internal {

// The keys of a desktop entry's [Desktop Entry] group that we use (read with
// desktop_entry::read; the XDG data folders are desktop_entry::data_dirs()).
struct DesktopEntry {
    std::string id;    // desktop-file id, e.g. "org.gnome.gedit.desktop"
    std::string path;  // the .desktop file
    std::string name;
    std::string exec;
    std::string try_exec;
    std::vector<std::string> mime_types;
    bool hidden = false;  // Hidden=true: treat as deleted
    bool no_display = false;
    bool is_application = false;
    bool terminal = false;    // Terminal=true: runs inside a terminal window
    std::string working_dir;  // Path=: the folder to start in; empty: inherit
};

bool read_desktop_entry(const std::string& path, DesktopEntry& out);

// Every installed application entry, one per id (earlier folders win).
std::vector<DesktopEntry> installed_apps();

// The entry for a desktop-file id ("x" or "x.desktop"), if installed.
bool find_app(const std::string& id, DesktopEntry& out);

// The argument vector that opens `file` with an entry's Exec value (see
// desktop_entry::exec_argv); a line without a file field code gets the file
// as its last argument. False when the line is malformed or unsafe.
bool exec_argv(const std::string& exec, const std::string& file, const DesktopEntry& entry,
               std::vector<std::string>& argv);

// The MIME type of a file by name and contents (inode/directory for folders).
std::string mime_type_of(const std::string& path);

// The default application and the ordered candidates for a MIME type.
bool default_app_for(const std::string& mime, DesktopEntry& out);
std::vector<DesktopEntry> apps_for_mime(const std::string& mime);

}  // namespace tl_internal
