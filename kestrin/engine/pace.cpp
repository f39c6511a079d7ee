#include "kestrin/engine/pace.h"

#include <algorithm>
#include <vector>

namespace kestrin::engine {

void merge_change(Changes& changes, const std::string& folder, Change change) {
    auto [it, fresh] = changes.try_emplace(folder, change);
    if (fresh)
        return;
    it->second.recursive = it->second.recursive || change.recursive;
    it->second.first_id = std::min(it->second.first_id, change.first_id);
}

bool Pace::is_busy(const std::string& folder, Instant now) const {
    auto it = busy_.find(folder);
    if (it != busy_.end() && it->second > now + kSlack)
        return true;
    auto last = relisted_.find(folder);
    return last != relisted_.end() && now < last->second + window_;
}

Instant Pace::due_at(const std::string& folder, Instant now) const {
    Instant at = now;
    if (auto it = busy_.find(folder); it != busy_.end())
        at = it->second - kSlack;
    if (auto last = relisted_.find(folder); last != relisted_.end())
        at = std::max(at, last->second + window_);
    return at;
}

std::optional<Instant> Pace::next_due(Instant now) const {
    std::optional<Instant> due;
    for (const auto& [folder, change] : held_) {
        Instant at = due_at(folder, now);
        if (!due || at < *due)
            due = at;
    }
    return due;
}

void Pace::hold_busy(Changes& changes, Instant now) {
    std::vector<std::string> busy;
    for (const auto& [folder, change] : changes)
        if (is_busy(folder, now))
            busy.push_back(folder);
    for (const std::string& folder : busy) {
        auto node = changes.extract(folder);
        merge_change(held_, folder, node.mapped());
    }
}

void Pace::release_due(Changes& changes, Instant now) {
    std::vector<std::string> due;
    for (const auto& [folder, change] : held_)
        if (!is_busy(folder, now))
            due.push_back(folder);
    for (const std::string& folder : due) {
        auto node = held_.extract(folder);
        merge_change(changes, folder, node.mapped());
    }
}

void Pace::charge(const std::string& folder, Instant now, std::chrono::nanoseconds cost) {
    if (busy_.size() > 2 * std::max<uint64_t>(kPruneFloor, pruned_len_)) {
        absl::erase_if(busy_, [&](const auto& entry) { return entry.second <= now; });
        pruned_len_ = busy_.size();
    }
    auto it = busy_.find(folder);
    Instant base = it == busy_.end() ? now : std::max(now, it->second);
    Instant until = std::min<Instant>(base + kCostFactor * cost, now + kCap);
    busy_[folder] = until;
    if (window_ <= std::chrono::nanoseconds(0))
        return;
    if (relisted_.size() > 2 * std::max<uint64_t>(kPruneFloor, relisted_pruned_len_)) {
        absl::erase_if(relisted_, [&](const auto& entry) { return entry.second + window_ <= now; });
        relisted_pruned_len_ = relisted_.size();
    }
    relisted_[folder] = now;
}

std::optional<uint64_t> Pace::min_held_id() const {
    std::optional<uint64_t> least;
    for (const auto& [folder, change] : held_)
        if (!least || change.first_id < *least)
            least = change.first_id;
    return least;
}

}  // namespace kestrin::engine
