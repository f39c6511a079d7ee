#pragma once
// Custom icons of files and folders on Linux: the GVfs metadata key
// "metadata::custom-icon" (the one GNOME Files reads and writes), holding the
// file:// URI of an image. Images the application sets are kept in
// <data folder>/Icons/<sha256 of the PNG>.png (folder 0700, files 0600).
//
// The key is read and written by running `gio` (libglib2.0-bin) with an
// argument vector, never a shell. Writing needs the desktop session's GVfs
// metadata daemon; without it `gio set` fails and the change is reported as
// failed. Reading costs a child process, so answers are cached per path and
// modification time, and nothing is run at all when the GVfs metadata folder
// ($XDG_DATA_HOME/gvfs-metadata) doesn't exist. Any thread.
//
// tl_set_icon (declared in tl_files.h) reads the clipboard and lives in
// tolvane_native_ui; the rest is here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl_internal {

inline constexpr const char* kCustomIconKey = "metadata::custom-icon";

// Argument vectors (argv[0] = `gio`, the program's path).
std::vector<std::string> gio_set_icon_argv(const std::string& gio, const std::string& path, const std::string& uri);
std::vector<std::string> gio_unset_icon_argv(const std::string& gio, const std::string& path);
std::vector<std::string> gio_read_icon_argv(const std::string& gio, const std::string& path);

// The local image path in the output of `gio info -a metadata::custom-icon`;
// none when the key isn't set or names no local file.
std::optional<std::string> parse_custom_icon(std::string_view gio_info_output);

// The data folder's Icons folder: $TOLVANE_SETTINGS/Icons, else
// $XDG_DATA_HOME/tolvane/Icons, else ~/.local/share/tolvane/Icons (the data
// folder rule of the settings module).
std::string custom_icon_folder();

// Stores PNG bytes as <Icons>/<sha256>.png (0600; folders made 0700) unless a
// file of that name is there already; gives its path, or none on failure.
std::optional<std::string> store_custom_icon(std::string_view png);

// Sets or clears the key through gio; true when gio ran and succeeded.
bool write_custom_icon(const std::string& path, const std::optional<std::string>& image);

// The image file of the item's custom icon, when it has one that exists.
std::optional<std::string> custom_icon(const std::string& path);
// Drops the cached answer for the path (after the application changed it).
void forget_custom_icon(const std::string& path);

}  // namespace tl_internal
