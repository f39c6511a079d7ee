#include "kestrin/engine/apply_loop.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>

#include "kestrin/engine/log.h"
#include "kestrin/query/search.h"

namespace kestrin::engine {
namespace {

using fsevents::Event;
using fsevents::kHistoryDone;
using fsevents::kKernelDropped;
using fsevents::kMustScanSubDirs;

constexpr uint64_t kNoCap = std::numeric_limits<uint64_t>::max() - 1;
constexpr std::chrono::seconds kNameCacheIdle{60};
constexpr std::chrono::microseconds kHoldStep{500};  // a yielding walk waits for foreground work in these steps
constexpr int kHoldSteps = 4000;                     // ... at most 2 s per folder

// Idle CPU and I/O priority for the calling thread.
void lower_priority() {
    if (!walk::lower_background_priority())
        return;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    constexpr int kWhoProcess = 1, kClassIdle = 3, kClassShift = 13;
    ::syscall(SYS_ioprio_set, kWhoProcess, ::gettid(), kClassIdle << kClassShift);
}

uint32_t real_unix_now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec < 0 ? 0 : static_cast<uint32_t>(ts.tv_sec);
}

bool at_or_below(std::string_view path, std::string_view dir) {
    if (dir.empty())
        return false;
    if (path == dir)
        return true;
    return path.size() > dir.size() && path.substr(0, dir.size()) == dir && (dir == "/" || path[dir.size()] == '/');
}

// The loop runs only once a live index is installed; without one it ends, loudly.
bool missing_live() {
    log("the live index is missing: changes on disk are no longer followed");
    return false;
}

}  // namespace

LoopClock::LoopClock() : unix_now(real_unix_now) {}

ApplyLoop::ApplyLoop(LoopDeps deps, LoopClock clock)
    : deps_(std::move(deps)), clock_(std::move(clock)), pace_(deps_.relist_window) {
    std::error_code ec;
    auto canon = std::filesystem::canonical(deps_.index_dir, ec);
    canon_dir_ = ec || deps_.index_dir.empty() ? deps_.index_dir : canon.string();
}

ApplyLoop::~ApplyLoop() {
    if (verifier_.joinable()) {
        verifier_.request_stop();
        verifier_.join();
    }
}

void ApplyLoop::wait_verified() {
    if (verifier_.joinable())
        verifier_.join();
}

std::chrono::nanoseconds ApplyLoop::wait_time() const {
    Instant now = clock_.now();
    std::chrono::nanoseconds wait = kIdleWait;
    if (drop_at_) {
        wait = kDropWait;
    } else if (deps_.idle_due) {
        std::optional<Instant> due = deps_.idle_due();
        wait = due ? std::max<std::chrono::nanoseconds>(*due - now, std::chrono::nanoseconds(0)) : kForever;
    }
    if (auto due = pace_.next_due(now)) {
        auto until = *due - now;
        wait = std::clamp<std::chrono::nanoseconds>(until, std::chrono::nanoseconds(0), wait);
    }
    return wait;
}

void ApplyLoop::run(fsevents::EventReceiver& events, std::stop_token stop) {
    stop_ = stop;
    while (!stop.stop_requested() && pass(events)) {
    }
}

bool ApplyLoop::pass(fsevents::EventReceiver& events) {
    fsevents::Batch got;
    std::chrono::nanoseconds wait = wait_time();
    Recv r;
    if (wait == kForever) {
        while ((r = events.recv_for(std::chrono::hours(24), got)) == Recv::Timeout) {
        }
    } else {
        r = events.recv_for(wait, got);
    }
    if (r == Recv::Closed)
        return false;
    std::vector<Event> batch = std::move(got);
    fsevents::Batch more;
    while (events.try_recv(more) == Recv::Value) {
        for (Event& e : more)
            batch.push_back(std::move(e));
    }
    return process(std::move(batch));
}

void ApplyLoop::notify(const ChangeList& changes) {
    if (!deps_.listeners)
        return;
    std::shared_lock lock(deps_.listeners->mutex);
    for (const Listener& l : deps_.listeners->list)
        l(changes);
}

bool ApplyLoop::process(std::vector<Event> batch) {
    fsevents::StreamState& stream = *deps_.stream;
    bool touched_dir = false;
    for (const Event& e : batch)
        touched_dir = touched_dir || at_or_below(e.path, canon_dir_);

    uint64_t last_id = 0;
    {
        std::shared_lock lock(deps_.live->mutex);
        if (deps_.live->live)
            last_id = deps_.live->live->event_id;
    }
    uint32_t g = stream.generation.load();
    uint32_t root_flags = 0;
    uint64_t max_id = 0;
    Changes changes;
    for (Event& e : batch) {
        if (e.path == "/" && (e.flags & kMustScanSubDirs)) {
            if ((e.flags & 0x06) == fsevents::kUserDropped) {
                if (e.generation == g) {
                    uint64_t candidate = stream.replaying.load() ? stream.since.load() : last_id;
                    replay_from_ = drop_at_ ? std::min(replay_from_, candidate) : candidate;
                    drop_at_ = clock_.now();
                }
                continue;
            }
            root_flags |= e.flags;
        }
        max_id = std::max(max_id, e.id);
        if (!drop_at_)
            last_id = std::max(last_id, e.id);
        if (e.flags & kHistoryDone) {
            log("replay done");
            stream.replaying.store(false);
            if (!drop_at_)
                replays_ = 0;
            continue;
        }
        std::string path = std::move(e.path);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        merge_change(changes, path, {(e.flags & kMustScanSubDirs) != 0, e.id});
    }

    if (deps_.mounts) {
        for (const std::string& root : deps_.mounts())
            merge_change(changes, root, {true, 0});
    }

    Instant now = clock_.now();
    pace_.hold_busy(changes, now);
    pace_.release_due(changes, now);

    bool root_lost = false;
    if (!changes.empty()) {
        std::vector<std::pair<std::string, Change>> order(changes.begin(), changes.end());
        ChangeList pairs;
        for (const auto& [folder, c] : order)
            pairs.emplace_back(folder, c.recursive);
        notify(pairs);

        std::vector<live::Fetched> results;
        {
            std::shared_lock lock(deps_.live->mutex);
            if (!deps_.live->live)
                return missing_live();
            for (const auto& [folder, c] : order) {
                if (stop_.stop_requested())
                    return false;  // nothing of this pass is applied: its records come again at the next start
                Instant t0 = clock_.now();
                results.push_back(deps_.live->live->fetch(folder, c.recursive, stop_));
                relists_.fetch_add(1, std::memory_order_relaxed);
                pace_.charge(folder, now, clock_.now() - t0);
            }
        }
        if (stop_.stop_requested())
            return false;
        std::vector<std::string> taken;
        {
            std::unique_lock lock(deps_.live->mutex);
            if (!deps_.live->live)
                return missing_live();
            live::Live& lv = *deps_.live->live;
            for (live::Fetched& f : results)
                root_lost = lv.apply(std::move(f)) || root_lost;
            if (drop_at_) {
                lv.event_id = std::min(replay_from_, lv.event_id);
            } else {
                uint64_t cap = kNoCap;
                if (auto least = pace_.min_held_id())
                    cap = *least == 0 ? 0 : *least - 1;
                lv.event_id = std::max(lv.event_id, std::min(max_id, cap));
            }
            taken = std::exchange(lv.changed, {});
        }
        std::vector<std::string> dirs;
        for (const auto& [folder, c] : order) {
            if (c.recursive) {
                taken.push_back(folder);
            } else {
                dirs.push_back(folder);
            }
        }
        if (deps_.content)
            deps_.content(std::move(dirs), std::move(taken));
    }

    if (drop_at_ && clock_.now() - *drop_at_ >= kReplayDelay) {
        if (replays_ >= kMaxReplays || root_lost) {
            if (!fallback(root_flags))
                return false;
        } else {
            log("FSEvents dropped events before we read them: replaying from " + std::to_string(replay_from_));
            if (deps_.watch)
                deps_.watch(replay_from_);
            ++replays_;
            drop_at_.reset();
        }
    } else if (root_lost) {
        if (!fallback(root_flags))
            return false;
    } else if (!batch.empty() && !drop_at_ && pace_.held().empty() && !stream.replaying.load()) {
        std::unique_lock lock(deps_.live->mutex);
        if (deps_.live->live)
            deps_.live->live->stamp = clock_.unix_now();
    }

    {
        std::shared_lock lock(deps_.live->mutex);
        if (deps_.live->live && deps_.live->live->name_cache)
            deps_.live->live->name_cache->trim_if_idle(kNameCacheIdle);
    }
    if (deps_.idle_upkeep)
        deps_.idle_upkeep();
    if (deps_.index_upkeep)
        deps_.index_upkeep(touched_dir);
    return true;
}

bool ApplyLoop::fallback(uint32_t root_flags) {
    const char* reason = (root_flags & kKernelDropped) ? "kernel dropped events"
                         : root_flags != 0             ? "history unavailable"
                                                       : "events dropped again while replaying";
    Instant t0 = clock_.now();
    uint32_t start = clock_.unix_now();
    uint32_t since = 0;
    std::vector<std::string> folders;
    {
        std::shared_lock lock(deps_.live->mutex);
        if (!deps_.live->live)
            return missing_live();
        uint32_t stamp = deps_.live->live->stamp;
        since = stamp < kFallbackMargin ? 0 : stamp - kFallbackMargin;
        folders = deps_.live->live->changed_dirs(since);
    }
    if (deps_.content_changed_dirs) {
        for (std::string& f : deps_.content_changed_dirs(since))
            folders.push_back(std::move(f));
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    auto check = clock_.now() - t0;
    for (const std::string& folder : folders) {
        if (stop_.stop_requested())
            return false;  // the stamp stays: the next start relists from it again
        std::optional<live::Fetched> f;
        {
            std::shared_lock lock(deps_.live->mutex);
            if (!deps_.live->live)
                return missing_live();
            f = deps_.live->live->fetch(folder, false, stop_);
            relists_.fetch_add(1, std::memory_order_relaxed);
        }
        std::unique_lock lock(deps_.live->mutex);
        if (!deps_.live->live)
            return missing_live();
        deps_.live->live->apply(std::move(*f));
    }
    std::vector<std::string> taken;
    {
        std::unique_lock lock(deps_.live->mutex);
        if (!deps_.live->live)
            return missing_live();
        deps_.live->live->stamp = start;
        taken = std::exchange(deps_.live->live->changed, {});
    }
    size_t count = folders.size();
    if (deps_.content)
        deps_.content(std::move(folders), std::move(taken));
    notify({{"/", true}});
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", root_flags);
    log(std::string("FSEvents lost track of / (") + reason + ", flags " + flags + "): relisted " +
        std::to_string(count) + " folders changed since " + std::to_string(since) + " in " +
        format_duration(clock_.now() - t0) + " (" + format_duration(check) + " checking)");
    replays_ = 0;
    drop_at_.reset();
    if (root_flags != 0 && !(root_flags & kKernelDropped))
        start_verification();
    return true;
}

void ApplyLoop::start_verification() {
    if (!deps_.resend || !verify_done_->load())
        return;
    if (verifier_.joinable())
        verifier_.join();
    verify_done_->store(false);
    LiveSlot* slot = deps_.live;
    auto to = deps_.resend;
    auto done = verify_done_;
    verifier_ = std::jthread([slot, to, done](std::stop_token stop) {
        ::pthread_setname_np(::pthread_self(), "kestrin-verify");
        lower_priority();
        std::vector<std::string> stale = stale_folders(*slot, stop);
        done->store(true);
        if (stale.empty() || stop.stop_requested())
            return;
        fsevents::Batch batch;
        for (std::string& folder : stale)
            batch.push_back({std::move(folder), 0, 0, 0});
        to(std::move(batch));
    });
}

void apply_loop(LoopDeps deps, fsevents::EventReceiver& events) {
    ApplyLoop loop(std::move(deps));
    loop.run(events);
}

std::vector<std::string> stale_folders(LiveSlot& slot, std::stop_token stop) {
    std::vector<std::string> folders;
    {
        std::shared_lock lock(slot.mutex);
        if (!slot.live)
            return {};
        const live::Live& lv = *slot.live;
        std::string buf;
        for (uint64_t k = 0; k < lv.index.folders(); ++k) {
            uint32_t e = lv.index.folder_entry(static_cast<uint32_t>(k));
            if (lv.is_hidden(e))
                continue;
            lv.index.path(e, buf);
            folders.push_back(buf);
        }
        for (const auto& [path, rec] : lv.overlay)
            if (rec.plain_folder())
                folders.push_back(path);
    }
    std::vector<std::string> stale;
    for (const std::string& folder : folders) {
        if (stop.stop_requested())
            break;
        for (int i = 0; i < kHoldSteps && walk::HOLD.load(std::memory_order_relaxed) != 0; ++i)
            std::this_thread::sleep_for(kHoldStep);
        const std::vector<std::string>* skip = walk::SKIP.get();
        if (skip && walk::skips(*skip, folder))
            continue;
        std::optional<walk::Listing> listing = walk::list_one(folder);
        std::shared_lock lock(slot.mutex);
        if (!slot.live)
            break;
        const live::Live& lv = *slot.live;
        auto cur = lv.current_children(folder);
        bool differs = !listing.has_value();
        if (listing) {
            for (const walk::Ent& e : listing->entries) {
                auto it = cur.find(std::string(listing->name(e)));
                if (it == cur.end()) {
                    differs = true;
                    break;
                }
                unsigned kind = e.flags & 3;
                if (it->second) {
                    uint32_t id = *it->second;
                    differs = (lv.index.flags(id) & 3) != kind ||
                              (kind != 1 &&
                               (lv.index.size_code(id) != index::encode_size(e.size) || lv.index.mtime(id) != e.mtime));
                } else {
                    std::string full = live::join(folder, listing->name(e));
                    auto o = lv.overlay.find(full);
                    differs = o == lv.overlay.end() || (o->second.kind & 3) != kind ||
                              (kind != 1 && (o->second.size != e.size || o->second.mtime != e.mtime));
                }
                cur.erase(it);
                if (differs)
                    break;
            }
            differs = differs || !cur.empty();
        }
        if (differs)
            stale.push_back(folder);
    }
    return stale;
}

}  // namespace kestrin::engine
