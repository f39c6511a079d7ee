#pragma once
// The launcher's two history modes: Clipboard History (the clips, pinned
// first) and Screenshots (the captures kept in the data folder, as image
// clips). The query only filters; neither can fail.
//
// Any thread; Screenshots reads the folder on every call.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "clips/clip.h"
#include "quick_panel/results.h"

namespace quick_panel {

// `needle` is the trimmed query. Pinned clips under "Pinned", the rest under
// "Copied Lately" (or "Found" when filtering), each in the given order.
Output clipboard_rows(std::string_view needle, const std::vector<clips::Clip>& clips);

// The PNG captures of `folder` (default: the capture folder), newest first,
// under "Taken Lately" (or "Found"), kept when their full path contains the
// needle.
Output screenshot_rows(std::string_view needle, const std::optional<std::filesystem::path>& folder);

// A capture as an image clip: labelled "Screenshot" ("Edited Screenshot" for
// an editor's copy), its id and hash the FNV-1a 64 of the path text, its size
// from the PNG header and its time the file's modification second.
clips::Clip screenshot_clip(const std::filesystem::path& path, std::int64_t mtime);

// FNV-1a 64 over the bytes.
std::uint64_t fnv1a64(std::string_view bytes);

}  // namespace quick_panel
