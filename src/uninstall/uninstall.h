#pragma once
// What the uninstaller knows about a desktop application: its identity read
// from the desktop entry, whether it may be uninstalled at all, and what it
// leaves in the home folder.
//
// An application here is a desktop entry file. Only applications the user
// installed for themselves can be uninstalled: an entry in the home folder
// whose program lies in the home folder too (an AppImage, a program under
// ~/.local), or a Flatpak installed with --user (found in the user's
// installation). Entries of the system's package manager, of a system Flatpak
// or of a snap are refused with a reason.
//
// Every identifier and name is checked before it becomes part of a path, and
// every candidate must lie directly in the folder it was looked for in, so a
// crafted entry can never point the search outside those folders.
//
// Pure apart from reading the entry, the environment and the folders.
// Any thread; search() walks folders and belongs on a background thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

struct Identity {
    std::string id;       // the desktop-file id without ".desktop"
    std::string name;     // the entry's Name (its file name's stem when it has none)
    std::string flatpak;  // the Flatpak application id, empty when it is no Flatpak
    std::string program;  // the Exec program's absolute path, empty when not found
};

// An identifier usable as one path component: 1 to 255 bytes of letters,
// digits, '.', '_' and '-', not starting with '.' or '-', no empty dotted part.
bool valid_id(std::string_view id);
// A name usable as one path component: not empty, at most 255 bytes, no '/'
// or NUL, not "." or "..".
bool valid_name(std::string_view name);

// Reads the identity of the desktop entry at `entry`; none when it cannot be
// read, is no application or its id or Flatpak id is not valid.
std::optional<Identity> identity(const std::string& entry);

// The folder whose leftovers are searched: TOLVANE_CLEANUP_ROOT when it is
// set and TOLVANE_SETTINGS is set too, else HOME, else "/".
std::string home();

// True when the path is "/" or lies in a folder of the system (/usr, /opt,
// /etc, /snap, /var/lib/flatpak, /bin, /sbin, /lib…, /boot, /proc, /sys,
// /dev, /run, /System), compared by whole components.
bool system_path(std::string_view path);

// True when `path` lies strictly inside `folder` (whole components, lexically).
bool inside(std::string_view path, std::string_view folder);

// Why the application may not be uninstalled; none when it may.
std::optional<std::string> refused(const std::string& entry);

// The space a file or folder takes on the disk, as du counts it (a link
// counts itself, a hard-linked file once); 0 when it cannot be examined.
std::uint64_t bytes_of(const std::string& path);

// The application's name without every trailing ".app".
std::string display_name(std::string_view name);

struct Leftover {
    std::string path;
    std::uint64_t bytes = 0;
    bool maybe = false;  // found by name only: it may belong to another app, so not ticked at first
    bool operator==(const Leftover&) const = default;
};

struct Found {
    std::uint64_t app_bytes = 0;
    std::vector<Leftover> app_files;  // the entry first, then an AppImage it starts
    std::string flatpak;              // a --user Flatpak to remove with flatpak uninstall
    std::vector<Leftover> leftovers;  // largest first; equal sizes keep the search order
};

// What the application takes and what it leaves in home(). With no readable
// identity only the entry itself is measured.
Found search(const std::string& entry);

}  // namespace uninstall
