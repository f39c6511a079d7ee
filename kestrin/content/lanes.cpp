#include "kestrin/content/lanes.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <exception>
#include <string_view>

#include "kestrin/content/grep.h"
#include "kestrin/fs.h"
#include "kestrin/log.h"

namespace kestrin::content {

namespace {

// Without a readable processor count the pool is sized for this many lanes.
constexpr unsigned kMinPoolLanes = 8;
// The process-wide pool grows to at most this many times its first size
// while helpers are held in slow reads.
constexpr unsigned kPoolGrowth = 4;
// Verification lane counts for large runs.
constexpr uint64_t kFewestReaders = 4;
constexpr uint64_t kMostReaders = 6;
// A lane releases its read buffer on leaving when it grew beyond this.
constexpr uint64_t kBigFileBytes = kMaxFileBytes + 1;

std::atomic<Helpers*> g_pool{nullptr};

}  // namespace

// ---- Lanes and the pool ---------------------------------------------------------

void Lanes::work() {
    for (uint64_t slot = next.fetch_add(1); slot < n; slot = next.fetch_add(1)) {
        try {
            function(context);
        } catch (const std::exception& e) {
            log_line(std::string("search lane failed: ") + e.what());
            failed.store(true);
        } catch (...) {
            log_line("search lane failed");
            failed.store(true);
        }
        done.fetch_add(1, std::memory_order_acq_rel);
    }
}

Helpers::Helpers(unsigned threads, unsigned most) : most_(std::max(threads, most)) {
    std::lock_guard lock(mu_);
    threads_.reserve(threads);
    start(threads);
}

void Helpers::start(uint64_t count) {
    for (uint64_t k = 0; k < count && threads_.size() < most_; ++k) {
        try {
            threads_.emplace_back([this] { body(); });
        } catch (const std::system_error&) {
            break;
        }
        ++free_;
        // Named here rather than by the thread, so the name is set when the
        // pool is. Thread names hold 15 bytes; numbers past 99 lose digits.
        char name[16];
        std::snprintf(name, sizeof name, "kestrin-help-%zu", threads_.size());
        ::pthread_setname_np(threads_.back().native_handle(), name);
    }
}

Helpers::~Helpers() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        t.join();
}

uint64_t Helpers::post(std::shared_ptr<Lanes> job, uint64_t wake, bool grow) {
    uint64_t take = 0;
    {
        std::lock_guard lock(mu_);
        if (grow && free_ < wake)
            start(wake - free_);
        take = std::min(wake, free_);
        free_ -= take;
        tickets_.insert(tickets_.end(), take, job);
        if (grow && take == 0 && wake > 0) {
            // The first helper to finish its job takes this one.
            ++owed_;
            tickets_.push_back(std::move(job));
        }
    }
    for (uint64_t i = 0; i < take; ++i)
        cv_.notify_one();
    return take;
}

size_t Helpers::size() const {
    std::lock_guard lock(mu_);
    return threads_.size();
}

void Helpers::body() {
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !tickets_.empty(); });
        if (stop_)
            return;
        std::shared_ptr<Lanes> job = std::move(tickets_.back());
        tickets_.pop_back();
        lock.unlock();
        job->work();
        job.reset();
        lock.lock();
        if (owed_ > 0)
            --owed_;
        else
            ++free_;
    }
}

unsigned helper_count() {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    unsigned m = online > 0 ? static_cast<unsigned>(online) : kMinPoolLanes;
    return std::max(m, kMinPoolLanes) - 1;
}

Helpers& helpers() {
    static Helpers* pool = [] {
        unsigned n = helper_count();
        auto* p = new Helpers(n, n * kPoolGrowth);  // lives for the process
        g_pool.store(p);
        return p;
    }();
    return *pool;
}

bool helpers_started() {
    return g_pool.load() != nullptr;
}

Status run_lanes(uint64_t n, void* context, void (*function)(void*), Helpers* pool) {
    auto job = std::make_shared<Lanes>();
    job->context = context;
    job->function = function;
    job->n = std::max<uint64_t>(n, 1);
    if (n >= 2) {
        Helpers& p = pool ? *pool : helpers();
        p.post(job, n - 1);
    }
    job->work();
    while (job->done.load(std::memory_order_acquire) < job->n)
        std::this_thread::yield();
    if (job->failed.load())
        return Error(ErrorCode::Io, "A search lane panicked.");
    return Ok{};
}

// ---- Verification ---------------------------------------------------------------

namespace {

struct Queued {
    std::string path;
    uint64_t index = 0;
    bool opened = false;
    fs::Fd file;
    uint64_t size = 0;
};

// Records item i as left unexamined.
void leave(VerifyRun& run, uint64_t i) {
    uint64_t low = run.unread.load();
    while (i < low && !run.unread.compare_exchange_weak(low, i)) {
    }
}

constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
// How often a verification caller past its budget looks at the clock.
constexpr std::chrono::milliseconds kPoll{1};

// Opens a file for the queue at once, with read-ahead advice.
void open_ahead(Queued& q, const OpenFile& open) {
    q.opened = true;
    auto f = open(q.path);
    if (!f)
        return;
    q.size = std::min<uint64_t>(f->size, kBigFileBytes);
    ::posix_fadvise(f->file.get(), 0, static_cast<off_t>(q.size), POSIX_FADV_WILLNEED);
    q.file = std::move(f->file);
}

std::optional<Opened> open_gated(std::atomic<uint64_t>& gate, const OpenFile& open, const std::string& path) {
    for (;;) {
        if (gate.fetch_add(1) < kOpenGate)
            break;
        gate.fetch_sub(1);
        while (gate.load(std::memory_order_relaxed) >= kOpenGate)
            std::this_thread::yield();
    }
    struct Release {
        std::atomic<uint64_t>& gate;
        ~Release() { gate.fetch_sub(1); }
    } release{gate};
    return open(path);
}

// The way into a run's VerifyRun: lanes are inside while they use it, and
// the caller closes the door once it stops waiting; nobody enters after that.
class Door {
public:
    bool enter() {
        if (state_.fetch_add(1) & kClosed) {
            state_.fetch_sub(1);
            return false;
        }
        return true;
    }
    void exit() { state_.fetch_sub(1); }
    // Closes the door and waits for those inside (none of them blocks) to leave.
    void close() {
        state_.fetch_or(kClosed);
        while (state_.load() & ~kClosed)
            std::this_thread::yield();
    }

private:
    static constexpr uint64_t kClosed = uint64_t{1} << 63;
    std::atomic<uint64_t> state_{0};
};

// What the lanes of one run share with its caller, owned by the lane job:
// a lane left behind keeps it after the caller returned.
struct Verification {
    Verification(VerifyRun& r, PathOf p)
        : run(&r),
          path(p),
          grep(r.grep),
          open(r.open),
          gate(r.gate),
          read_ahead(r.read_ahead),
          check_text(r.check_text) {}

    Door door;
    VerifyRun* run;   // used inside the door only
    PathOf path;      // used inside the door only
    const Grep grep;  // files are matched outside the door
    const OpenFile open;
    const std::shared_ptr<std::atomic<uint64_t>> gate;
    const bool read_ahead, check_text;
    std::atomic<uint64_t> started{0};  // lanes started; a lane's number indexes run->held
    std::mutex mu;
    std::condition_variable cv;
    uint64_t ended = 0;  // lanes returned, under mu
};

// One verification lane: claims items, opens and matches their files. It is
// inside the door except around calls that may block (open, read, match);
// before leaving it records the lowest item it holds in run->held.
class Lane {
public:
    explicit Lane(Verification& v) : v_(v) {}
    ~Lane() {
        if (inside_)
            v_.door.exit();
        trim_read_buffer();
    }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    void run();

private:
    // Enters the door; false once the caller stopped waiting.
    bool enter() {
        if (!v_.door.enter())
            return false;
        inside_ = true;
        v_.run->bytes.fetch_add(bytes_.exchange(0));
        return true;
    }
    // Leaves the door for a call that may block.
    void step_out() {
        uint64_t low = current_;
        if (!queue_.empty())
            low = std::min(low, queue_.front().index);
        if (claimed_ < claim_end_)
            low = std::min(low, claimed_);
        v_.run->held[me_] = low;
        inside_ = false;
        v_.door.exit();
    }
    // The watch of a read outside the door: a closed door drops the read.
    bool watch_spent() {
        if (!v_.door.enter()) {
            watch_.drop = true;
            return true;
        }
        struct Exit {
            Door& door;
            ~Exit() { door.exit(); }
        } exit{v_.door};
        v_.run->bytes.fetch_add(bytes_.exchange(0));
        return v_.run->spent();
    }
    // Opens (when not opened ahead) and matches q's file outside the door.
    std::optional<FileMatches> examine(Queued& q);

    Verification& v_;
    bool inside_ = false;
    uint64_t me_ = 0;
    std::deque<Queued> queue_;
    uint64_t claimed_ = 0, claim_end_ = 0;
    uint64_t current_ = kNone;        // the item being opened or read
    std::atomic<uint64_t> bytes_{0};  // read since the lane last was inside
    ReadWatch watch_;
};

std::optional<FileMatches> Lane::examine(Queued& q) {
    if (!q.opened) {
        auto f = v_.read_ahead ? v_.open(q.path) : open_gated(*v_.gate, v_.open, q.path);
        if (f) {
            q.file = std::move(f->file);
            q.size = std::min<uint64_t>(f->size, kBigFileBytes);
        }
    }
    watch_ = ReadWatch{};
    if (!q.file.valid())
        return std::nullopt;
    watch_.spent = [](const void* l) { return const_cast<Lane*>(static_cast<const Lane*>(l))->watch_spent(); };
    watch_.context = this;
    watch_.bytes = &bytes_;
    return match_open(v_.grep, q.path, std::move(q.file), q.size, v_.check_text, &watch_);
}

void Lane::run() {
    if (!enter())
        return;
    me_ = v_.started.fetch_add(1);
    uint64_t processed = 0;
    bool claiming = true;
    for (;;) {
        VerifyRun& run = *v_.run;
        bool batch = v_.read_ahead && processed >= kBatchClaim;
        uint64_t target = batch ? kQueueAhead : 1;
        while (claiming && queue_.size() < target) {
            if (claimed_ >= claim_end_) {
                if (run.matched.load() >= run.limit || run.spent()) {
                    claiming = false;
                    break;
                }
                uint64_t take = batch ? kBatchClaim : 1;
                uint64_t prev = run.cursor.fetch_add(take);
                if (prev >= run.count) {
                    claiming = false;
                    break;
                }
                claimed_ = prev;
                claim_end_ = std::min(run.count, prev + take);
            } else if (run.spent()) {
                // The rest of a claim is not opened once the budget is spent.
                leave(run, claimed_);
                claiming = false;
                break;
            }
            Queued q;
            q.index = claimed_++;
            if (!v_.path(q.index, q.path))
                continue;
            if (batch) {
                current_ = q.index;
                step_out();
                open_ahead(q, v_.open);
                if (!enter())
                    return;
                current_ = kNone;
            }
            queue_.push_back(std::move(q));
        }
        if (queue_.empty())
            break;
        if (run.spent()) {
            // The queue and the rest of the claim are in item order.
            leave(run, queue_.front().index);
            break;
        }
        Queued q = std::move(queue_.front());
        queue_.pop_front();
        run.searched.fetch_add(1);
        current_ = q.index;
        step_out();
        auto m = examine(q);
        if (!enter())
            return;
        current_ = kNone;
        // A cut file is examined in full only when it gave every line it may.
        if (watch_.cut && (!m || m->lines.size() < v_.grep.max_lines))
            leave(run, q.index);
        if (m) {
            {
                std::lock_guard lock(run.mu);
                run.results.emplace_back(q.index, std::move(*m));
            }
            run.matched.fetch_add(1);
        }
        ++processed;
    }
    step_out();
}

void verify_lane(void* context) {
    auto& v = *static_cast<Verification*>(context);
    struct Ended {
        Verification& v;
        ~Ended() {
            std::lock_guard lock(v.mu);
            ++v.ended;
            v.cv.notify_all();
        }
    } ended{v};
    Lane(v).run();
}

}  // namespace

bool budget_spent(const std::optional<std::chrono::nanoseconds>& budget, std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point now) {
    return budget && now > start && now - start > *budget;
}

bool VerifyRun::spent() const {
    return budget_spent(grep.budget, start, clock());
}

Status verify_lanes(uint64_t lanes, VerifyRun& run, PathOf path, Helpers* pool) {
    const uint64_t n = std::max<uint64_t>(lanes, 1);
    const std::optional<std::chrono::nanoseconds> budget = run.grep.budget;
    const VerifyRun::Clock::time_point start = run.start;
    run.held.assign(n, kNone);
    auto v = std::make_shared<Verification>(run, path);
    auto job = std::make_shared<Lanes>();
    job->context = v.get();
    job->function = verify_lane;
    job->n = n;
    job->owner = v;
    if (!budget) {
        if (n >= 2)
            (pool ? *pool : helpers()).post(job, n - 1);
        job->work();
    } else {
        // Helpers that took the job run the slots the others left; with every
        // helper busy it waits for the first free one. The caller reads nothing.
        (pool ? *pool : helpers()).post(job, n, true);
    }
    {
        // Past the budget, lanes get kAnswerMargin (on the run's clock) to
        // stop; those held in a system call longer are left behind.
        std::unique_lock lock(v->mu);
        std::optional<VerifyRun::Clock::time_point> over;
        while (v->ended < n) {
            if (!budget) {
                v->cv.wait(lock);
                continue;
            }
            v->cv.wait_for(lock, kPoll);
            if (v->ended >= n)
                break;
            const auto now = run.clock();
            if (!budget_spent(budget, start, now))
                continue;
            if (!over)
                over = now;
            else if (now - *over >= kAnswerMargin)
                break;
        }
    }
    v->door.close();
    if (job->failed.load())
        return Error(ErrorCode::Io, "A search lane panicked.");
    return Ok{};
}

uint64_t lanes_for(const std::optional<std::string>& core_cpus, long online) {
    uint64_t c = 0;
    if (core_cpus) {
        // A CPU list such as "0-7,12,14-15".
        std::string_view s = *core_cpus;
        while (!s.empty()) {
            size_t comma = s.find(',');
            std::string_view part = s.substr(0, comma);
            s = comma == std::string_view::npos ? std::string_view{} : s.substr(comma + 1);
            while (!part.empty() && (part.back() == '\n' || part.back() == ' '))
                part.remove_suffix(1);
            if (part.empty())
                continue;
            unsigned long lo = 0, hi = 0;
            size_t dash = part.find('-');
            std::string a(part.substr(0, dash));
            std::string b(dash == std::string_view::npos ? a : std::string(part.substr(dash + 1)));
            char* end = nullptr;
            lo = std::strtoul(a.c_str(), &end, 10);
            if (end == a.c_str() || *end)
                continue;
            hi = std::strtoul(b.c_str(), &end, 10);
            if (end == b.c_str() || *end || hi < lo)
                continue;
            c += hi - lo + 1;
        }
    }
    if (c == 0) {
        if (online <= 0)
            return kFewestReaders;
        c = static_cast<uint64_t>(online);
    }
    return std::clamp(c, kFewestReaders, kMostReaders);
}

uint64_t readers_more() {
    static const uint64_t n = [] {
        std::optional<std::string> cores;
        if (auto text = fs::read_file("/sys/devices/cpu_core/cpus"))
            cores = std::move(*text);
        return lanes_for(cores, ::sysconf(_SC_NPROCESSORS_ONLN));
    }();
    return n;
}

}  // namespace kestrin::content
