#pragma once
// Cache files of the web answers: read whole, and written whole through a
// temporary sibling that is flushed and renamed over the old file, so a
// reader never sees a torn file. Folders are created 0700, files 0600.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace web_get {

// The file's bytes; none when it is missing, unreadable or over `limit` bytes.
std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit = 4u << 20);

// False when the folder could not be made or the file not written; the old
// file is then left as it was.
bool write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace web_get
