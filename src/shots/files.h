#pragma once
// Where captures live and how they are named: the capture folder
// ("Screenshots" in the data folder, the history of every capture), the
// user's save folder, free names, copying a capture there, the newest capture
// and the listing the launcher's Screenshots mode shows.
//
// Blocking file I/O on the calling thread; no shared state.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace settings {
struct Shots;
}

namespace shots {

namespace fs = std::filesystem;

// settings::data_dir() / "Screenshots".
fs::path capture_dir();

// "Screenshot 2026-03-07 at 09.05.07" for that local time.
std::string capture_stem(const std::tm& local);

// The first of "<stem>.png", "<stem> (2).png", "<stem> (3).png", ... in
// `folder` that doesn't exist (lstat fails).
fs::path free_png_name(const fs::path& folder, std::string_view stem);

// Writes `bytes` to a new file in `folder`: the first free name of
// free_png_name's series, created with O_EXCL (never replacing a file that
// appeared meanwhile), mode 0600 (the capture folder is the application's).
// The path, or the error's text.
std::variant<fs::path, std::string> write_new_png(const fs::path& folder, std::string_view stem,
                                                  std::string_view bytes);

// The save folder: the `folder` setting when set, else the desktop folder
// of the home folder (XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop);
// "Desktop" (relative) without HOME.
fs::path folder(const settings::Shots& shots);

// Copies a capture into the save folder (created when missing) under its own
// name, or "<stem> (n).png" for n = 2, 3, ... when that is taken. The target
// is created exclusively, so a file that exists is never replaced; it is an
// ordinary file of the user's (0666 before the umask). The copy's path, or an
// error text ("no name" for a path without a file name).
std::variant<fs::path, std::string> save(const fs::path& capture, const fs::path& save_folder);

// True for a name with the extension "png" exactly (after the last dot, which
// isn't the name's first character).
bool is_png_name(std::string_view name);

// The newest capture in `dir` by modification time (lstat) whose name is a
// PNG name without "(edited"; on equal times the one listed later. None for
// an unreadable or empty folder.
std::optional<fs::path> last(const fs::path& dir);

struct Listed {
    fs::path path;
    std::int64_t mtime = 0;  // whole seconds since the epoch
};
// The PNG files of `dir` (lstat modification time not before the epoch),
// newest first by whole seconds, equal seconds in listing order.
std::vector<Listed> list_captures(const fs::path& dir);

// Width and height from a PNG's IHDR (bytes 16..23 when bytes 12..15 are
// "IHDR"); 0 × 0 when the file is shorter, unreadable or not a PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& path);

}  // namespace shots
