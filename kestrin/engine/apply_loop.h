#pragma once
// The apply loop: the one writer of the live index after start-up.
//
// Each pass waits for change records (250 ms while a drop is pending, until
// the next held folder is due, until the idle upkeep has work, or as long as
// it takes when nothing is due), takes every batch already
// queued, coalesces the records per folder, paces busy folders and holds a
// folder relisted less than a relisting window ago (Pace), tells
// the change listeners, relists the folders under the shared lock, merges the
// results under the exclusive lock, advances the Live's event id (never past
// a held change) and hands the folders to the content indexer.
//
// Lost records: a dropped-records notice of the current stream (a root record
// with kMustScanSubDirs | kUserDropped) starts a drop; 2 s after the last one
// the stream restarts from an earlier id (at most three times in a row).
// Otherwise, and whenever a merge asks for "/" to be relisted recursively
// (queue overflow, history unavailable), every folder modified since the
// Live's stamp minus 120 s is relisted: the fallback relisting. After a
// fallback for "history unavailable" (every start from a saved index on
// Linux) a low-priority verification walk lists every known folder and sends
// the folders whose entries differ back as records, so files changed in
// place while nothing watched are not left stale.
//
// Locks: never two at once; the live index in write mode only to merge. The
// clock is injected: tests run timing edges without waiting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrin/engine/pace.h"
#include "kestrin/fsevents.h"
#include "kestrin/live.h"

namespace kestrin::engine {

// The live index behind its reader-writer lock.
struct LiveSlot {
    std::shared_mutex mutex;
    std::unique_ptr<live::Live> live;
};

// (folder, recursive) pairs of one pass, before the folders are relisted.
using ChangeList = std::vector<std::pair<std::string, bool>>;
using Listener = std::function<void(const ChangeList&)>;

struct Listeners {
    std::shared_mutex mutex;
    std::vector<Listener> list;
};

struct LoopClock {
    std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); };
    // Unix seconds as u32, 0 before 1970.
    std::function<uint32_t()> unix_now;
    LoopClock();
};

// What the loop works on. The loop does not own any of it.
struct LoopDeps {
    LiveSlot* live = nullptr;                   // required
    Listeners* listeners = nullptr;             // optional
    fsevents::StreamState* stream = nullptr;    // required: since, generation, replaying
    std::function<void(uint64_t since)> watch;  // restarts the event stream
    // Content indexer: (folders relisted, folders below which anything may have changed).
    std::function<void(std::vector<std::string>, std::vector<std::string>)> content;
    // Folders the content store holds that changed since a Unix time.
    std::function<std::vector<std::string>(uint32_t)> content_changed_dirs;
    std::function<void()> idle_upkeep;                   // per pass: return idle memory
    // Per pass, before its records: folders to relist whole because drives
    // were mounted or unmounted (mounts.h).
    std::function<std::vector<std::string>()> mounts;
    std::function<void(bool touched_dir)> index_upkeep;  // per pass: compaction or follower check
    std::string index_dir;                               // the engine's index folder
    // When a pass without records next has upkeep to do (memory to return, a
    // save that falls due); none: nothing until records come. Unset: every kIdleWait.
    std::function<std::optional<Instant>()> idle_due;
    // Where the verification walk sends the folders it finds stale (as
    // records with id 0, flags 0, generation 0); empty: no walk. It must not
    // hold a sender of the event channel, or the channel never closes.
    std::function<void(fsevents::Batch)> resend;
    // A folder relisted less than this long ago is held until this long after
    // that relisting (Pace's window): a folder written all the time costs one
    // relisting per window, and a name made there reaches the index at most
    // this late. 0: every pass relists every folder it names.
    std::chrono::nanoseconds relist_window{0};
};

class ApplyLoop {
public:
    static constexpr std::chrono::seconds kIdleWait{60};
    static constexpr std::chrono::nanoseconds kForever = std::chrono::nanoseconds::max();
    static constexpr std::chrono::milliseconds kDropWait{250};
    static constexpr std::chrono::seconds kReplayDelay{2};
    static constexpr uint32_t kMaxReplays = 3;
    static constexpr uint32_t kFallbackMargin = 120;  // seconds before `stamp` the fallback looks back
    static constexpr std::chrono::milliseconds kRelistWindow{250};  // the engine's relist_window

    explicit ApplyLoop(LoopDeps deps, LoopClock clock = {});
    ~ApplyLoop();  // stops and joins a running verification walk

    // Runs passes until every sender of `events` is gone, the live index is
    // missing, or `stop` is requested (checked between passes, and between and
    // inside the relists of a pass, whose results are then dropped).
    void run(fsevents::EventReceiver& events, std::stop_token stop = {});
    // One pass: waits, takes what is queued, processes it. False when the loop must end.
    bool pass(fsevents::EventReceiver& events);
    // The pass body for records already received (empty on a time-out).
    bool process(std::vector<fsevents::Event> batch);
    // How long the next pass waits at most; kForever when nothing is due (the
    // pass then waits for records, looking up once a day).
    std::chrono::nanoseconds wait_time() const;

    // ---- state, for tests
    const Pace& pace() const { return pace_; }
    bool drop_pending() const { return drop_at_.has_value(); }
    uint64_t replay_from() const { return replay_from_; }
    uint32_t replays() const { return replays_; }
    // Folders relisted so far (a folder relisted in two passes counts twice).
    uint64_t relists() const { return relists_.load(std::memory_order_relaxed); }
    // Waits for a running verification walk to end.
    void wait_verified();

private:
    bool fallback(uint32_t root_flags);
    void start_verification();
    void notify(const ChangeList& changes);

    LoopDeps deps_;
    LoopClock clock_;
    std::stop_token stop_;
    std::string canon_dir_;
    Pace pace_;
    std::optional<Instant> drop_at_;
    uint64_t replay_from_ = 0;
    uint32_t replays_ = 0;
    std::atomic<uint64_t> relists_{0};
    std::shared_ptr<std::atomic<bool>> verify_done_ = std::make_shared<std::atomic<bool>>(true);
    std::jthread verifier_;
};

// The apply thread's work after the first live index is installed: runs
// passes until every sender of `events` is gone.
void apply_loop(LoopDeps deps, fsevents::EventReceiver& events);

// Lists every known folder and compares its entries with the live index;
// returns the folders whose entries differ. Reads the Live under the shared
// lock of `slot`, one folder at a time; stops early on `stop`.
std::vector<std::string> stale_folders(LiveSlot& slot, std::stop_token stop);

}  // namespace kestrin::engine
