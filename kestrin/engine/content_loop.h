#pragma once
// The content indexer: the owning process's "kestrin-content" thread keeps the
// content (trigram) index of the home folder in step with the live name index.
//
// Before the first name index exists it indexes, on request, the folders that
// searches listed early (and records them in `Shared::first_done`). Then it
// indexes the whole home folder once (on up to 8 threads at normal priority)
// and sets `Shared::content_ready`. From then on it follows the folders the
// apply loop reports: each is marked dirty at once (greps read its changed
// files directly) and indexed again once it has been quiet for 2 s, or after
// 300 s of continuous change at the latest; between those moments the
// thread sleeps. Segments are written in batches of
// about 64 MiB of file data, published one by one (greps see each at once),
// then merged as the store plans.
//
// Locks: the live index is held only to copy it (Live::snapshot); the wanted
// documents are worked out from the copy, ignore files read, with no lock, so
// the apply loop merges names throughout. The store is taken for writing only
// for diff, segment ids, push and replace, and held for reading through a
// merge. Before each segment the thread waits (500 µs steps, at most 2 s)
// while a grep or an early listing reads the disk (`walk::HOLD`).
//
// Threads: the content thread itself and its 4-thread work pool run at nice 10
// with best-effort I/O priority 7; the first synchronisation uses a temporary
// pool of min(online processors, 8) threads at normal priority.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "kestrin/content/scope.h"
#include "kestrin/engine/pace.h"

namespace kestrin::engine {

struct Shared;

inline constexpr std::chrono::seconds kContentLongest{300};    // re-index a busy folder at the latest after this
inline constexpr std::chrono::seconds kContentIdle{3600};      // wait while nothing is pending
inline constexpr std::chrono::milliseconds kFirstPoll{50};     // wait before the first name index
inline constexpr unsigned kContentThreads = 4;
inline constexpr int kContentNice = 10;
inline constexpr uint64_t kContentLogAbove = 100;  // documents a synchronisation must write to log a line

// A pool of worker threads for segment building and merging: a oneTBB arena
// whose threads take the given nice value and I/O priority while they work in it.
class ContentPool {
public:
    ContentPool(unsigned threads, int nice);
    ~ContentPool();
    ContentPool(const ContentPool&) = delete;
    ContentPool& operator=(const ContentPool&) = delete;

    // Runs `job` in the pool's arena (build_segment and merge fan out there) and waits.
    void run(const std::function<void()>& job);
    unsigned threads() const { return threads_; }

private:
    struct Impl;
    unsigned threads_;
    std::unique_ptr<Impl> impl_;
};

// The pool for a thread count and nice value, made on first use and kept for
// the life of the process: an observer dropped while one of oneTBB's workers
// still sits in its arena stays with that worker (in oneTBB's own memory) until
// it leaves, and a new arena per synchronisation would start threads each time.
ContentPool& content_pool(unsigned threads, int nice);
// Threads of the first synchronisation's pool: online processors, at most 8.
unsigned first_sync_threads();

// Folders waiting to be indexed again: (folder, whole subtree) with the
// instants of their first and last change.
class Pending {
public:
    explicit Pending(std::chrono::nanoseconds quiet) : quiet_(quiet) {}

    void touch(const std::string& folder, bool whole, Instant t);
    // Removes and returns the folders quiet for `quiet` since their last
    // change, or changing for kContentLongest since their first.
    std::vector<std::pair<std::string, bool>> take_ripe(Instant now);
    // The earliest moment a folder ripens; none when nothing is pending.
    std::optional<Instant> next_ripe() const;
    bool empty() const { return map_.empty(); }
    size_t size() const { return map_.size(); }

private:
    std::chrono::nanoseconds quiet_;
    absl::flat_hash_map<std::pair<std::string, bool>, std::pair<Instant, Instant>> map_;
};

// Whether the change phase takes a requested folder: one within the content
// scope of home, or, for a whole subtree, an ancestor of home.
bool takes(std::string_view folder, bool whole, std::string_view home);

// Brings the store in line with the name index for the given folders and
// subtrees (nothing without a live index).
void sync(Shared& shared, ContentPool& pool, const std::string& home, const std::vector<std::string>& folders,
          const std::vector<std::string>& subtrees);
// Publishes the wanted documents of the first synchronisation as
// `Shared::scan_docs` (one sorted list), for greps until the index is ready.
void publish_scan(Shared& shared, const std::vector<content::Wanted>& wanted);
// Brings the store in line with the wanted documents: diff, segments in
// batches, merges. Returns the number of documents it had to write.
size_t sync_wants(Shared& shared, ContentPool& pool, std::vector<content::Wanted> wanted);

// Starts the content thread with the engine's request receiver; does nothing
// when another has taken it. Hand it to `set_content_starter` to index content.
void start_content(std::shared_ptr<Shared> shared);

}  // namespace kestrin::engine
