#pragma once
// The search engine: owns or follows the index folder, keeps a live index
// current from the disk and answers name searches and status questions.
//
// `Engine::start` never walks the disk: it creates the index folder (0700),
// takes the ownership lock (flock on daemon.lock) or becomes a follower, settles
// the folders never indexed, maps a saved index.bin and starts "kestrin-apply".
// That thread installs a live index (the saved one, the owner's save for a
// follower, or a full build), then runs the apply loop for the life of the
// process. The owner compacts the overlay into a fresh index.bin; followers
// pick up the owner's saves (at most 10 s late) and take over when its lock
// falls. Searches before the first index are answered from an early listing of
// their in: folder, or with the progress error "indexing: …".
//
// Drives mounted or unmounted meanwhile are indexed or dropped: the
// "kestrin-mounts" thread follows the mount table (mounts.h).
//
// Content: the owner's "kestrin-content" thread (content_loop.h) keeps the
// trigram index of the home folder in the store under `dir`/content; followers
// open that store read-only and reopen it when the folder's mtime changes.
// `Engine::grep` answers from the store when it covers the query, else reads
// files directly (the scope and candidate routes).
//
// Linux: only EWOULDBLOCK from flock means "another process owns the folder";
// any other lock error is logged once and the engine uses the fallback folder.
// An index folder that is a symbolic link, is not the user's, is group/world
// writable, or lies in another user's folder or a world-writable one without
// the sticky bit is not used either. The
// fallback is one folder per user, $XDG_RUNTIME_DIR/kestrin-index (else
// /tmp/kestrin-index-UID), reused at every start; a start that uses another
// folder removes it when no engine holds it, with any per-start folders
// (kestrin-XXXXXX) earlier versions left there. Full Disk Access counts as
// granted; KESTRIN_RESTRICT (any value) still skips the consent-gated folders.
//
// Every method may be called from any thread. Locks: the live index before
// the content store; never the reverse.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/channel.h"
#include "kestrin/content/dirty.h"
#include "kestrin/content/store.h"
#include "kestrin/engine/apply_loop.h"
#include "kestrin/fs.h"
#include "kestrin/content/unindexed.h"
#include "kestrin/fsevents.h"
#include "kestrin/live.h"
#include "kestrin/query/query.h"
#include "kestrin/result.h"

namespace kestrin::engine {

struct Config {
    std::string dir;   // index folder
    std::string home;  // the user's home folder
    // Folders never indexed; absent: decided by Full Disk Access (see gated.h).
    std::optional<std::vector<std::string>> skip;
    // Walk and watch only this folder (tests, tools); absent: the whole disk.
    std::optional<std::string> root;
    // Follow the disk through file-system events.
    bool watch = true;
    // How long a changed folder stays quiet before its content is indexed again.
    std::chrono::nanoseconds content_quiet = std::chrono::seconds(2);
};

// TOLVANE_INDEX_DIR, else $XDG_CACHE_HOME/kestrin, else $HOME/.cache/kestrin.
std::string default_index_dir();

// One search result.
struct Found {
    std::string path;
    uint64_t size = 0;
    uint32_t mtime = 0;
    int32_t score = 0;
    uint8_t kind = 0;  // bits 0-1 kind (file, folder, link, other); higher bits as stored
};

struct Status {
    uint64_t entries = 0, folders = 0, overlay_entries = 0, hidden_entries = 0, event_id = 0, index_bytes = 0;
    uint64_t content_docs = 0, content_segments = 0, content_bytes = 0, pending_docs = 0;
    bool index_ready = false;
    bool whole_disk = true;
    bool owner = false;
    // Entries the first walk has listed so far: this process's walk for the
    // owner, the owner's published count for a follower (see listed_so_far).
    uint64_t listed = 0;
};

// Results of a search, and whether they came from an early listing cut at its budget.
struct Answer {
    std::vector<Found> found;
    bool partial = false;
};

// What the content indexer is asked to re-examine: folders, and whole subtrees.
struct ContentRequest {
    std::vector<std::string> dirs;
    std::vector<std::string> subtrees;
};

// A small index of one folder made before the first full index (early.cpp).
struct Early {
    std::string path;
    live::Live live;
    std::atomic<bool> sent{false};
    bool partial = false;  // the subtree scan stopped at its budget

    Early(std::string p, live::Live l, bool cut) : path(std::move(p)), live(std::move(l)), partial(cut) {}
};

struct EarlySlot;  // one Early being made or made (early.cpp)

// The content store behind its reader-writer lock. Writers: diff, segment ids,
// push, replace and a follower's reopening; everything else reads.
struct ContentSlot {
    std::shared_mutex mutex;
    content::Content store;
};

// The engine's state, shared by the handle and the engine's threads.
struct Shared {
    LiveSlot live;
    std::mutex loading_mutex;
    std::condition_variable loading_cv;
    bool loading = false;

    std::string home;
    std::string dir;
    std::optional<std::string> root;  // Config::root, trimmed
    bool watching = true;

    fsevents::EventSender events;
    Sender<ContentRequest> content_tx;
    std::mutex content_rx_mutex;
    std::optional<Receiver<ContentRequest>> content_rx;  // taken by a content indexer, when one runs
    std::atomic<uint64_t> pending_docs{0};
    ContentSlot content;
    content::Dirty dirty;
    std::chrono::nanoseconds content_quiet = std::chrono::seconds(2);
    // mtime of the content folder when a follower last opened the store.
    std::mutex content_seen_mutex;
    std::optional<std::pair<int64_t, int64_t>> content_seen;  // seconds, nanoseconds

    fs::Fd lock;
    std::unique_ptr<fsevents::Source> source;

    // The roots of the mount table at its last change (mounts.h), sorted.
    std::mutex mounts_mutex;
    std::vector<std::string> mount_roots;
    fs::Fd mounts_wake;  // ends the mounts thread

    Shared() = default;
    ~Shared();  // ends the mounts thread

    std::mutex early_mutex;
    std::vector<std::shared_ptr<EarlySlot>> early;

    std::mutex first_done_mutex;
    std::vector<std::string> first_done;

    // The documents the first content synchronisation indexes, sorted, from
    // the moment it has listed them until the index is ready: greps of the
    // scope route read these instead of applying the indexing rules to the
    // whole home folder again.
    std::mutex scan_docs_mutex;
    std::shared_ptr<const content::Listed> scan_docs;
    std::shared_ptr<const content::Listed> scanned_docs();

    Listeners listeners;
    std::atomic<bool> rescanned{false};
    std::atomic<bool> save_seen{false};  // the owner renamed a new index.bin into place
    std::atomic<bool> owner{false};
    std::atomic<bool> content_ready{true};
    bool content_running = false;  // a content thread runs (under done_mutex)
    // The apply loop waits for records with no time-out; a search, which
    // leaves caches to return later, must wake it.
    std::atomic<bool> apply_asleep{false};

    std::weak_ptr<Shared> self;

    // Ending the apply thread (tests and tools; the application never does).
    std::stop_source stop;
    std::mutex done_mutex;
    std::condition_variable done_cv;
    bool apply_running = false;

    // Waits while a loaded index is still to be installed, then holds read access.
    std::shared_lock<std::shared_mutex> read_live();
    // An early listing covering `folder`; none once a live index exists.
    std::shared_ptr<Early> early_listing(std::string_view folder);
    // The finished early listing made for exactly `folder`, or none.
    std::shared_ptr<Early> early_exact(std::string_view folder);
    // Asks the content indexer, once per Early, to index its folder first (owner only).
    void index_first(const std::shared_ptr<Early>& early);
    // Restarts the event stream from `since` (apply thread).
    void watch(uint64_t since);
    // Wakes an apply loop that waits with no time-out, so it times the return
    // of what a search left cached. Any thread.
    void searched();
    // Sends a request to the content indexer; dropped when none runs.
    void send_content(std::vector<std::string> dirs, std::vector<std::string> subtrees);
};

// Calls Shared::searched when the search it guards has ended.
struct SearchedGuard {
    Shared& shared;
    ~SearchedGuard() { shared.searched(); }
};

// Makes this process the owner if the owner's lock has fallen; true when it is
// (now) the owner. Apply thread.
bool try_upgrade(Shared& shared);

// Starts a named, detached thread; aborts with "spawn" when it can't.
void spawn(const char* name, std::function<void()> body);

// The content indexer's entry, set by the content module before engines start;
// called when this process becomes the owner. Without one, content requests are dropped.
using ContentStarter = void (*)(std::shared_ptr<Shared>);
void set_content_starter(ContentStarter starter);

class Engine {
public:
    static Result<Engine> start(Config config);

    // Registers a change listener, called on the apply thread with the folders
    // of each pass before they are relisted.
    void on_change(Listener listener);

    // Ranked name search (the query's in: folder is `Query.root`).
    Result<std::vector<Found>> search(const query::Query& query) const;
    Result<Answer> search_answer(const query::Query& query) const;
    Status status() const;
    // Content search: the files matching `grep` among those the query's name
    // part admits, and whether the content index answered (true) or files were
    // read directly (false). The only error is the progress text, while no
    // name index exists and the route needs one.
    Result<std::pair<content::GrepResult, bool>> grep(const query::Query& query, const content::Grep& grep) const;
    // Announces that searches are likely for `d` (at most 1 s): see pool.h.
    void keep_warm(std::chrono::nanoseconds d) const;
    // Whether changes in `folder` reach the listeners as they happen: the
    // engine watches the disk and its event source follows the folder (see
    // fsevents::Source::follows). Stats a few folders.
    bool follows(std::string_view folder) const;

    const std::shared_ptr<Shared>& shared() const { return shared_; }

    // ---- tools and tests
    // Makes the owner compact at its next pass, and wakes the apply loop.
    void request_compaction() const;
    // Ends the apply thread and the content thread and waits for them, within
    // a second wherever they are (a first walk or content scan cut short is
    // dropped, not saved). Searches keep answering from the last live index;
    // nothing follows the disk any more.
    void stop() const;

private:
    explicit Engine(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
    std::shared_ptr<Shared> shared_;
};

// The progress error of a search that needs the full index before it exists.
std::string progress_text(uint64_t listed);
std::string progress_text();  // with walk::LISTED

// Entries listed so far by the walk that builds the first index: walk::LISTED
// in the owner; in a follower the count the owner publishes in the index
// folder's "progress" file while it walks (0 when there is none).
uint64_t listed_so_far(const Shared& shared);

}  // namespace kestrin::engine
