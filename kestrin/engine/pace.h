#pragma once
// Folder pacing: keeps a folder that changes all the time from being relisted
// on every pass of the apply loop.
//
// Each relisting charges fifty times its wall time to its folder. While a
// folder's charge reaches more than 2.5 s past now, its changes are held;
// they are released once the charge has run down that far. A charge never
// reaches more than 3.5 s past the pass that made it, so a held change waits
// at most about one second after its folder's last relisting. A folder whose
// relisting costs c is relisted about once per 50 × c while it keeps changing.
//
// A relisting window (0 unless given) batches cheap folders too: a folder
// relisted less than one window ago is held until one window after that
// relisting, so a folder that changes all the time is relisted once per
// window, not once per pass, and its first change after a quiet window is
// relisted at once.
//
// All instants are monotonic and passed in by the caller. Apply thread only:
// no locks. Memory: `busy` is pruned of run-out entries whenever it has
// doubled past max(2,048, its size after the last pruning).

#include <absl/container/flat_hash_map.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrin::engine {

using Instant = std::chrono::steady_clock::time_point;

// A changed folder as the apply loop collects them.
struct Change {
    bool recursive = false;  // everything below the folder may have changed
    uint64_t first_id = 0;   // the smallest event id seen for the folder

    bool operator==(const Change&) const = default;
};

// Folder path (no trailing "/", the root is "/") -> change.
using Changes = absl::flat_hash_map<std::string, Change>;

// Enters a change: a new folder takes it as it is; a known one ORs
// `recursive` and keeps the smaller first_id.
void merge_change(Changes& changes, const std::string& folder, Change change);

class Pace {
public:
    Pace() = default;
    explicit Pace(std::chrono::nanoseconds window) : window_(window) {}

    static constexpr std::chrono::milliseconds kSlack{2500};  // busy while the charge lies further ahead
    static constexpr int kCostFactor = 50;                    // charge per unit of relisting time
    static constexpr std::chrono::milliseconds kCap{3500};    // furthest a charge reaches past its pass
    static constexpr size_t kPruneFloor = 2048;               // smallest `busy` size that is pruned

    // The earliest moment a held folder becomes due; none when nothing is held.
    std::optional<Instant> next_due(Instant now) const;
    // Moves the changes of busy folders into the held map.
    void hold_busy(Changes& changes, Instant now);
    // Moves held folders that are no longer busy back into `changes`.
    void release_due(Changes& changes, Instant now);
    // Records one relisting of `folder` that took `cost`.
    void charge(const std::string& folder, Instant now, std::chrono::nanoseconds cost);

    // The smallest first_id of the held changes; none when nothing is held.
    std::optional<uint64_t> min_held_id() const;

    const absl::flat_hash_map<std::string, Instant>& busy() const { return busy_; }
    const Changes& held() const { return held_; }
    uint64_t pruned_len() const { return pruned_len_; }

private:
    bool is_busy(const std::string& folder, Instant now) const;
    // When a held folder may be relisted again.
    Instant due_at(const std::string& folder, Instant now) const;

    std::chrono::nanoseconds window_{0};
    absl::flat_hash_map<std::string, Instant> busy_;
    // Folder -> start of its last relisting, while a window is set.
    absl::flat_hash_map<std::string, Instant> relisted_;
    uint64_t relisted_pruned_len_ = 0;
    Changes held_;
    uint64_t pruned_len_ = 0;
};

}  // namespace kestrin::engine
