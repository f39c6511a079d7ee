#include "kestrin/engine/content_loop.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "kestrin/content/build.h"
#include "kestrin/content/merge.h"
#include "kestrin/content/segment.h"
#include "kestrin/engine/engine.h"
#include "kestrin/engine/log.h"
#include "kestrin/walk.h"

namespace kestrin::engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioClassShift = 13;

// Nice value and best-effort I/O level for the calling thread: I/O level 7 for
// utility work (nice 10), 4 otherwise.
void set_priority(int nice, int work_class) {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
    int level = work_class >= kContentNice ? 7 : 4;
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, ::gettid(), (kIoprioClassBestEffort << kIoprioClassShift) | level);
}

// Whether this process may lower a thread's nice value back to 0.
bool nice_restorable() {
    static const bool ok = [] {
        if (::geteuid() == 0) return true;
        struct rlimit rl {};
        return ::getrlimit(RLIMIT_NICE, &rl) == 0 && (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= 20);
    }();
    return ok;
}

bool stopping(const Shared& s) { return s.stop.stop_requested(); }

// A copy of the live index to work out wanted documents from: that walk reads
// ignore files and may take minutes, and must not keep the apply loop from
// merging names meanwhile. None before the first index.
std::optional<live::Live> live_snapshot(Shared& s) {
    std::shared_lock lock(s.live.mutex);
    if (!s.live.live)
        return std::nullopt;
    return s.live.live->snapshot();
}

// Waits while a grep or an early listing reads the disk, at most 2 s, and not
// once the engine is being stopped.
void yield_to_foreground(const Shared& s) {
    auto begin = Clock::now();
    while (walk::HOLD.load(std::memory_order_relaxed) != 0 && Clock::now() - begin < std::chrono::seconds(2) &&
           !stopping(s))
        std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void content_thread(std::shared_ptr<Shared> s, Receiver<ContentRequest> rx) {
    set_priority(kContentNice, kContentNice);  // this thread is the content thread's own
    ContentPool& pool = content_pool(kContentThreads, kContentNice);
    const std::string home = s->home;

    // Before the first name index: index the folders searches listed early.
    for (;;) {
        if (stopping(*s)) return;
        {
            std::shared_lock lock(s->live.mutex);
            if (s->live.live) break;
        }
        ContentRequest req;
        Recv r = rx.recv_for(kFirstPoll, req);
        if (r == Recv::Closed) return;
        if (r == Recv::Timeout) continue;
        for (const std::string& path : req.subtrees) {
            std::shared_ptr<Early> early = s->early_exact(path);
            if (!early) continue;
            std::vector<std::string> subtree{path};
            std::vector<content::Wanted> wanted = content::wants(early->live, home, {}, subtree, s->stop.get_token());
            if (stopping(*s)) return;  // an incomplete answer: diffing it would drop documents
            sync_wants(*s, pool, std::move(wanted));
            std::lock_guard lock(s->first_done_mutex);
            s->first_done.push_back(path);
        }
    }
    if (stopping(*s)) return;

    {
        // The first synchronisation: its list serves greps until the index is ready.
        std::vector<content::Wanted> wanted;
        if (std::optional<live::Live> lv = live_snapshot(*s)) {
            std::vector<std::string> whole{home};
            wanted = content::wants(*lv, home, {}, whole, s->stop.get_token());
        }
        if (stopping(*s)) return;  // an incomplete answer: diffing it would drop documents
        // A store that already serves greps (a restart) needs no list beside it.
        if (!s->content_ready.load(std::memory_order_acquire)) publish_scan(*s, wanted);
        sync_wants(*s, pool, std::move(wanted));
    }
    if (stopping(*s)) return;

    Pending pending(s->content_quiet);
    // Takes the queued requests (and `first`): their folders wait to be indexed
    // again, and their changed files are read directly by greps meanwhile.
    auto take_requests = [&](const ContentRequest* first) {
        Instant t = Clock::now();
        std::vector<std::pair<std::string, bool>> batch;
        auto take = [&](const ContentRequest& q) {
            for (const std::string& f : q.dirs) {
                if (!takes(f, false, home)) continue;
                pending.touch(f, false, t);
                batch.emplace_back(f, false);
            }
            for (const std::string& f : q.subtrees) {
                if (!takes(f, true, home)) continue;
                pending.touch(f, true, t);
                // An ancestor of home holds no documents outside home: mark home only.
                batch.emplace_back(content::in_scope(f, home) ? f : home, true);
            }
        };
        if (first) take(*first);
        ContentRequest req;
        while (rx.try_recv(req) == Recv::Value) take(req);
        std::sort(batch.begin(), batch.end());
        batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
        if (batch.empty()) return;
        std::optional<std::vector<content::Wanted>> now_wanted;
        if (std::optional<live::Live> lv = live_snapshot(*s))
            now_wanted = content::wanted_now(*lv, home, batch);
        if (now_wanted) {
            std::shared_lock lock(s->content.mutex);
            s->dirty.mark(s->content.store, std::move(*now_wanted));
        }
    };
    // Files changed while the first synchronisation ran may be missing from it:
    // they are marked before greps take the index as ready, or a grep in between
    // would find them neither indexed nor dirty.
    take_requests(nullptr);
    s->content_ready.store(true, std::memory_order_release);
    {
        std::lock_guard lock(s->scan_docs_mutex);
        s->scan_docs.reset();
    }

    for (;;) {
        // Stopping sends a request to wake this thread: taking requests may have
        // consumed it, so the flag is looked at before each wait.
        if (stopping(*s)) return;
        ContentRequest req;
        std::chrono::nanoseconds wait = kContentIdle;
        if (std::optional<Instant> due = pending.next_ripe())
            wait = std::clamp<std::chrono::nanoseconds>(*due - Clock::now(), std::chrono::nanoseconds(0), wait);
        Recv r = rx.recv_for(wait, req);
        if (r == Recv::Closed || stopping(*s)) return;
        if (r == Recv::Value) take_requests(&req);
        if (pending.empty()) continue;
        std::vector<std::pair<std::string, bool>> ripe = pending.take_ripe(Clock::now());
        if (ripe.empty()) continue;
        std::vector<std::string> folders, subtrees;
        for (const auto& [path, whole] : ripe) (whole ? subtrees : folders).push_back(path);
        sync(*s, pool, home, folders, subtrees);
        s->dirty.clear(ripe);
    }
}

}  // namespace

namespace {

class PriorityObserver : public tbb::task_scheduler_observer {
public:
    PriorityObserver(tbb::task_arena& arena, int nice) : tbb::task_scheduler_observer(arena), nice_(nice) {
        observe(true);
    }
    ~PriorityObserver() override { observe(false); }
    // Threads keep what they had outside the arena (the content thread itself enters it too).
    // The nice value is raised only where it can be lowered again (oneTBB's
    // workers serve the search pool too); the I/O level always comes back.
    void on_scheduler_entry(bool) override {
        saved_nice_ = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        saved_io_ = static_cast<int>(::syscall(SYS_ioprio_get, kIoprioWhoProcess, ::gettid()));
        set_priority(nice_restorable() ? nice_ : saved_nice_, nice_);
    }
    void on_scheduler_exit(bool) override {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), saved_nice_);
        if (saved_io_ >= 0) ::syscall(SYS_ioprio_set, kIoprioWhoProcess, ::gettid(), saved_io_);
    }

private:
    int nice_;
    static thread_local int saved_nice_;
    static thread_local int saved_io_;
};

thread_local int PriorityObserver::saved_nice_ = 0;
thread_local int PriorityObserver::saved_io_ = -1;

}  // namespace

struct ContentPool::Impl {
    tbb::task_arena arena;
    PriorityObserver observer;

    Impl(unsigned threads, int nice) : arena(static_cast<int>(threads)), observer(arena, nice) {}
};

ContentPool::ContentPool(unsigned threads, int nice)
    : threads_(std::max(1u, threads)), impl_(std::make_unique<Impl>(threads_, nice)) {}

ContentPool::~ContentPool() = default;

void ContentPool::run(const std::function<void()>& job) { impl_->arena.execute(job); }

ContentPool& content_pool(unsigned threads, int nice) {
    static auto* mutex = new std::mutex;
    static auto* pools = new std::map<std::pair<unsigned, int>, std::unique_ptr<ContentPool>>();
    std::lock_guard lock(*mutex);
    std::unique_ptr<ContentPool>& pool = (*pools)[{std::max(1u, threads), nice}];
    if (!pool) pool = std::make_unique<ContentPool>(threads, nice);
    return *pool;
}

unsigned first_sync_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 8;
    int n = CPU_COUNT(&set);
    return n <= 0 ? 8 : std::min(8u, static_cast<unsigned>(n));
}

void Pending::touch(const std::string& folder, bool whole, Instant t) {
    auto [it, fresh] = map_.try_emplace(std::make_pair(folder, whole), t, t);
    if (!fresh) it->second.second = t;
}

std::vector<std::pair<std::string, bool>> Pending::take_ripe(Instant now) {
    std::vector<std::pair<std::string, bool>> out;
    for (auto it = map_.begin(); it != map_.end();) {
        auto [first, last] = it->second;
        if (now - last >= quiet_ || now - first >= kContentLongest) {
            out.push_back(it->first);
            map_.erase(it++);
        } else {
            ++it;
        }
    }
    return out;
}

std::optional<Instant> Pending::next_ripe() const {
    std::optional<Instant> due;
    for (const auto& [key, times] : map_) {
        Instant at = std::min<Instant>(times.second + quiet_, times.first + kContentLongest);
        if (!due || at < *due) due = at;
    }
    return due;
}

bool takes(std::string_view folder, bool whole, std::string_view home) {
    if (content::in_scope(folder, home)) return true;
    if (!whole || !home.starts_with(folder)) return false;
    return folder.ends_with('/') || (home.size() > folder.size() && home[folder.size()] == '/');
}

void sync(Shared& s, ContentPool& pool, const std::string& home, const std::vector<std::string>& folders,
          const std::vector<std::string>& subtrees) {
    std::vector<content::Wanted> wanted;
    {
        // The copy goes before the documents are read.
        std::optional<live::Live> lv = live_snapshot(s);
        if (!lv)
            return;
        wanted = content::wants(*lv, home, folders, subtrees, s.stop.get_token());
    }
    if (stopping(s)) return;  // an incomplete answer: diffing it would drop documents
    sync_wants(s, pool, std::move(wanted));
}

void publish_scan(Shared& s, const std::vector<content::Wanted>& wanted) {
    uint64_t bytes = 0;
    for (const content::Wanted& w : wanted) bytes += w.docs.paths.size();
    content::Docs docs = content::Docs::with_capacity(bytes);
    for (const content::Wanted& w : wanted) {
        for (const content::DocRec& r : w.docs.recs) docs.push(w.docs.path(r), r.size, r.mtime);
    }
    std::shared_ptr<const content::Listed> listed = content::Listed::of(std::move(docs));
    std::lock_guard lock(s.scan_docs_mutex);
    s.scan_docs = std::move(listed);
}

size_t sync_wants(Shared& s, ContentPool& pool, std::vector<content::Wanted> wanted) {
    auto t0 = Clock::now();
    bool ready = s.content_ready.load(std::memory_order_acquire);
    content::Docs rest;
    {
        std::unique_lock lock(s.content.mutex);
        rest = s.content.store.diff(std::move(wanted), s.stop.get_token());
    }
    if (rest.empty()) return 0;
    const size_t total = rest.size();
    s.pending_docs.store(total);

    ContentPool* use = ready ? &pool : &content_pool(first_sync_threads(), 0);
    std::string dir;
    {
        std::shared_lock lock(s.content.mutex);
        dir = s.content.store.dir;
    }
    for (auto [begin, end] : rest.batches()) {
        if (stopping(s)) {  // the engine is being stopped: the rest waits for the next start
            s.pending_docs.store(0);
            break;
        }
        yield_to_foreground(s);
        uint64_t id;
        {
            std::unique_lock lock(s.content.mutex);
            id = s.content.store.next_id++;
        }
        std::optional<content::Segment> seg;
        use->run([&, begin = begin, end = end] {
            seg = content::build_segment(dir, id, rest, begin, end, s.stop.get_token());
        });
        if (seg) {
            std::unique_lock lock(s.content.mutex);
            s.content.store.push(std::move(*seg));
        }
        s.pending_docs.fetch_sub(end - begin);
    }

    for (;;) {
        if (stopping(s)) break;
        std::optional<std::vector<uint64_t>> plan;
        {
            std::shared_lock lock(s.content.mutex);
            plan = s.content.store.merge_plan();
        }
        if (!plan) break;
        uint64_t id;
        {
            std::unique_lock lock(s.content.mutex);
            dir = s.content.store.dir;
            id = s.content.store.next_id++;
        }
        std::optional<content::Segment> merged;
        {
            std::shared_lock lock(s.content.mutex);
            std::vector<const content::Segment*> segs = s.content.store.segments(*plan);
            use->run([&] { merged = content::merge(dir, id, segs, s.stop.get_token()); });
        }
        if (!merged) break;
        std::unique_lock lock(s.content.mutex);
        s.content.store.replace(*plan, std::move(*merged));
    }

    if (stopping(s)) return total;  // the stop waits for nothing more
    if (total > kContentLogAbove)
        log("content: indexed " + std::to_string(total) + " files in " + format_duration(Clock::now() - t0));
    ::malloc_trim(0);
    return total;
}

void start_content(std::shared_ptr<Shared> s) {
    std::optional<Receiver<ContentRequest>> rx;
    {
        std::lock_guard lock(s->content_rx_mutex);
        if (!s->content_rx) return;
        rx.emplace(std::move(*s->content_rx));
        s->content_rx.reset();
    }
    {
        std::lock_guard lock(s->done_mutex);
        s->content_running = true;
    }
    spawn("kestrin-content", [s = std::move(s), rx = std::make_shared<Receiver<ContentRequest>>(std::move(*rx))] {
        content_thread(s, std::move(*rx));
        {
            std::lock_guard lock(s->done_mutex);
            s->content_running = false;
        }
        s->done_cv.notify_all();
    });
}

}  // namespace kestrin::engine
