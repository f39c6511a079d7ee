#pragma once
// Folders that are never indexed, and the list of folders the saved index lacks.
//
// Linux has no consent prompts: the whole disk is indexed unless
// KESTRIN_RESTRICT is set (any value), which skips the private-data folders
// of `gated` (key stores, browser and mail profiles, removable media), the
// counterpart of the folders another system guards by consent.
//
// The `skipped` file next to index.bin lists the folders the saved index
// lacks (SKIP plus the folders the system refused): each path followed by one
// NUL byte, sorted by bytes, no duplicates. NUL can't occur in a path, so any
// name (line feeds included) reads back unchanged. Written whole (temporary
// sibling, sync, rename), mode 0600; owner only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::engine {

struct Shared;

// home (trailing "/" removed) joined with each private-data folder, then the
// removable-media folders.
std::vector<std::string> gated(std::string_view home);

// The skip list at start: `given` cleaned (empty entries dropped, trailing "/"
// removed but never the first byte), else the gated folders when restricted,
// else empty. A non-empty list is published to walk::SKIP (first start only).
// Returns the list settled (before the set-once rule).
std::vector<std::string> settle_skip(const std::optional<std::vector<std::string>>& given, std::string_view home);

// Encodes and decodes the skipped file.
std::string encode_skipped(std::vector<std::string> paths);
std::vector<std::string> decode_skipped(std::string_view bytes);

// Writes `skipped` in the index folder from SKIP and DENIED.
void note_skipped(const std::string& dir);
// Queues a recursive rescan of the listed folders that may be read now.
void rescan_unskipped(Shared& shared);

}  // namespace kestrin::engine
