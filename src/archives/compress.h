#pragma once
// Compress: one item, or several items of one folder, into a new zip archive
// beside them, written by libarchive in this process.
//
// Entry names are relative to the items' folder ("Photos/a.jpg"), symbolic
// links are stored as links, folders with their contents, modes and
// modification times kept; extended attributes, FIFOs, devices and sockets are
// left out. Names that are valid UTF-8 carry the zip UTF-8 flag; other names
// are stored as their bytes without it.
//
// The archive is written under a hidden temporary name in the folder, flushed,
// and moved to its free name ("Report.pdf.zip", "Archive 2.zip") without
// replacing anything; on any failure the temporary file is removed, so no
// half-written archive ever carries the final name.
//
// Blocks on disk I/O for the whole run: background executor only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/result.h"

namespace archives {

inline constexpr std::string_view nothing_to_compress_text = "nothing to compress";
inline constexpr std::string_view no_enclosing_folder_text = "no enclosing folder";
inline constexpr std::string_view different_folders_text = "Items from different folders can't go into one archive.";
inline constexpr std::string_view stopped_text = "Stopped.";

struct CompressOptions {
    // Asked before each entry and each block of data; true stops the run
    // with "Stopped." (the temporary file is removed).
    std::function<bool()> stopped;
};

// Compresses `items` (paths, in this order) and returns the new archive's
// path. One item gives "{name}.zip" beside it; several, which must all sit in
// the first one's folder, give "Archive.zip" there.
kestrin::Result<std::string> compress(const std::vector<std::string>& items, const CompressOptions& options = {});

}  // namespace archives
