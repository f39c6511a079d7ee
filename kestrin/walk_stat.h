#pragma once
// The walker's metadata reader: statx of a batch of names in one folder.
//
// One statx call per name, or, once `use_ring(true)` was called, through an
// io_uring of each thread's own (IORING_OP_STATX, the whole batch in one
// io_uring_enter). The ring is given up for the whole process, for good, when
// the kernel or a seccomp filter refuses it (set-up, probe or submission), and
// the batch in hand is then read with statx. Both ways give the same results.

#include <sys/stat.h>

#include <cstddef>
#include <span>

#include "kestrin/walk.h"

namespace kestrin::walk::internal {

// Names read per batch, and the ring's size.
inline constexpr size_t kStatBatch = 128;

struct StatItem {
    const char* name = nullptr;  // NUL-terminated, valid until the batch is read
    int err = 0;                 // 0, or the errno of a failed read
    struct statx sx;
};

// The calling thread's kStatBatch items, to fill with names before `stat_batch`.
std::span<StatItem> stat_items();

// Reads the metadata of the first n items of `stat_items()` relative to dirfd
// and returns them: the same items, or (after a ring that failed with
// requests in flight, whose memory is then left to it) fresh ones.
std::span<StatItem> stat_batch(int dirfd, unsigned mask, int flags, size_t n);

}  // namespace kestrin::walk::internal
