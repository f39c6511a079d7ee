#pragma once
// The first index, the owner's compactions and the follower's check (the
// owner's index.bin and its content store).
//
// Apply thread only. Building and saving hold no engine lock; only the swap
// of the live index takes it for writing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kestrin/engine/pace.h"
#include "kestrin/index.h"

namespace kestrin::engine {

struct Shared;

inline constexpr uint64_t kOverlayLimit = 50'000;
inline constexpr std::chrono::seconds kAgeLimit{43'200};
inline constexpr std::chrono::seconds kFollowInterval{10};
inline constexpr unsigned kBuildThreads = 8;

// Walks the indexed tree (the whole disk, or Config::root under its real
// ancestors), builds, saves and reloads the index. While it walks, the count
// listed so far is published every kProgressEvery in the index folder's
// "progress" file for followers; the file is gone when the walk ends. None
// when the engine is being stopped: the walk ends early and nothing is saved.
// `roots` are the mount points walked and grafted (mounts.h), saved with it.
std::optional<index::Index> full_build(Shared& shared, uint64_t event_id, const std::vector<std::string>& roots);
inline constexpr std::chrono::milliseconds kProgressEvery{500};

// The count in `dir`/progress, or none.
std::optional<uint64_t> read_progress(const std::string& dir);

// The owner's rule: too many overlay + hidden entries, a queued rescan, or
// unsaved changes older than the age limit.
bool should_compact(uint64_t overlay, uint64_t hidden, uint64_t event_id, uint64_t index_event_id, bool rescanned,
                    std::chrono::nanoseconds since_save);
// The follower's rule: a record in the index folder, or more than 10 s since the last look.
bool should_follow(bool touched_dir, std::chrono::nanoseconds since_follow);

// Folds the overlay into a fresh saved index and swaps it in.
void compact(Shared& shared);
// Loads the owner's save when it is newer than the live index; true when it did.
bool follow_save(Shared& shared);
// Reopens the owner's content store (read-only) when the content folder's
// mtime differs from the one seen last; true when it did.
bool follow_content(Shared& shared);

// The per-pass index upkeep of the apply loop.
class Upkeep {
public:
    explicit Upkeep(Shared& shared, std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); });
    void operator()(bool touched_dir);
    // When unsaved changes fall due for a save by age; none without any.
    std::optional<Instant> save_due();

private:
    void compaction_check();
    Shared& shared_;
    std::function<Instant()> now_;
    Instant last_save_, last_follow_;
};

}  // namespace kestrin::engine
