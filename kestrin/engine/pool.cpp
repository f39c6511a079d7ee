#include "kestrin/engine/pool.h"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <tbb/task_scheduler_observer.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kestrin/alloc.h"
#include "kestrin/engine/engine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTRIN_SPIN_HINT() _mm_pause()
#else
#define KESTRIN_SPIN_HINT() std::this_thread::yield()
#endif

namespace kestrin::engine {

std::atomic<uint64_t> LAST_SEARCH{0};
std::atomic<uint64_t> WARM_FROM{0};
std::atomic<uint64_t> WARM_UNTIL{0};
std::atomic<bool> WARM_IDLE{false};

namespace {

std::atomic<uint64_t> g_spin_ns{0};
std::atomic<uint64_t> g_windows{0};

uint64_t thread_cpu_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Every thread entering the pool: normal priority, allocator cache.
class PoolObserver : public tbb::task_scheduler_observer {
public:
    explicit PoolObserver(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    void on_scheduler_entry(bool) override {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 0);
        alloc::opt_in();
    }
};

struct Pool {
    unsigned threads;
    tbb::task_arena arena;
    PoolObserver observer;

    Pool() : threads(static_cast<unsigned>(tbb::info::default_concurrency())), arena(static_cast<int>(threads)),
             observer(arena) {}
};

Pool& pool() {
    static Pool* p = new Pool();  // lives as long as the process
    return *p;
}

// The warm thread's park token.
struct Parker {
    std::mutex mutex;
    std::condition_variable cv;
    bool token = false;

    void unpark() {
        {
            std::lock_guard lock(mutex);
            token = true;
        }
        cv.notify_one();
    }
    // Waits for a token, at most `ns` nanoseconds when ns is not 0.
    void park(uint64_t ns) {
        std::unique_lock lock(mutex);
        if (ns == 0) {
            cv.wait(lock, [&] { return token; });
        } else {
            cv.wait_for(lock, std::chrono::nanoseconds(ns), [&] { return token; });
        }
        token = false;
    }
};

void warm_body(Parker& parker) {
    bool spinning = false;
    uint64_t spin_from = 0;
    for (;;) {
        uint64_t from = WARM_FROM.load(std::memory_order_acquire);
        uint64_t until = WARM_UNTIL.load(std::memory_order_acquire);
        uint64_t t = now_ns();
        if (t < until) {
            if (t < from) {
                parker.park(from - t);
            } else {
                if (!spinning) {
                    spinning = true;
                    spin_from = thread_cpu_ns();
                    g_windows.fetch_add(1, std::memory_order_relaxed);
                }
                KESTRIN_SPIN_HINT();
            }
            continue;
        }
        if (spinning) {
            spinning = false;
            g_spin_ns.fetch_add(thread_cpu_ns() - spin_from, std::memory_order_relaxed);
        }
        WARM_IDLE.store(true, std::memory_order_release);
        if (now_ns() < WARM_UNTIL.load(std::memory_order_acquire)) {
            WARM_IDLE.store(false, std::memory_order_release);
            continue;
        }
        if (alloc::KEPT.exchange(false)) drain_pool();
        parker.park(0);
        WARM_IDLE.store(false, std::memory_order_release);
    }
}

Parker& warmer() {
    static Parker* parker = [] {
        auto* p = new Parker();
        spawn("kestrin-warm", [p] { warm_body(*p); });
        return p;
    }();
    return *parker;
}

}  // namespace

uint64_t now_ns() {
    static const auto epoch = std::chrono::steady_clock::now();
    auto d = std::chrono::steady_clock::now() - epoch;
    return d.count() < 0 ? 0 : static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

void run_on_pool(const std::function<void()>& job) {
    // A thread already in the arena runs the job directly inside execute.
    pool().arena.execute([&] { job(); });
}

unsigned pool_size() { return pool().threads; }

void drain_pool() {
    alloc::request_drain();
    Pool& p = pool();
    // Wake the pool's threads so idle ones drain too; each drains itself.
    for (unsigned i = 0; i < p.threads; ++i) {
        p.arena.enqueue([] {
            if (alloc::opted_in()) alloc::drain_here();
        });
    }
}

void keep_warm(std::chrono::nanoseconds d) {
    Parker& parker = warmer();
    if (d > kWarmCap) d = kWarmCap;
    if (d.count() < 0) d = std::chrono::nanoseconds(0);
    uint64_t t = now_ns();
    WARM_FROM.store(t + std::chrono::nanoseconds(kWarmDelay).count(), std::memory_order_release);
    WARM_UNTIL.store(t + static_cast<uint64_t>(d.count()), std::memory_order_release);
    if (WARM_IDLE.load(std::memory_order_acquire)) parker.unpark();
}

uint64_t warm_spin_ns() { return g_spin_ns.load(); }
uint64_t warm_windows() { return g_windows.load(); }

}  // namespace kestrin::engine
