#pragma once
// Typed calls over the platform layer's read-only file facts
// (native/tl_icons.h): kind texts, the package test, free space, private
// size, SHA-256, installed applications and last-opened dates. Any thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace macos {

// The kind text of a lower-case extension ("" for none); none when unknown or
// when the extension holds a NUL byte.
std::optional<std::string> kind(const std::string& extension, bool is_dir);
bool is_package_extension(const std::string& extension);

// Free bytes for the user on the path's file system; 0 when unknown.
std::uint64_t available_bytes(const std::string& path);
// Bytes only this item uses; -1 when unreadable.
std::int64_t private_size(const std::string& path);
// SHA-256 of the file; none when unreadable or stopped (lowest bit of *stop).
std::optional<std::array<std::uint8_t, 32>> sha256_file(const std::string& path,
                                                        const std::atomic<std::uint8_t>* stop = nullptr);

std::optional<std::string> app_path(const std::string& id);
bool prefers_british();

// Last-opened time in whole seconds since 1970; 0 when unknown.
std::int64_t last_opened(const std::string& path);

}  // namespace macos
