#include "kestrin/engine/listing.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "kestrin/live.h"

namespace kestrin::engine {

bool at_or_below(std::string_view path, std::string_view folder) {
    if (folder == "/" || path == folder) return true;
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

Chain chain_to(std::string_view folder) {
    Chain chain;
    std::string current = "/";
    size_t pos = 0;
    std::vector<std::string_view> parts;
    while (pos < folder.size()) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string_view::npos) slash = folder.size();
        if (slash > pos) parts.push_back(folder.substr(pos, slash - pos));
        pos = slash + 1;
    }
    for (size_t k = 0; k < parts.size(); ++k) {
        std::optional<walk::Listing> l = walk::list_one(current);
        if (!l) return chain;
        const walk::Ent* found = nullptr;
        for (const walk::Ent& e : l->entries) {
            if (l->name(e) == parts[k]) {
                found = &e;
                break;
            }
        }
        if (!found) return chain;
        current = live::join(current, parts[k]);
        // A mount on the way (a separate /home, a tmpfs /tmp) is entered: the
        // root was asked for, wherever it lies.
        bool enter = found->kind() == walk::Kind::Folder && !walk::SKIP.skips(current);
        walk::Listing one;
        one.dir = static_cast<uint32_t>(k);
        one.names = std::string(parts[k]);
        walk::Ent e = *found;
        e.name_off = 0;
        if (enter) e.flags &= static_cast<uint8_t>(~walk::kMountPoint);
        e.dir = enter ? static_cast<uint32_t>(k + 1) : walk::kNoDir;
        one.entries.push_back(e);
        chain.listings.push_back(std::move(one));
        if (!enter) return chain;
    }
    chain.complete = true;
    return chain;
}

void append_shifted(std::vector<walk::Listing>& out, std::vector<walk::Listing> sub, uint32_t shift) {
    for (walk::Listing& l : sub) {
        l.dir += shift;
        for (walk::Ent& e : l.entries)
            if (e.dir != walk::kNoDir) e.dir += shift;
        out.push_back(std::move(l));
    }
}

BudgetScan scan_budget(const std::string& folder, uint32_t first_id, unsigned threads, uint64_t budget) {
    struct Job {
        std::string path;
        uint32_t id;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Job> queue{{folder, first_id}};
    size_t busy = 0;
    uint32_t next_id = first_id + 1;
    BudgetScan out;

    auto worker = [&] {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return !queue.empty() || busy == 0; });
                if (queue.empty()) return;
                job = std::move(queue.front());
                queue.pop_front();
                if (out.entries >= budget) {
                    out.partial = true;
                    if (queue.empty()) cv.notify_all();
                    continue;
                }
                ++busy;
            }
            std::optional<walk::Listing> l = walk::list_one(job.path);
            std::vector<Job> more;
            std::unique_lock lock(mutex);
            --busy;
            if (l) {
                l->dir = job.id;
                for (walk::Ent& e : l->entries) {
                    if ((e.flags & 0x0B) != 1) continue;
                    std::string child = live::join(job.path, l->name(e));
                    if (walk::SKIP.skips(child)) continue;
                    e.dir = next_id++;
                    queue.push_back({std::move(child), e.dir});
                }
                out.entries += l->entries.size();
                out.listings.push_back(std::move(*l));
            }
            lock.unlock();
            cv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    return out;
}

}  // namespace kestrin::engine
