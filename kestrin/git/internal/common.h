#pragma once
// Helpers shared by the git service's source files.

#include <absl/strings/string_view.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin::git::internal {

// Own arguments of the commands the service runs.
inline constexpr std::string_view kStatusArgs[] = {
    "status", "--porcelain=v2", "-z", "--ignored=traditional", "--untracked-files=normal", "--ignore-submodules=all"};
inline constexpr std::string_view kHeadArgs[] = {"rev-parse", "-q", "--verify", "HEAD"};
inline constexpr std::string_view kStagedArgs[] = {"diff", "--cached",      "--name-only",
                                                   "-z",   "--no-ext-diff", "--no-textconv"};

// Key of a heterogeneous lookup in an absl map (its string_view is not std's).
inline absl::string_view key(std::string_view s) {
    return {s.data(), s.size()};
}

// A duration with two decimals in the largest of s, ms, µs, ns that gives a
// non-zero whole part, rounded half up: "1.23s", "612.50ms", "0.00ns".
std::string format_duration(uint64_t ns);

// Writes "<unix seconds> git: <message>" to the library's log.
void log_git(uint32_t unix_now, std::string_view message);

// The path of `path` below `root`: "" for the root itself, nullopt-like
// `false` when `path` is not the root or below it.
bool relative_to(std::string_view root, std::string_view path, std::string_view& rel);

}  // namespace kestrin::git::internal
