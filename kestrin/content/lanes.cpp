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

Helpers::Helpers(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 1; i <= threads; ++i) {
        try {
            threads_.emplace_back([this] { body(); });
        } catch (const std::system_error&) {
            break;
        }
        // Named here rather than by the thread, so the name is set when the
        // pool is. Thread names hold 15 bytes; numbers past 99 lose digits.
        char name[16];
        std::snprintf(name, sizeof name, "kestrin-help-%u", i);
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

void Helpers::post(std::shared_ptr<Lanes> job, uint64_t wake) {
    {
        std::lock_guard lock(mu_);
        ++generation_;
        job_ = std::move(job);
    }
    for (uint64_t i = 0; i < wake; ++i)
        cv_.notify_one();
}

void Helpers::body() {
    uint64_t seen = 0;
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        std::shared_ptr<Lanes> job = job_;
        lock.unlock();
        if (job)
            job->work();
        job.reset();
        lock.lock();
    }
}

unsigned helper_count() {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    unsigned m = online > 0 ? static_cast<unsigned>(online) : kMinPoolLanes;
    return std::max(m, kMinPoolLanes) - 1;
}

Helpers& helpers() {
    static Helpers* pool = [] {
        auto* p = new Helpers(helper_count());  // lives for the process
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

// Opens a file for the queue at once, with read-ahead advice.
void open_ahead(Queued& q) {
    q.opened = true;
    auto f = open_sized(q.path);
    if (!f)
        return;
    q.size = std::min<uint64_t>(f->size, kBigFileBytes);
    ::posix_fadvise(f->file.get(), 0, static_cast<off_t>(q.size), POSIX_FADV_WILLNEED);
    q.file = std::move(f->file);
}

std::optional<Opened> open_gated(VerifyRun& run, const std::string& path) {
    for (;;) {
        if (run.gate.fetch_add(1) < kOpenGate)
            break;
        run.gate.fetch_sub(1);
        while (run.gate.load(std::memory_order_relaxed) >= kOpenGate)
            std::this_thread::yield();
    }
    auto f = open_sized(path);
    run.gate.fetch_sub(1);
    return f;
}

}  // namespace

bool budget_spent(const std::optional<std::chrono::nanoseconds>& budget, std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point now) {
    return budget && now > start && now - start > *budget;
}

bool VerifyRun::spent() const {
    return budget_spent(grep.budget, start, clock());
}

void verify_from(VerifyRun& run, PathOf path) {
    std::deque<Queued> queue;
    uint64_t processed = 0;
    uint64_t claimed = 0, claim_end = 0;
    bool claiming = true;
    for (;;) {
        bool batch = run.read_ahead && processed >= kBatchClaim;
        uint64_t target = batch ? kQueueAhead : 1;
        while (claiming && queue.size() < target) {
            if (claimed >= claim_end) {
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
                claimed = prev;
                claim_end = std::min(run.count, prev + take);
            } else if (run.spent()) {
                // The rest of a claim is not opened once the budget is spent.
                leave(run, claimed);
                claiming = false;
                break;
            }
            Queued q;
            q.index = claimed++;
            if (!path(q.index, q.path))
                continue;
            if (batch)
                open_ahead(q);
            queue.push_back(std::move(q));
        }
        if (queue.empty())
            break;
        if (run.spent()) {
            // The queue and the rest of the claim are in item order.
            leave(run, queue.front().index);
            break;
        }
        Queued q = std::move(queue.front());
        queue.pop_front();
        run.searched.fetch_add(1);
        if (!q.opened) {
            auto f = run.read_ahead ? open_sized(q.path) : open_gated(run, q.path);
            if (f) {
                q.file = std::move(f->file);
                q.size = std::min<uint64_t>(f->size, kBigFileBytes);
            }
        }
        if (q.file.valid()) {
            ReadWatch watch;
            watch.spent = [](const void* r) { return static_cast<const VerifyRun*>(r)->spent(); };
            watch.context = &run;
            watch.bytes = &run.bytes;
            auto m = match_open(run.grep, q.path, std::move(q.file), q.size, run.check_text, &watch);
            // A cut file is examined in full only when it gave every line it may.
            if (watch.cut && (!m || m->lines.size() < run.grep.max_lines))
                leave(run, q.index);
            if (m) {
                run.matched.fetch_add(1);
                std::lock_guard lock(run.mu);
                run.results.emplace_back(q.index, std::move(*m));
            }
        }
        ++processed;
    }
    trim_read_buffer();
}

Status verify_lanes(uint64_t lanes, VerifyRun& run, PathOf path, Helpers* pool) {
    auto lane = [&] { verify_from(run, path); };
    return run_lanes(lanes, lane, pool);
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
