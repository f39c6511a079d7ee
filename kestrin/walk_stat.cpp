#include "kestrin/walk_stat.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "kestrin/fs.h"

namespace kestrin::walk {

namespace {

using internal::kStatBatch;

// io-wq workers per ring. The kernel runs IORING_OP_STATX on these workers
// only, never inline; one worker per ring wakes its thread for nearly every
// completion (7.3 s of CPU against statx's 5.0 s over a 1M tree on one
// thread), a few share that cost, an unbounded count (32 on 8 CPUs) costs more.
constexpr unsigned kRingWorkers = 4;

std::atomic<bool> g_ring_wanted{false};
// Set when io_uring is refused anywhere in the process; never cleared.
std::atomic<bool> g_ring_refused{false};

long ring_setup(unsigned entries, io_uring_params* p) { return ::syscall(SYS_io_uring_setup, entries, p); }
long ring_enter(int fd, unsigned submit, unsigned wait, unsigned flags) {
    return ::syscall(SYS_io_uring_enter, fd, submit, wait, flags, nullptr, 0);
}
long ring_register(int fd, unsigned op, void* arg, unsigned n) {
    return ::syscall(SYS_io_uring_register, fd, op, arg, n);
}

// Whether the system forbids io_uring outright (io_uring_disabled = 2).
bool disabled_by_sysctl() {
    auto text = fs::read_file("/proc/sys/kernel/io_uring_disabled");
    return text && !text->empty() && (*text)[0] == '2';
}

class Ring {
public:
    Ring() = default;
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;
    ~Ring() {
        for (auto& [p, len] : maps_) {
            if (p) ::munmap(p, len);
        }
    }

    // Sets the ring up with room for kStatBatch requests; false when the
    // kernel refuses it or lacks IORING_OP_STATX.
    bool open() {
        io_uring_params p{};
        p.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
        long fd = ring_setup(kStatBatch, &p);
        if (fd < 0 && errno == EINVAL) {  // a kernel before 6.1
            p = {};
            fd = ring_setup(kStatBatch, &p);
        }
        if (fd < 0) return false;
        fd_.reset(static_cast<int>(fd));
        if (p.sq_entries < kStatBatch || p.cq_entries < kStatBatch) return false;
        if (!supports_statx()) return false;
        unsigned workers[2] = {kRingWorkers, kRingWorkers};
        if (ring_register(fd_.get(), IORING_REGISTER_IOWQ_MAX_WORKERS, workers, 2) < 0) return false;

        char* sq = map(p.sq_off.array + p.sq_entries * sizeof(unsigned), IORING_OFF_SQ_RING);
        char* cq = map(p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe), IORING_OFF_CQ_RING);
        sqes_ = reinterpret_cast<io_uring_sqe*>(map(p.sq_entries * sizeof(io_uring_sqe), IORING_OFF_SQES));
        if (!sq || !cq || !sqes_) return false;
        sq_tail_ = reinterpret_cast<unsigned*>(sq + p.sq_off.tail);
        sq_mask_ = *reinterpret_cast<unsigned*>(sq + p.sq_off.ring_mask);
        unsigned* array = reinterpret_cast<unsigned*>(sq + p.sq_off.array);
        for (unsigned i = 0; i < p.sq_entries; ++i) array[i] = i;
        cq_head_ = reinterpret_cast<unsigned*>(cq + p.cq_off.head);
        cq_tail_ = reinterpret_cast<unsigned*>(cq + p.cq_off.tail);
        cq_mask_ = *reinterpret_cast<unsigned*>(cq + p.cq_off.ring_mask);
        cqes_ = reinterpret_cast<io_uring_cqe*>(cq + p.cq_off.cqes);
        return true;
    }

    enum class Outcome { Read, Refused, Stuck };

    // Reads the batch. Refused: nothing was submitted and the caller reads it
    // another way. Stuck: requests are in flight that may still write into the
    // items, which must then never be reused or freed.
    Outcome read(int dirfd, unsigned mask, int flags, std::span<internal::StatItem> items) {
        const unsigned n = static_cast<unsigned>(items.size());
        const unsigned tail = *sq_tail_;
        for (unsigned k = 0; k < n; ++k) {
            io_uring_sqe* s = &sqes_[(tail + k) & sq_mask_];
            std::memset(s, 0, sizeof *s);
            s->opcode = IORING_OP_STATX;
            s->fd = dirfd;
            s->addr = reinterpret_cast<uint64_t>(items[k].name);
            s->len = mask;
            s->off = reinterpret_cast<uint64_t>(&items[k].sx);
            s->statx_flags = static_cast<uint32_t>(flags);
            s->user_data = k;
        }
        __atomic_store_n(sq_tail_, tail + n, __ATOMIC_RELEASE);
        unsigned submit = n, done = 0;
        unsigned head = *cq_head_;
        while (done < n) {
            long r = ring_enter(fd_.get(), submit, n - done, IORING_ENTER_GETEVENTS);
            if (r < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EBUSY) continue;
                if (submit == n) {
                    __atomic_store_n(sq_tail_, tail, __ATOMIC_RELEASE);  // take the requests back
                    return Outcome::Refused;
                }
                return Outcome::Stuck;
            }
            submit -= std::min(submit, static_cast<unsigned>(r));
            for (unsigned t = __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE); head != t; ++head) {
                const io_uring_cqe& c = cqes_[head & cq_mask_];
                if (c.user_data < n) items[c.user_data].err = c.res < 0 ? -c.res : 0;
                ++done;
            }
            __atomic_store_n(cq_head_, head, __ATOMIC_RELEASE);
        }
        return Outcome::Read;
    }

private:
    char* map(size_t len, off_t at) {
        void* m = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_.get(), at);
        if (m == MAP_FAILED) return nullptr;
        maps_.push_back({m, len});
        return static_cast<char*>(m);
    }

    bool supports_statx() {
        constexpr unsigned kOps = 256;
        const size_t bytes = sizeof(io_uring_probe) + kOps * sizeof(io_uring_probe_op);
        auto buf = std::make_unique<uint64_t[]>((bytes + 7) / 8);  // zeroed, aligned
        auto* probe = reinterpret_cast<io_uring_probe*>(buf.get());
        if (ring_register(fd_.get(), IORING_REGISTER_PROBE, probe, kOps) < 0) return false;
        return probe->last_op >= IORING_OP_STATX && (probe->ops[IORING_OP_STATX].flags & IO_URING_OP_SUPPORTED);
    }

    fs::Fd fd_;
    std::vector<std::pair<void*, size_t>> maps_;
    io_uring_sqe* sqes_ = nullptr;
    unsigned* sq_tail_ = nullptr;
    unsigned sq_mask_ = 0;
    unsigned* cq_head_ = nullptr;
    unsigned* cq_tail_ = nullptr;
    unsigned cq_mask_ = 0;
    io_uring_cqe* cqes_ = nullptr;
};

// The calling thread's ring, set up on first use, and its items.
struct ThreadRing {
    std::unique_ptr<Ring> ring;
    std::unique_ptr<internal::StatItem[]> items;
    bool tried = false;

    Ring* get() {
        if (!g_ring_wanted.load(std::memory_order_relaxed) || g_ring_refused.load(std::memory_order_relaxed)) {
            ring.reset();
            return nullptr;
        }
        if (!tried) {
            tried = true;
            static const bool sysctl_off = disabled_by_sysctl();
            auto fresh = std::make_unique<Ring>();
            if (!sysctl_off && fresh->open()) {
                ring = std::move(fresh);
            } else {
                g_ring_refused.store(true, std::memory_order_relaxed);
            }
        }
        return ring.get();
    }
};
thread_local ThreadRing RING;

void stat_each(int dirfd, unsigned mask, int flags, std::span<internal::StatItem> items) {
    for (auto& it : items) it.err = ::statx(dirfd, it.name, flags, mask, &it.sx) == 0 ? 0 : errno;
}

void refuse_ring() { g_ring_refused.store(true, std::memory_order_relaxed); }

}  // namespace

void use_ring(bool on) { g_ring_wanted.store(on, std::memory_order_relaxed); }

StatWay stat_way() { return RING.get() ? StatWay::Ring : StatWay::Statx; }

namespace internal {

std::span<StatItem> stat_items() {
    if (!RING.items) RING.items = std::make_unique<StatItem[]>(kStatBatch);
    return {RING.items.get(), kStatBatch};
}

std::span<StatItem> stat_batch(int dirfd, unsigned mask, int flags, size_t n) {
    std::span<StatItem> items = stat_items().first(n);
    if (n == 0) return items;
    if (Ring* ring = RING.get()) {
        switch (ring->read(dirfd, mask, flags, items)) {
            case Ring::Outcome::Read: return items;
            case Ring::Outcome::Refused:
                refuse_ring();
                RING.ring.reset();
                break;
            case Ring::Outcome::Stuck: {
                // Late completions may still write into the ring and these
                // items: both are left to them, and fresh items take over.
                refuse_ring();
                (void)RING.ring.release();
                auto fresh = std::make_unique<StatItem[]>(kStatBatch);
                for (size_t i = 0; i < n; ++i) fresh[i].name = items[i].name;
                (void)RING.items.release();
                RING.items = std::move(fresh);
                items = stat_items().first(n);
                break;
            }
        }
    }
    stat_each(dirfd, mask, flags, items);
    return items;
}

}  // namespace internal

}  // namespace kestrin::walk
