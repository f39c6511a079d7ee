#include "kestrin/content/build.h"

namespace kestrin::content {

uint32_t Held::find(uint64_t hash) const {
    size_t lo = 0, hi = order.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        uint32_t c = order[mid];
        if (c >= hashes.size()) return kNoGid;
        if (hashes[c] < hash) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == order.size()) return kNoGid;
    uint32_t c = order[lo];
    if (c >= hashes.size() || c >= gids.size() || hashes[c] != hash) return kNoGid;
    return gids[c];
}

std::optional<uint32_t> Gids::take() {
    while (!free.empty() && free.front().first >= free.front().second) free.erase(free.begin());
    if (!free.empty()) {
        uint32_t gid = free.front().first++;
        if (free.front().first == free.front().second) free.erase(free.begin());
        return gid;
    }
    if (next == kNoGid) return std::nullopt;
    return next++;
}

}  // namespace kestrin::content
