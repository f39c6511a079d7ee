#include "kestrin/engine/engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "kestrin/alloc.h"
#include "kestrin/engine/gated.h"
#include "kestrin/engine/listing.h"
#include "kestrin/engine/log.h"
#include "kestrin/engine/mounts.h"
#include "kestrin/engine/pool.h"
#include "kestrin/engine/saving.h"
#include "kestrin/query/search.h"
#include "kestrin/walk.h"

namespace kestrin::engine {
namespace {

std::atomic<ContentStarter> g_content_starter{nullptr};

std::string trim_trailing(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Why an existing index folder must not be used, or "". The folder itself
// must be a real folder (not a link) of this user that nobody else may write,
// inside a folder of this user or root that not everyone may write (unless
// it is sticky), so that no one else can swap it.
std::string unsafe_reason(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (st.st_uid != ::geteuid()) return "owned by another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by others";
    std::string parent = fs::parent_of(trim_trailing(dir));
    if (parent.empty()) parent = ".";
    struct stat pst {};
    if (::stat(parent.c_str(), &pst) != 0) return std::strerror(errno);
    if (pst.st_uid != ::geteuid() && pst.st_uid != 0) return "inside another user's folder";
    if ((pst.st_mode & S_IWOTH) && !(pst.st_mode & S_ISVTX)) return "inside a folder everyone may write";
    return "";
}

// Folders that hold the fallback index folder: the runtime folder, then /tmp.
std::vector<std::string> fallback_bases() {
    std::vector<std::string> out;
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt == '/') out.push_back(trim_trailing(rt));
    if (out.empty() || out.front() != "/tmp") out.push_back("/tmp");
    return out;
}

std::string fallback_name(const std::string& base) {
    return base == "/tmp" ? base + "/kestrin-index-" + std::to_string(::geteuid()) : base + "/kestrin-index";
}

// Whether `name` is one of the per-start folders earlier versions made ("kestrin-" and six characters).
bool per_start_name(std::string_view name) {
    if (name.size() != 14 || !name.starts_with("kestrin-")) return false;
    for (char c : name.substr(8)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Removes an index folder of this user unless an engine holds its lock.
void remove_if_unused(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    fs::Fd lock(::open((dir + "/daemon.lock").c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ec) log("removed the unused index folder " + dir);
}

// Removes the private index folders left behind: the per-start folders of
// earlier versions, and the fallback folder unless `keep` is it.
void remove_leftovers(const std::string& keep) {
    for (const std::string& base : fallback_bases()) {
        if (std::string fallback = fallback_name(base); fallback != keep) remove_if_unused(fallback);
        DIR* d = ::opendir(base.c_str());
        if (!d) continue;
        std::vector<std::string> found;
        while (const dirent* e = ::readdir(d)) {
            if (per_start_name(e->d_name)) found.push_back(base + "/" + e->d_name);
        }
        ::closedir(d);
        for (const std::string& f : found) remove_if_unused(f);
    }
}

// The user's one fallback index folder, for when the configured one can't be
// used safely: made 0700 on first use and reused at every start.
Result<std::string> fallback_dir() {
    std::string why = "no folder to use";
    for (const std::string& base : fallback_bases()) {
        const std::string dir = fallback_name(base);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            why = dir + ": " + std::strerror(errno);
            continue;
        }
        if (std::string reason = unsafe_reason(dir); !reason.empty()) {
            why = dir + ": " + reason;
            log("fallback index folder " + why);
            continue;
        }
        return dir;
    }
    return Error(ErrorCode::Io, "no safe index folder (" + why + ")");
}

// Opens daemon.lock (0600) in `dir`.
Result<fs::Fd> open_lock(const std::string& dir) {
    std::string path = dir + "/daemon.lock";
    fs::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return Error(ErrorCode::Io, std::strerror(errno), errno);
    return fd;
}

// Rewrites the stream's root records for an engine limited to one folder: a
// lost-records notice becomes a recursive relisting of that folder, so nothing
// outside it is ever relisted.
void forward_limited(fsevents::EventReceiver from, fsevents::EventSender to, std::string root) {
    fsevents::Batch b;
    for (;;) {
        Recv r = from.recv_for(std::chrono::seconds(60), b);
        if (r == Recv::Closed) return;
        if (r != Recv::Value) continue;
        for (fsevents::Event& e : b) {
            if (e.path == "/" && (e.flags & fsevents::kMustScanSubDirs)) {
                e.path = root;
                e.flags = fsevents::kMustScanSubDirs;
            }
        }
        if (!to.send(std::move(b))) return;
        b = {};
    }
}

// Drains the pool's caches when nobody searched for a minute.
void idle_drain() {
    uint64_t now = now_ns(), last = LAST_SEARCH.load(std::memory_order_relaxed);
    if (now > last && now - last > 60'000'000'000ull && alloc::KEPT.exchange(false)) drain_pool();
}

void install(Shared& s, live::Live lv) {
    {
        std::unique_lock lock(s.live.mutex);
        s.live.live = std::make_unique<live::Live>(std::move(lv));
    }
    {
        std::lock_guard lock(s.early_mutex);
        s.early.clear();
    }
    {
        std::lock_guard lock(s.loading_mutex);
        s.loading = false;
    }
    s.loading_cv.notify_all();
}

bool stopping(const Shared& s) { return s.stop.stop_requested(); }

// A follower's wake-ups: the apply loop waits up to a minute for records, but a
// follower must look at the owner's files every 10 s (a dead owner leaves no
// trace on disk), and at once when the owner renames a new index.bin into place.
void follow_ticks(std::weak_ptr<Shared> weak, std::string dir) {
    fs::Fd fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (fd.valid()) ::inotify_add_watch(fd.get(), dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR);
    const int wait_ms = static_cast<int>(std::chrono::milliseconds(kFollowInterval).count()) + 50;
    for (;;) {
        bool saved = false;
        if (fd.valid()) {
            pollfd p{fd.get(), POLLIN, 0};
            if (::poll(&p, 1, wait_ms) > 0) {
                alignas(inotify_event) char buf[4096];
                ssize_t n;
                while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) {
                    for (ssize_t at = 0; at < n;) {
                        auto* ev = reinterpret_cast<inotify_event*>(buf + at);
                        if (ev->len && std::strcmp(ev->name, "index.bin") == 0) saved = true;
                        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                    }
                }
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        }
        std::shared_ptr<Shared> s = weak.lock();
        if (!s || stopping(*s) || s->owner.load()) return;
        if (saved) s->save_seen.store(true);
        s->events.send({});
    }
}

void apply_thread(std::shared_ptr<Shared> s, std::optional<index::Index> loaded, fsevents::EventReceiver rx,
                  bool owner) {
    std::optional<live::Live> lv;
    bool from_bundle = loaded.has_value();
    auto mount_roots = [&] {
        std::lock_guard lock(s->mounts_mutex);
        return s->mount_roots;
    };
    // The roots a saved index covers; the mount table's when it doesn't say.
    auto covered_roots = [&] { return saved_roots(s->dir).value_or(mount_roots()); };
    std::vector<std::string> roots;
    uint64_t bundle_id = 0;
    std::string path = s->dir + "/index.bin";
    if (loaded) {
        bundle_id = loaded->event_id();
        log("loaded " + std::to_string(loaded->entries()) + " entries, replaying events since " +
            std::to_string(bundle_id));
        lv = live::Live::lazy(std::move(*loaded));
        roots = covered_roots();
    } else if (owner) {
        uint64_t id = fsevents::current_event_id();
        s->watch(id);
        roots = mount_roots();
        if (auto built = full_build(*s, id, roots))
            lv = live::Live::lazy(std::move(*built));
    } else {
        while (!lv) {
            if (stopping(*s)) break;
            if (auto idx = index::Index::load(path)) {
                s->watch(idx->event_id());
                lv = live::Live::lazy(std::move(*idx));
                roots = covered_roots();
            } else if (try_upgrade(*s)) {
                if (auto again = index::Index::load(path)) {
                    s->watch(again->event_id());
                    lv = live::Live::lazy(std::move(*again));
                    roots = covered_roots();
                } else {
                    uint64_t id = fsevents::current_event_id();
                    s->watch(id);
                    roots = mount_roots();
                    if (auto built = full_build(*s, id, roots))
                        lv = live::Live::lazy(std::move(*built));
                    else break;
                }
            } else {
                std::unique_lock lock(s->done_mutex);
                s->done_cv.wait_for(lock, std::chrono::seconds(1), [&] { return stopping(*s); });
            }
        }
    }
    if (lv) {
        lv->roots = std::move(roots);
        install(*s, std::move(*lv));
        if (from_bundle) {
            uint64_t since = bundle_id == 0 && owner ? fsevents::current_event_id() : bundle_id;
            s->watch(since);
        }
        {
            std::shared_lock lock(s->live.mutex);
            s->live.live->index.prefault();
        }
        if (owner) rescan_unskipped(*s);

        LoopDeps deps;
        deps.live = &s->live;
        deps.listeners = &s->listeners;
        deps.stream = &s->source->state();
        Shared* raw = s.get();
        deps.watch = [raw](uint64_t since) { raw->watch(since); };
        deps.content = [raw](std::vector<std::string> dirs, std::vector<std::string> subtrees) {
            raw->send_content(std::move(dirs), std::move(subtrees));
        };
        deps.content_changed_dirs = [raw](uint32_t since) {
            std::shared_lock lock(raw->content.mutex);
            return raw->content.store.changed_dirs(since);
        };
        deps.idle_upkeep = idle_drain;
        deps.mounts = [raw] { return mounts_changed(*raw); };
        Upkeep upkeep(*s);
        deps.index_upkeep = [&upkeep](bool touched) { upkeep(touched); };
        deps.idle_due = [raw, &upkeep]() -> std::optional<Instant> {
            // A search ending from here on wakes the loop; one that ended before is seen below.
            raw->apply_asleep.store(true);
            // A follower looks at the owner's files on its own ticks; memory kept
            // by searches is returned a minute after the last one.
            bool cached = alloc::KEPT.load(std::memory_order_relaxed) || !raw->owner.load();
            if (!cached) {
                std::shared_lock lock(raw->live.mutex);
                cached = raw->live.live && raw->live.live->name_cache && raw->live.live->name_cache->holds_table();
            }
            if (cached) {
                raw->apply_asleep.store(false);
                return std::chrono::steady_clock::now() + ApplyLoop::kIdleWait;
            }
            if (std::optional<Instant> due = upkeep.save_due()) {
                raw->apply_asleep.store(false);
                return due;
            }
            return std::nullopt;
        };
        deps.index_dir = s->dir;
        deps.relist_window = ApplyLoop::kRelistWindow;
        if (!s->root) {
            fsevents::EventSender to = s->events;
            deps.resend = [to](fsevents::Batch b) { to.send(std::move(b)); };
        }
        ApplyLoop loop(std::move(deps));
        loop.run(rx, s->stop.get_token());
    }
    {
        std::lock_guard lock(s->done_mutex);
        s->apply_running = false;
    }
    s->done_cv.notify_all();
}

}  // namespace

std::string default_index_dir() {
    if (const char* d = std::getenv("TOLVANE_INDEX_DIR"); d && *d) return d;
    if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c == '/') return std::string(c) + "/kestrin";
    const char* h = std::getenv("HOME");
    return std::string(h && *h ? h : "/") + (h && *h && std::string_view(h).back() == '/' ? "" : "/") +
           ".cache/kestrin";
}

std::string progress_text(uint64_t listed) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(listed) / 1'000'000.0);
    return std::string("indexing: ") + buf + "M entries so far (the first run lists the whole disk, ~25s)";
}

std::string progress_text() { return progress_text(walk::LISTED.load()); }

uint64_t listed_so_far(const Shared& s) {
    if (s.owner.load()) return walk::LISTED.load(std::memory_order_relaxed);
    return read_progress(s.dir).value_or(0);
}

void set_content_starter(ContentStarter starter) { g_content_starter.store(starter); }

void spawn(const char* name, std::function<void()> body) {
    try {
        std::thread t([name, body = std::move(body)] {
            ::pthread_setname_np(::pthread_self(), name);
            body();
        });
        t.detach();
    } catch (const std::system_error&) {
        std::fputs("spawn\n", stderr);
        std::abort();
    }
}

std::shared_lock<std::shared_mutex> Shared::read_live() {
    {
        std::unique_lock lock(loading_mutex);
        loading_cv.wait(lock, [&] { return !loading; });
    }
    return std::shared_lock(live.mutex);
}

std::shared_ptr<const content::Listed> Shared::scanned_docs() {
    std::lock_guard lock(scan_docs_mutex);
    return scan_docs;
}

void Shared::watch(uint64_t since) {
    if (watching && source) source->watch(since);
}

bool Engine::follows(std::string_view folder) const {
    return shared_->watching && shared_->source && shared_->source->follows(folder);
}

void Shared::searched() {
    if (apply_asleep.load(std::memory_order_relaxed) && apply_asleep.exchange(false)) events.send({});
}

void Shared::send_content(std::vector<std::string> dirs, std::vector<std::string> subtrees) {
    content_tx.send(ContentRequest{std::move(dirs), std::move(subtrees)});
}

bool try_upgrade(Shared& s) {
    if (s.owner.load()) return true;
    if (::flock(s.lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
    s.owner.store(true);
    log("took over the index from a previous owner");
    content::Content store = content::Content::open(s.dir + "/content");
    {
        std::unique_lock lock(s.content.mutex);
        s.content.store = std::move(store);
    }
    rescan_unskipped(s);
    if (ContentStarter start = g_content_starter.load()) {
        if (auto self = s.self.lock()) start(self);
    }
    return true;
}

Result<Engine> Engine::start(Config config) {
    std::string dir = config.dir;
    kestrin::Status made = fs::make_dirs(dir, 0700);
    if (!made.ok()) return Error(made.error().code, made.error().sys_errno ? std::strerror(made.error().sys_errno)
                                                                           : made.error().text,
                                 made.error().sys_errno);
    if (std::string why = unsafe_reason(dir); !why.empty()) {
        auto alt = fallback_dir();
        if (!alt) return alt.error();
        log("index folder " + dir + " is not used (" + why + "): indexing into " + *alt);
        dir = *alt;
    }
    auto s = std::make_shared<Shared>();
    s->self = s;
    s->home = trim_trailing(config.home.empty() ? "/" : config.home);
    if (config.root) s->root = trim_trailing(*config.root);
    s->watching = config.watch;

    auto lock = open_lock(dir);
    if (!lock) return lock.error();
    bool owner = false;
    if (::flock(lock->get(), LOCK_EX | LOCK_NB) == 0) {
        owner = true;
    } else if (errno != EWOULDBLOCK) {
        // A file system without working locks: own a private folder so an index is built.
        int err = errno;
        auto alt = fallback_dir();
        if (!alt) return alt.error();
        log(std::string("can't lock ") + dir + "/daemon.lock (" + std::strerror(err) + "): indexing into " + *alt);
        dir = *alt;
        lock = open_lock(dir);
        if (!lock) return lock.error();
        // Another engine of this user may own the fallback folder already.
        owner = ::flock(lock->get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    }
    remove_leftovers(dir);
    s->dir = dir;
    s->lock = std::move(*lock);

    settle_skip(config.skip, s->home);

    std::optional<index::Index> loaded;
    if (auto idx = index::Index::load(dir + "/index.bin")) loaded = std::move(*idx);

    auto [tx, rx] = make_channel<fsevents::Batch>();
    s->events = tx;
    auto [ctx, crx] = make_channel<ContentRequest>();
    s->content_tx = ctx;
    if (g_content_starter.load()) {
        std::lock_guard l(s->content_rx_mutex);
        s->content_rx.emplace(std::move(crx));
    }
    // Without a content indexer the receiver is dropped here and requests go nowhere.

    fsevents::Options options;
    options.home = s->home;
    if (auto limit = fs::read_file("/proc/sys/fs/inotify/max_user_watches"))
        options.max_watches = fsevents::watch_budget(*limit);
    watch_mounts(s);
    {
        std::lock_guard l(s->mounts_mutex);
        options.roots = s->mount_roots;
    }
    if (s->root) {
        if (options.roots.empty())
            options.roots = {*s->root};
        auto [ftx, frx] = make_channel<fsevents::Batch>();
        s->source = std::make_unique<fsevents::Source>(ftx, options);
        std::thread(forward_limited, std::move(frx), tx, *s->root).detach();
    } else {
        if (options.roots.empty()) options.roots = {"/"};
        s->source = std::make_unique<fsevents::Source>(tx, options);
    }

    // Only the owner writes the store; a follower reads the owner's.
    s->content.store = owner ? content::Content::open(dir + "/content") : content::Content::open_shared(dir + "/content");
    s->content_quiet = config.content_quiet;

    s->loading = loaded.has_value();
    s->owner.store(owner);
    s->content_ready.store(!owner || !s->content.store.segs.empty());
    s->apply_running = true;
    if (owner) {
        if (ContentStarter start = g_content_starter.load()) start(s);
    }
    if (!owner) spawn("kestrin-follow", [w = std::weak_ptr<Shared>(s), d = s->dir] { follow_ticks(w, d); });
    spawn("kestrin-apply", [s, loaded = std::make_shared<std::optional<index::Index>>(std::move(loaded)),
                            rx = std::make_shared<fsevents::EventReceiver>(std::move(rx)), owner]() mutable {
        apply_thread(s, std::move(*loaded), std::move(*rx), owner);
    });
    return Engine(std::move(s));
}

void Engine::on_change(Listener listener) {
    std::unique_lock lock(shared_->listeners.mutex);
    shared_->listeners.list.push_back(std::move(listener));
}

void Engine::request_compaction() const {
    shared_->rescanned.store(true);
    shared_->events.send({});
}

void Engine::stop() const {
    shared_->stop.request_stop();
    stop_mounts(*shared_);
    shared_->events.send({});
    shared_->content_tx.send({});  // wakes the content thread
    shared_->done_cv.notify_all();
    std::unique_lock lock(shared_->done_mutex);
    shared_->done_cv.wait(lock, [&] { return !shared_->apply_running && !shared_->content_running; });
}

void Engine::keep_warm(std::chrono::nanoseconds d) const { engine::keep_warm(d); }

}  // namespace kestrin::engine
