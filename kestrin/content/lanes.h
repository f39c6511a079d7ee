#pragma once
// Search lanes: one lane function run n times in parallel on the calling
// thread plus a process-wide pool of helper threads ("kestrin-help-N"), the
// item hand-out `par_claim` on top, and `verify_lanes`, whose lanes open and
// match candidate files.
//
// Guarantees:
//  - `run_lanes(n, f)` returns after f ran exactly max(n, 1) times; slots no
//    helper takes are run by the caller, so a run never waits for a busy pool.
//  - A lane that throws never ends the process: the other lanes finish, the
//    failure is logged and the run returns an error ("a search lane panicked").
//  - Several runs may be in flight at once; free helpers serve the newest first.
//  - A verification run with a time budget returns at the budget plus
//    kAnswerMargin even while a lane is held in an open or a read: such a lane
//    no longer touches the run, its grep or its path look-up, and its items
//    count as unexamined.
//
// Costs: the pool is created on the first run of two or more lanes with
// max(online processors, 8) - 1 threads; a budgeted verification run starts
// more (up to four times that) while too few are free, and they stay. A run
// costs a few small allocations, one lock and n - 1 wake-ups; run_lanes'
// caller spins with yields while the last lanes finish, a verification
// caller sleeps on a condition variable.
//
//   VerifyRun run(grep, items.size(), limit);
//   auto st = verify_lanes(8, run, path_of([&](uint64_t i, std::string& out) { out = items[i]; return true; }));
//   // run.results: (item index, FileMatches), in completion order

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrin/content/match.h"
#include "kestrin/result.h"

namespace kestrin::content {

struct Grep;

// ---- Lanes and the helper pool -------------------------------------------------

// One lane run: the lane function, its slot count and counters. Shared by the
// caller and the pool while it is the pool's current job.
struct Lanes {
    void* context = nullptr;
    void (*function)(void*) = nullptr;
    uint64_t n = 0;
    std::atomic<uint64_t> next{0};  // next slot to claim
    std::atomic<uint64_t> done{0};  // finished slots (failed ones included)
    std::atomic<bool> failed{false};
    std::shared_ptr<void> owner;  // keeps `context` alive for helpers that still hold the job

    // Claims slots until none is left and runs the function once per slot;
    // a throwing call sets `failed`. Any thread may call it.
    void work();
};

// A pool of helper threads; each posted job goes to free helpers only, the
// newest job first.
class Helpers {
public:
    // Starts `threads` helpers named "kestrin-help-1" and up; a thread that
    // fails to start stops the creation of more. `post` with `grow` may start
    // more, up to `most` in all (at least `threads`).
    explicit Helpers(unsigned threads, unsigned most = 0);
    // Stops and joins the helpers (the process-wide pool is never destroyed).
    ~Helpers();
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    // Hands `job` to up to `wake` free helpers and returns how many took it.
    // With `grow`, helpers are started first while fewer than `wake` are
    // free, and a job none of them took goes to the first helper to finish.
    uint64_t post(std::shared_ptr<Lanes> job, uint64_t wake, bool grow = false);
    size_t size() const;

private:
    void body();
    // Starts up to `count` more helpers; under mu_.
    void start(uint64_t count);

    mutable std::mutex mu_;
    std::vector<std::shared_ptr<Lanes>> tickets_;  // one per helper woken and not yet started on it
    uint64_t free_ = 0;                            // helpers without a job or a ticket
    uint64_t owed_ = 0;                            // tickets posted while no helper was free
    unsigned most_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Helpers for max(online processors, 8): the number the process-wide pool starts.
unsigned helper_count();
// The process-wide pool, created on the first call.
Helpers& helpers();
// Whether the process-wide pool exists yet.
bool helpers_started();

// Runs `function(context)` on n lanes: once on the caller when n < 2, else on
// the caller and the pool (the process-wide one when `pool` is null). An error
// when a lane threw; every other lane still ran.
Status run_lanes(uint64_t n, void* context, void (*function)(void*), Helpers* pool = nullptr);

template <typename F>
Status run_lanes(uint64_t n, F& lane, Helpers* pool = nullptr) {
    return run_lanes(
        n, &lane, [](void* c) { (*static_cast<F*>(c))(); }, pool);
}

// Runs f(items[i]) once for every i on n lanes; results in item order. An
// error when a call threw (the other items still ran).
template <typename T, typename F>
auto par_claim(const std::vector<T>& items, uint64_t n, F f, Helpers* pool = nullptr)
    -> Result<std::vector<decltype(f(items[0]))>> {
    using R = decltype(f(items[0]));
    std::atomic<uint64_t> claim{0};
    std::mutex mu;
    std::vector<std::pair<uint64_t, R>> pairs;
    auto lane = [&] {
        std::vector<std::pair<uint64_t, R>> mine;
        for (uint64_t i = claim.fetch_add(1); i < items.size(); i = claim.fetch_add(1))
            mine.emplace_back(i, f(items[i]));
        std::lock_guard lock(mu);
        for (auto& p : mine)
            pairs.push_back(std::move(p));
    };
    Status st = run_lanes(n, lane, pool);
    if (!st)
        return st.error();
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<R> out;
    out.reserve(pairs.size());
    for (auto& p : pairs)
        out.push_back(std::move(p.second));
    return out;
}

// ---- Verification -----------------------------------------------------------

// Most files a lane keeps queued (opened ahead) in batch mode.
inline constexpr uint64_t kQueueAhead = 8;
// Items a lane takes one at a time before batch mode, and the claim size in it.
inline constexpr uint64_t kBatchClaim = 64;
// Lanes that may open files at once without read-ahead.
inline constexpr uint64_t kOpenGate = 4;
// A budgeted verification run waits this long past its budget for lanes to
// stop; a lane still busy then (held in an open or a read) is left behind.
inline constexpr std::chrono::milliseconds kAnswerMargin{25};

// Resolves item i to its path; false declines the item (it is skipped).
// Called from every lane at once; the callable must outlive the run.
struct PathOf {
    const void* context = nullptr;
    bool (*function)(const void*, uint64_t, std::string&) = nullptr;
    bool operator()(uint64_t i, std::string& out) const { return function(context, i, out); }
};
template <typename F>
PathOf path_of(const F& f) {
    return {&f, [](const void* c, uint64_t i, std::string& out) { return (*static_cast<const F*>(c))(i, out); }};
}

// Whether a budget counted from `start` is spent at `now`: never without a
// budget, and not while `now` is before `start` (a clock that went back).
bool budget_spent(const std::optional<std::chrono::nanoseconds>& budget, std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point now);

// Opens a candidate file: open_sized, or a stand-in with its contract.
using OpenFile = std::function<std::optional<Opened>(const std::string&)>;

// Shared state of one verification run; lanes borrow it while verify_lanes runs.
//
// Once the budget is spent a lane takes no further item, starts none of those
// it holds, and ends the read of a file between blocks of kReadBlock bytes.
// Such items are left unexamined: `reached()` is the first of them, so a run
// answers "not finished" whenever the budget left something out. Items a lane
// still held when verify_lanes gave up on it count as unexamined too.
struct VerifyRun {
    using Clock = std::chrono::steady_clock;

    VerifyRun(const Grep& g, uint64_t item_count, uint64_t match_limit)
        : grep(g), limit(match_limit), count(item_count), start(Clock::now()) {}

    const Grep& grep;         // its budget bounds the run
    bool read_ahead = false;  // batch claims after 64 items, files opened ahead with read-ahead advice
    bool check_text = false;  // handed to match_open
    uint64_t limit;           // stop claiming once `matched` reaches it
    uint64_t count;           // number of items
    Clock::time_point start;  // the budget counts from here; a caller may set an earlier one
    std::function<Clock::time_point()> clock = Clock::now;  // the time the budget is checked against
    OpenFile open = open_sized;                             // lanes call verify_lanes' copy; it may block
    std::atomic<uint64_t> cursor{0};                        // next unclaimed item; may start above 0
    std::atomic<uint64_t> matched{0};
    std::atomic<uint64_t> searched{0};  // items whose file the lanes started on
    std::atomic<uint64_t> bytes{0};     // bytes read from the items' files
    // Lanes inside open_sized without read-ahead; shared with lanes that outlive the run.
    std::shared_ptr<std::atomic<uint64_t>> gate = std::make_shared<std::atomic<uint64_t>>(0);
    std::atomic<uint64_t> unread{std::numeric_limits<uint64_t>::max()};  // lowest item the budget left unexamined
    std::vector<uint64_t> held;  // per lane: lowest item it claimed and has not finished (max: none)
    std::mutex mu;
    std::vector<std::pair<uint64_t, FileMatches>> results;  // completion order, under mu

    // Whether the grep's budget is spent.
    bool spent() const;
    // Items before this one were examined in full (or matched `max_lines` lines):
    // the lowest item claimed but left unexamined or still held by a lane left
    // behind, else the cursor, at most `count`.
    uint64_t reached() const {
        uint64_t r = std::min({cursor.load(), count, unread.load()});
        for (uint64_t h : held)
            r = std::min(r, h);
        return r;
    }
};

// Runs `lanes` verification lanes (claiming items, opening and matching their
// files) on the pool; on a failed lane the results so far stay in `run`.
// Without a budget the caller runs a lane too and every lane finishes. With
// one the caller only waits: once the budget is spent and kAnswerMargin has
// passed (both on run.clock), lanes still busy are left behind and `run` is
// final. A lane left behind owns what it still uses (a copy of the grep,
// `open` and the gate), never touches `run` or `path` again and ends on its own.
Status verify_lanes(uint64_t lanes, VerifyRun& run, PathOf path, Helpers* pool = nullptr);

// Lane count for large verification runs from the performance-core list of
// /sys/devices/cpu_core/cpus (when present) or the online processor count,
// clamped to 4..6.
uint64_t lanes_for(const std::optional<std::string>& core_cpus, long online);
// The same for this machine, computed once.
uint64_t readers_more();

}  // namespace kestrin::content
