#pragma once
// Typed wrappers of the application's own values: bundle values (version,
// identifier), the resource folder and the system's version text.
// Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace macos {

// The value under a bundle key ("CFBundleShortVersionString", ...); none when
// there is none or the key holds a NUL byte.
std::optional<std::string> bundle_value(std::string_view key);
// The system's version text; "" when unknown.
std::string os_version();
// The path of a resource file; none when it doesn't exist or the name holds a
// NUL byte or a "/".
std::optional<std::filesystem::path> resource(std::string_view name);

}  // namespace macos
