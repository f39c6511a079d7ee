#include "kestrin/engine/saving.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "kestrin/engine/apply_loop.h"
#include "kestrin/engine/engine.h"
#include "kestrin/engine/gated.h"
#include "kestrin/engine/listing.h"
#include "kestrin/engine/log.h"
#include "kestrin/engine/mounts.h"
#include "kestrin/fs.h"
#include "kestrin/walk.h"

namespace kestrin::engine {
namespace {

std::string index_path(const Shared& s) { return s.dir + "/index.bin"; }

// Saves, writes `skipped`, and returns the saved file mapped when possible. A
// save cut short by a stop leaves the previous index.bin in place.
index::Index save_and_reload(Shared& s, index::Index built, const std::vector<std::string>& roots) {
    log("saving " + std::to_string(built.entries()) + " entries to " + index_path(s));
    kestrin::Status saved = built.save(index_path(s), s.stop.get_token());
    if (!saved.ok()) log("save failed: " + saved.error().text);
    note_skipped(s.dir);
    if (saved.ok())
        note_roots(s.dir, roots);
    if (saved.ok()) {
        if (auto loaded = index::Index::load(index_path(s))) return std::move(*loaded);
    }
    return built;
}

std::string progress_path(const std::string& dir) { return dir + "/progress"; }

// Writes walk::LISTED to the progress file every kProgressEvery until it ends,
// then removes the file. A sibling is renamed over it, so a reader never sees
// half a number; nothing is synced: the count is stale within a second anyway.
class ProgressFile {
public:
    explicit ProgressFile(std::string dir) : path_(progress_path(dir)) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            do {
                write(walk::LISTED.load(std::memory_order_relaxed));
            } while (!done_cv_.wait_for(lock, kProgressEvery, [this] { return done_; }));
        });
    }
    ~ProgressFile() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
        ::unlink(path_.c_str());
    }

private:
    void write(uint64_t listed) const {
        const std::string tmp = path_ + ".tmp";
        fs::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid()) return;
        if (fs::write_full(fd.get(), std::to_string(listed)).ok()) ::rename(tmp.c_str(), path_.c_str());
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

std::optional<uint64_t> read_progress(const std::string& dir) {
    auto text = fs::read_file(progress_path(dir));
    if (!text || text->empty() || text->size() > 20) return std::nullopt;
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return n;
}

std::optional<index::Index> full_build(Shared& s, uint64_t event_id, const std::vector<std::string>& roots) {
    auto t0 = std::chrono::steady_clock::now();
    uint32_t build_time = LoopClock().unix_now();
    std::vector<walk::Listing> listings;
    std::optional<ProgressFile> progress(std::in_place, s.dir);
    if (!s.root || *s.root == "/") {
        listings = walk::scan_roots(roots, kBuildThreads, true, s.stop.get_token());
    } else {
        Chain chain = chain_to(*s.root);
        listings = std::move(chain.listings);
        if (chain.complete) {
            auto shift = static_cast<uint32_t>(listings.size());
            append_shifted(listings, walk::scan_roots(roots, kBuildThreads, true, s.stop.get_token()), shift);
        }
    }
    progress.reset();
    if (s.stop.stop_requested()) return std::nullopt;  // the walk was cut short: nothing to build or save
    uint64_t listed = 0;
    for (const walk::Listing& l : listings) listed += l.entries.size();
    log("walked " + std::to_string(listed) + " entries in " + format_duration(std::chrono::steady_clock::now() - t0) +
        ": building the index");
    index::Index built = index::Index::build(std::move(listings), event_id, build_time, s.home,
                                             {.spill_dir = s.dir, .stop = s.stop.get_token()});
    if (s.stop.stop_requested()) return std::nullopt;
    index::Index idx = save_and_reload(s, std::move(built), roots);
    if (s.stop.stop_requested()) return std::nullopt;
    log("indexed " + std::to_string(idx.entries()) + " entries in " +
        format_duration(std::chrono::steady_clock::now() - t0));
    ::malloc_trim(0);
    return idx;
}

bool should_compact(uint64_t overlay, uint64_t hidden, uint64_t event_id, uint64_t index_event_id, bool rescanned,
                    std::chrono::nanoseconds since_save) {
    return overlay + hidden > kOverlayLimit || rescanned || (event_id != index_event_id && since_save > kAgeLimit);
}

bool should_follow(bool touched_dir, std::chrono::nanoseconds since_follow) {
    return touched_dir || since_follow > kFollowInterval;
}

void compact(Shared& s) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<walk::Listing> listings;
    uint64_t id = 0;
    uint32_t stamp = 0;
    std::vector<std::string> roots;
    {
        std::shared_lock lock(s.live.mutex);
        if (!s.live.live) return;
        log("compacting " + std::to_string(s.live.live->overlay.size()) + " changed entries into the index");
        listings = s.live.live->to_listings(s.stop.get_token());
        id = s.live.live->event_id;
        stamp = s.live.live->stamp;
        roots = s.live.live->roots;
    }
    // A stop drops the compaction wherever it is; the overlay is folded in at a later start.
    if (s.stop.stop_requested()) return;
    index::Index built =
        index::Index::build(std::move(listings), id, stamp, s.home, {.spill_dir = s.dir, .stop = s.stop.get_token()});
    if (s.stop.stop_requested()) return;
    index::Index idx = save_and_reload(s, std::move(built), roots);
    if (s.stop.stop_requested()) return;
    idx.prefault();
    uint64_t entries = idx.entries();
    auto fresh = std::make_unique<live::Live>(live::Live::lazy(std::move(idx)));
    fresh->roots = std::move(roots);
    std::unique_ptr<live::Live> old;
    {
        std::unique_lock lock(s.live.mutex);
        old = std::exchange(s.live.live, std::move(fresh));
    }
    old.reset();  // outside the lock: unmapping and freeing take a while
    ::malloc_trim(0);
    log("compacted to " + std::to_string(entries) + " entries in " +
        format_duration(std::chrono::steady_clock::now() - t0));
}

bool follow_save(Shared& s) {
    std::optional<uint64_t> saved = index::Index::saved_event_id(index_path(s));
    uint64_t cur = 0;
    {
        std::shared_lock lock(s.live.mutex);
        if (s.live.live) cur = s.live.live->index.event_id();
    }
    if (!saved || cur >= *saved) return false;
    auto loaded = index::Index::load(index_path(s));
    if (!loaded) return false;
    index::Index idx = std::move(*loaded);
    log("following the owner's save: " + std::to_string(idx.entries()) + " entries, replaying since " +
        std::to_string(idx.event_id()));
    s.watch(idx.event_id());
    idx.prefault();
    auto fresh = std::make_unique<live::Live>(live::Live::lazy(std::move(idx)));
    std::unique_ptr<live::Live> old;
    {
        std::unique_lock lock(s.live.mutex);
        // The owner's roots; where they differ from the mount table here, the next pass relists them.
        fresh->roots = saved_roots(s.dir).value_or(s.live.live ? s.live.live->roots : std::vector<std::string>{});
        old = std::exchange(s.live.live, std::move(fresh));
    }
    return true;
}

bool follow_content(Shared& s) {
    std::string folder = s.dir + "/content";
    std::optional<std::pair<int64_t, int64_t>> m;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) m = std::pair<int64_t, int64_t>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    std::lock_guard seen(s.content_seen_mutex);
    if (m == s.content_seen) return false;
    s.content_seen = m;
    content::Content store = content::Content::open_shared(folder);
    {
        std::unique_lock lock(s.content.mutex);
        std::swap(s.content.store, store);
    }
    return true;  // the old store is dropped here, outside the lock
}

Upkeep::Upkeep(Shared& shared, std::function<Instant()> now)
    : shared_(shared), now_(std::move(now)), last_save_(now_()), last_follow_(last_save_) {}

void Upkeep::operator()(bool touched_dir) {
    if (!shared_.owner.load()) {
        Instant now = now_();
        bool saved = shared_.save_seen.exchange(false);
        if (!should_follow(touched_dir || saved, now - last_follow_)) return;
        last_follow_ = now;
        if (!try_upgrade(shared_)) {
            follow_save(shared_);
            follow_content(shared_);
            return;
        }
    }
    compaction_check();
}

std::optional<Instant> Upkeep::save_due() {
    std::shared_lock lock(shared_.live.mutex);
    if (!shared_.live.live || shared_.live.live->event_id == shared_.live.live->index.event_id()) return std::nullopt;
    return last_save_ + kAgeLimit + std::chrono::seconds(1);
}

void Upkeep::compaction_check() {
    uint64_t o = 0, h = 0, e = 0, i = 0;
    {
        std::shared_lock lock(shared_.live.mutex);
        if (!shared_.live.live) return;
        const live::Live& lv = *shared_.live.live;
        o = lv.overlay.size();
        h = lv.hidden_count;
        e = lv.event_id;
        i = lv.index.event_id();
    }
    bool r = shared_.rescanned.exchange(false);
    if (!should_compact(o, h, e, i, r, now_() - last_save_)) return;
    compact(shared_);
    last_save_ = now_();
}

}  // namespace kestrin::engine
