#pragma once
// What a FileManager1 request opens, as data: the URIs of one call become
// windows, one per folder, each with that folder's items selected, and no
// more than a cap of them. No widgets and no bus; the file system is asked
// through a Probe, so tests and the fuzz target can stand in for it.
//
// Paths are taken from local file URIs (or plain absolute paths, which some
// callers send) and put in normal form: no empty or "." components, ".." taken
// back a level (never above "/"), no trailing "/". A path longer than
// kMaxPath bytes is refused before it is looked at. A folder that doesn't
// exist is shown as its nearest existing ancestor.
//
// Costs: linear in the request's size; the probe is asked only for the
// windows that are opened (at most kMaxPath / 2 ancestors each) and, for
// ShowFolders, once per URI while windows are still being opened.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace takeover {

// The most windows (or Get Info targets) one request opens.
inline constexpr std::size_t kMaxWindows = 10;
// The longest path acted on, in bytes: PATH_MAX less its terminating NUL.
inline constexpr std::size_t kMaxPath = 4095;

enum class Kind : std::uint8_t { Missing, Folder, Other };
using Probe = std::function<Kind(const std::string& path)>;
// The file system's answer (stat, following links).
Kind probe_disk(const std::string& path);

// The normal form of an absolute path; none for a relative one.
std::optional<std::string> normal_path(std::string_view path);

struct RequestPath {
    std::optional<std::string> path;  // in normal form; none when not acted on
    bool too_long = false;            // a local path longer than kMaxPath
};
// The path a request's URI names: a local file URI or an absolute path.
RequestPath request_path(std::string_view uri);

struct Window {
    std::string folder;
    std::vector<std::string> items;  // selected once listed; request order, no repeats
    bool operator==(const Window&) const = default;
};

struct Plan {
    std::vector<Window> windows;  // in request order, at most the cap
    std::size_t left_out = 0;     // URIs whose window would have gone past the cap
    std::size_t too_long = 0;     // URIs refused for their length
    bool operator==(const Plan&) const = default;
};

// ShowItems: each item selected in its folder's window ("/" alone opens "/").
Plan plan_items(const std::vector<std::string>& uris, const Probe& probe, std::size_t max_windows = kMaxWindows);
// ShowFolders: a window on each folder; an item that isn't a folder is
// selected in its folder's window.
Plan plan_folders(const std::vector<std::string>& uris, const Probe& probe, std::size_t max_windows = kMaxWindows);

struct Targets {
    std::vector<std::string> paths;  // request order, no repeats, at most the cap
    std::size_t left_out = 0;
    std::size_t too_long = 0;
};
// ShowItemProperties: the paths Get Info opens on.
Targets plan_properties(const std::vector<std::string>& uris, std::size_t max_paths = kMaxWindows);

}  // namespace takeover
