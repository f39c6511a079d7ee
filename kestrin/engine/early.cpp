// Early folder listings: answers for an in: folder before the first index.
#include <chrono>
#include <future>

#include "kestrin/content/scope.h"
#include "kestrin/engine/engine.h"
#include "kestrin/engine/listing.h"
#include "kestrin/engine/log.h"
#include "kestrin/walk.h"

namespace kestrin::engine {

struct EarlySlot {
    std::string path;
    std::shared_future<std::shared_ptr<Early>> made;
};

namespace {

// Invalid UTF-8 replaced by U+FFFD, for log lines.
std::string lossy(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = n > 0 && i + n <= s.size() && !(n == 2 && b < 0xC2);
        for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::shared_ptr<Early> make_early(const Shared& shared, const std::string& folder) {
    auto t0 = std::chrono::steady_clock::now();
    walk::HOLD.fetch_add(1, std::memory_order_relaxed);
    Chain chain = chain_to(folder);
    std::vector<walk::Listing> listings = std::move(chain.listings);
    bool partial = false;
    if (chain.complete) {
        auto first = static_cast<uint32_t>(listings.size());
        BudgetScan scan = scan_budget(folder, first, kEarlyThreads, kEarlyBudget);
        partial = scan.partial;
        for (walk::Listing& l : scan.listings) listings.push_back(std::move(l));
    }
    walk::HOLD.fetch_sub(1, std::memory_order_relaxed);
    index::Index idx = index::Index::build(std::move(listings), 0, 0, shared.home);
    idx.prefault();
    uint64_t entries = idx.entries();
    live::Live lv = live::Live::lazy(std::move(idx));
    log("listed " + lossy(folder) + " first: " + std::to_string(entries) + " entries in " +
        format_duration(std::chrono::steady_clock::now() - t0) + (partial ? " (stopped at its budget)" : ""));
    return std::make_shared<Early>(folder, std::move(lv), partial);
}

}  // namespace

std::shared_ptr<Early> Shared::early_listing(std::string_view folder) {
    std::shared_ptr<EarlySlot> slot;
    std::promise<std::shared_ptr<Early>> promise;
    bool make = false;
    {
        std::lock_guard lock(early_mutex);
        {
            std::shared_lock read(live.mutex);
            if (live.live) return nullptr;
        }
        for (const auto& s : early) {
            if (at_or_below(folder, s->path)) {
                slot = s;
                break;
            }
        }
        if (!slot) {
            slot = std::make_shared<EarlySlot>(EarlySlot{std::string(folder), promise.get_future().share()});
            early.push_back(slot);
            make = true;
        }
    }
    // The list's mutex is not held while listing: requests for other folders go on.
    if (make) promise.set_value(make_early(*this, slot->path));
    return slot->made.get();
}

std::shared_ptr<Early> Shared::early_exact(std::string_view folder) {
    std::shared_ptr<EarlySlot> slot;
    {
        std::lock_guard lock(early_mutex);
        for (const auto& s : early) {
            if (s->path == folder) {
                slot = s;
                break;
            }
        }
    }
    if (!slot) return nullptr;
    return slot->made.get();  // made before the request that names it was sent
}

void Shared::index_first(const std::shared_ptr<Early>& e) {
    if (!e || !owner.load()) return;
    if (!content::in_scope(e->path, home)) return;
    if (e->sent.exchange(true)) return;
    send_content({}, {e->path});
}

}  // namespace kestrin::engine
