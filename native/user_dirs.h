#pragma once
// The user's own folders as xdg-user-dirs names them (Desktop, Documents,
// Downloads, Pictures, Music, Videos, ...): XDG_<KEY>_DIR lines of
// user-dirs.dirs in $XDG_CONFIG_HOME (else ~/.config), as `xdg-user-dir KEY`
// gives them. The file is read on every call; any thread.

#include <map>
#include <string>
#include <string_view>

namespace user_dirs {

// The folders of a user-dirs.dirs text by key ("DESKTOP", "DOWNLOAD", ...):
// "$HOME/x" and absolute values are taken, other lines skipped. A folder the
// user turned off stands as the home folder itself.
std::map<std::string, std::string> parse(std::string_view text, std::string_view home);

// The folders of the session's user-dirs.dirs for the home folder `home`.
std::map<std::string, std::string> read(std::string_view home);

// The folder of `key`: the session's user-dirs.dirs value, else `home` joined
// with `fallback` (the xdg-user-dirs default name, "Desktop").
std::string folder(std::string_view key, std::string_view fallback, std::string_view home);
// The same for $HOME ("/" when unset).
std::string folder(std::string_view key, std::string_view fallback);

}  // namespace user_dirs
