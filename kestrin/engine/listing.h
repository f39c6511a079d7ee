#pragma once
// Listings of one folder under its real ancestors, for indexes that hold less
// than the whole disk: early listings before the first index, and engines
// limited to one folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/walk.h"

namespace kestrin::engine {

inline constexpr uint64_t kEarlyBudget = 200'000;  // entries an early listing lists at most
inline constexpr unsigned kEarlyThreads = 16;

// True when `path` is `folder` or lies below it ("/" covers everything).
bool at_or_below(std::string_view path, std::string_view folder);

// The ancestor chain of `folder`: listing k (dir k) holds only the k-th path
// component, copied from its parent's real listing; its `dir` is k + 1 when the
// walk may enter it (a folder, not skipped; a mount point on the way is entered
// and loses its kMountPoint flag), else kNoDir, which ends the
// chain. `complete` when every component was found and may be entered; the
// folder's own contents then take listing id `listings.size()`.
struct Chain {
    std::vector<walk::Listing> listings;
    bool complete = false;
};
Chain chain_to(std::string_view folder);

// Appends `sub` (root listing dir 0) with every folder id raised by `shift`.
void append_shifted(std::vector<walk::Listing>& out, std::vector<walk::Listing> sub, uint32_t shift);

// Lists `folder` and below, breadth first on `threads` threads, giving the
// folder id `first_id`; stops taking new folders once `budget` entries are
// listed (`partial` then). Never crosses a mount, follows a link or enters a
// skipped folder.
struct BudgetScan {
    std::vector<walk::Listing> listings;
    uint64_t entries = 0;
    bool partial = false;
};
BudgetScan scan_budget(const std::string& folder, uint32_t first_id, unsigned threads, uint64_t budget);

}  // namespace kestrin::engine
