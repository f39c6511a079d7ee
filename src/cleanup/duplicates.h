#pragma once
// The duplicate finder: files of 1 MiB or more that the index knows below a
// folder, narrowed by size, then by their first and last 16 KiB, then by the
// SHA-256 of their whole content. Hard links take part once. Copies that are
// clones (reflinks) of one another share their blocks, so deleting one frees
// only its own blocks: `frees` counts those (FIEMAP's shared extents); a file
// with other hard links frees nothing, as those keep its blocks. Files are read
// with O_NOATIME where the system allows it, so the search does not make
// them look recently opened.
//
// Blocks; any thread. Progress is shared with a reader thread.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/cleanup.h"

namespace cleanup {

struct Copies {
    std::vector<Found> files;  // two or more, oldest first
    std::uint64_t size = 0;    // of each copy
    std::uint64_t freeable = 0;
};

struct CopyProgress {
    std::atomic<std::uint64_t> read{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> cancelled{false};
};

// The sets of identical files, most freeable first; none when cancelled.
std::optional<std::vector<Copies>> duplicates(const Index& index, const std::string& folder, const std::string& home,
                                              CopyProgress& progress);

// What deleting a copy of `bytes` frees given its own blocks (storage shared
// with no clone, -1 when unknown): those blocks, or `bytes` when they are
// unknown or above it (a file's last block is rounded up).
std::uint64_t frees_of(std::int64_t own, std::uint64_t bytes);

// 64-bit FNV-1a.
std::uint64_t fnv1a(const void* data, std::size_t size);
// The first and last 16 KiB of a file (the whole file when smaller); none on any failure.
std::optional<std::string> head_and_tail(const std::string& path, std::uint64_t size);
// SHA-256 of a file in 1 MiB chunks, checking `cancelled` between chunks.
// Holes of a sparse file are hashed as the zeros they read as, without
// reading them. None when the file changes length while it is read.
std::optional<std::string> sha256_file(const std::string& path, const std::atomic<bool>& cancelled);
// Opens a file for reading without touching its access time where allowed.
int open_quietly(const std::string& path);

}  // namespace cleanup
