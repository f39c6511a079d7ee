#include "kestrin/fsevents.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>

#include "kestrin/fs.h"
#include "kestrin/live.h"
#include "kestrin/log.h"
#include "kestrin/walk.h"

namespace kestrin::fsevents {
namespace {

using Clock = std::chrono::steady_clock;

// No IN_MODIFY: a file being written reports once, when it is closed.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// Events that change what a folder holds but none of its names.
constexpr uint32_t kContentMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

// A folder changed this close to a check is reported once more at the next
// check: two changes within one timestamp tick leave the same time behind.
constexpr int64_t kRecentNs = 2'000'000'000;

uint64_t realtime_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec < 0)
        return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

std::atomic<uint64_t> g_last_id{0};
const uint64_t g_start_id = current_event_id();
std::atomic<bool> g_logged_shortfall{false};

using live::join;

std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool covered(const std::vector<std::string>& list, std::string_view path) {
    for (const std::string& f : list) {
        if (f == "/" || path == f)
            return true;
        if (path.size() > f.size() && path.substr(0, f.size()) == f && path[f.size()] == '/')
            return true;
    }
    return false;
}

bool skipped(const Options& opts, const std::string& path) {
    if (covered(opts.skip, path))
        return true;
    const std::vector<std::string>* skip = walk::SKIP.get();
    return skip && walk::skips(*skip, path);
}

// statx of a path of any length, links not followed; false when it fails.
bool stat_path(const std::string& path, unsigned mask, struct statx& stx) {
    auto at = fs::at_path(path);
    return at && ::statx(at->dir, at->rest.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &stx) == 0;
}

// Opens a folder of a path of any length, the last name not followed.
fs::Fd open_folder(const std::string& path, int flags) {
    auto at = fs::at_path(path);
    if (!at)
        return fs::Fd();
    return fs::Fd(::openat(at->dir, at->rest.c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether a walk down from `root` reaches `folder` (at or below it): every
// folder after the root on the way is a folder, not a link, and not the root
// of another mount. Stats each of them.
bool reached_from(const std::string& root, const std::string& folder) {
    if (folder.size() == root.size())
        return true;
    std::string at = root;
    std::string_view rest = std::string_view(folder).substr(root == "/" ? 1 : root.size() + 1);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return false;
        at = join(at, name);
        struct statx stx {};
        if (!stat_path(at, STATX_TYPE, stx) || !S_ISDIR(stx.stx_mode))
            return false;
        if ((stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return false;
    }
    return true;
}

// Modification time in ns of a folder, links not followed; -1 when it is gone or not a folder.
int64_t folder_mtime(const std::string& path) {
    struct statx stx {};
    if (!stat_path(path, STATX_TYPE | STATX_MTIME, stx))
        return -1;
    if (!S_ISDIR(stx.stx_mode))
        return -1;
    return static_cast<int64_t>(stx.stx_mtime.tv_sec) * 1'000'000'000 + stx.stx_mtime.tv_nsec;
}

// Names of the folder's subfolders on the same mount. Empty when it can't be opened.
std::vector<std::string> subfolders(const std::string& path, std::atomic<uint64_t>& listed) {
    listed.fetch_add(1, std::memory_order_relaxed);
    std::vector<std::string> out;
    fs::Fd fd = open_folder(path, O_RDONLY);
    if (!fd.valid())
        return out;
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return out;
    fd.release();
    while (dirent* d = ::readdir(dir)) {
        if (d->d_type != DT_DIR && d->d_type != DT_UNKNOWN)
            continue;
        std::string_view name(d->d_name);
        if (name == "." || name == "..")
            continue;
        struct statx stx {};
        if (::statx(::dirfd(dir), d->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &stx) != 0)
            continue;
        if (!S_ISDIR(stx.stx_mode))
            continue;
        if ((stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            continue;
        out.emplace_back(name);
    }
    ::closedir(dir);
    return out;
}

long kernel_watch_limit() {
    auto text = fs::read_file("/proc/sys/fs/inotify/max_user_watches");
    if (!text)
        return 0;
    return std::strtol(text->c_str(), nullptr, 10);
}

}  // namespace

uint64_t current_event_id() {
    uint64_t now = realtime_ns();
    uint64_t last = g_last_id.load(std::memory_order_relaxed);
    for (;;) {
        uint64_t next = now > last ? now : last + 1;
        if (g_last_id.compare_exchange_weak(last, next, std::memory_order_relaxed))
            return next;
    }
}

uint64_t process_start_id() {
    return g_start_id;
}

size_t watch_budget(std::string_view max_user_watches) {
    uint64_t limit = 0;
    auto [end, ec] = std::from_chars(max_user_watches.data(), max_user_watches.data() + max_user_watches.size(), limit);
    if (ec != std::errc() || limit == 0)
        return 0;
    return static_cast<size_t>(std::max<uint64_t>(1, limit - limit / 4));
}

uint32_t StreamState::begin(uint64_t from) {
    replaying.store(true);
    since.store(from);
    return generation.fetch_add(1) + 1;
}

// ---- The watch manager --------------------------------------------------------

struct Stream::Impl {
    // One watched folder. Paths are rebuilt from the parent chain, so a moved
    // folder is one edit. A node without a parent holds its whole path.
    struct Node {
        int parent = -1;
        std::string name;
        absl::flat_hash_map<std::string, int> kids;
        uint64_t mark = 0;
    };
    struct Unwatched {
        int64_t mtime = -1;
        bool recent = false;
    };
    enum : int { kFailed = -1, kNoRoom = -2 };

    Options opts;
    EventSender events;
    uint64_t since = 0;
    uint32_t generation = 0;

    fs::Fd ino;
    fs::Fd wake;
    std::atomic<bool> overflow_asked{false};
    std::atomic<size_t> watched{0};
    std::atomic<size_t> unwatched_n{0};
    std::atomic<uint64_t> listed{0};  // folders listed for their subfolders
    std::atomic<uint64_t> read_n{0};  // events read from the queue

    // Event thread only, after start.
    absl::flat_hash_map<int, Node> nodes;
    absl::flat_hash_map<std::string, int> detached;  // path -> watch, of the nodes without a parent
    // Ordered: parents before children. Its keys change on the event thread
    // under `unwatched_mutex`, which other threads take to read them.
    std::map<std::string, Unwatched> unwatched;
    mutable std::mutex unwatched_mutex;
    uint64_t mark = 0;
    bool ran_out = false;
    absl::flat_hash_map<uint32_t, int> pending_moves;  // cookie -> wd of the folder moved away
    // Folders below a watched folder whose watch couldn't be added while the
    // queue was read: a folder above them may have been renamed by an event
    // not handled yet. Tried again under the parent's path once the queue is
    // read to its end.
    std::vector<std::pair<int, std::string>> retry_watch;
    bool reading = false;  // read_events is handling the queue
    std::vector<std::pair<std::string, uint32_t>> batch;
    absl::flat_hash_map<std::string, size_t> batch_at;
    absl::flat_hash_set<int> batch_wds;  // watches of the folders in `batch`
    // Folders (by watch, so a move on the way is followed) with content
    // changes only, in order of the first.
    std::vector<int> settling;
    absl::flat_hash_set<int> settling_at;
    bool rechecking = false;  // some folders are re-checked by time
    bool sweeping = false;    // watch_all is marking every watch it reaches
    // A change of roots asked for by another thread, and whether it is done.
    std::mutex roots_mutex;
    std::condition_variable roots_cv;
    std::optional<std::vector<std::string>> roots_asked;
    std::jthread thread;

    std::string path_of(int wd) const {
        std::vector<const std::string*> names;
        for (auto it = nodes.find(wd); it != nodes.end(); it = nodes.find(it->second.parent)) {
            names.push_back(&it->second.name);
            if (it->second.parent < 0)
                break;
        }
        if (names.empty())
            return {};
        std::string out = *names.back();
        for (size_t i = names.size() - 1; i-- > 0;)
            out = join(out, *names[i]);
        return out;
    }

    bool never_watched(const std::string& path) const { return skipped(opts, path); }

    void note(const std::string& folder, uint32_t flags = 0, int wd = -1) {
        if (wd >= 0)
            batch_wds.insert(wd);
        auto [it, fresh] = batch_at.try_emplace(folder, batch.size());
        if (fresh) {
            batch.emplace_back(folder, flags);
        } else {
            batch[it->second].second |= flags;
        }
    }

    void note_content(int wd) {
        if (batch_wds.contains(wd))
            return;
        if (settling_at.insert(wd).second)
            settling.push_back(wd);
    }

    // The watch this stream holds for `path` (reached as `name` below the
    // watched folder `parent`, or by its whole path), or -1.
    int held_watch(const std::string& path, int parent, const std::string& name) const {
        if (auto p = nodes.find(parent); p != nodes.end())
            if (auto k = p->second.kids.find(name); k != p->second.kids.end())
                return k->second;
        auto d = detached.find(path);
        return d == detached.end() ? -1 : d->second;
    }

    int try_watch(const std::string& path, int parent, const std::string& name) {
        if (opts.max_watches && watched.load() >= opts.max_watches) {
            // No room for a new watch, but a folder already watched keeps its
            // own. Asked of the stream's own tree, not the kernel: adding a
            // watch to take it back leaves an event in the queue each time,
            // and a walk over many folders without room overflows the queue.
            int wd = held_watch(path, parent, name);
            return wd >= 0 ? wd : kNoRoom;
        }
        int wd = add_watch(path);
        if (wd >= 0)
            return wd;
        return errno == ENOSPC ? kNoRoom : kFailed;
    }

    int add_watch(const std::string& path) const {
        if (path.size() < PATH_MAX)
            return ::inotify_add_watch(ino.get(), path.c_str(), kWatchMask);
        // Too long for the call: watch the folder through a descriptor of it.
        // The link in /proc leads to that folder and no further, and must be
        // followed to get there.
        fs::Fd fd = open_folder(path, O_PATH);
        if (!fd.valid())
            return -1;
        const std::string link = "/proc/self/fd/" + std::to_string(fd.get());
        return ::inotify_add_watch(ino.get(), link.c_str(), kWatchMask & ~IN_DONT_FOLLOW);
    }

    void unlink_from_parent(int wd, const Node& n) {
        auto p = nodes.find(n.parent);
        if (p == nodes.end())
            return;
        auto k = p->second.kids.find(n.name);
        if (k != p->second.kids.end() && k->second == wd)
            p->second.kids.erase(k);
    }

    void relink(int wd, int parent, std::string name) {
        Node& n = nodes[wd];
        if (n.parent == parent && n.name == name)
            return;
        unlink_from_parent(wd, n);
        undetach(wd, n);
        n.parent = parent;
        n.name = std::move(name);
        if (auto p = nodes.find(parent); p != nodes.end())
            p->second.kids[n.name] = wd;
    }

    void undetach(int wd, const Node& n) {
        if (n.parent >= 0)
            return;
        if (auto d = detached.find(n.name); d != detached.end() && d->second == wd)
            detached.erase(d);
    }

    // Drops the watches of a folder and everything below it.
    void forget(int wd, bool remove_watch) {
        auto it = nodes.find(wd);
        if (it == nodes.end())
            return;
        unlink_from_parent(wd, it->second);
        std::vector<int> stack{wd};
        while (!stack.empty()) {
            int w = stack.back();
            stack.pop_back();
            auto n = nodes.find(w);
            if (n == nodes.end())
                continue;
            for (const auto& [name, kid] : n->second.kids)
                stack.push_back(kid);
            if (remove_watch)
                ::inotify_rm_watch(ino.get(), w);
            undetach(w, n->second);
            nodes.erase(n);
            watched.fetch_sub(1);
        }
    }

    // Forgets an unwatched folder and everything below it.
    void drop_unwatched_below(const std::string& path) {
        std::lock_guard lock(unwatched_mutex);
        unwatched.erase(path);
        auto [low, high] = live::subtree_bounds(path);
        unwatched.erase(unwatched.lower_bound(low), unwatched.lower_bound(high));
        unwatched_n.store(unwatched.size());
    }

    // Watches `path` and every folder below it on the same mount; the watch is
    // added before the folder is listed. A folder reached twice in one call
    // (the home folder, bind mounts) is linked to its new place, not walked again.
    void add_tree(const std::string& path, int parent, const std::string& name, bool same_walk = false) {
        if (!same_walk)
            ++mark;
        struct Item {
            std::string path;
            int parent;
            std::string name;
        };
        std::vector<Item> stack{{path, parent, name}};
        while (!stack.empty()) {
            Item it = std::move(stack.back());
            stack.pop_back();
            if (never_watched(it.path))
                continue;
            int wd = try_watch(it.path, it.parent, it.name);
            if (wd == kFailed) {
                if (reading && it.parent >= 0)
                    retry_watch.emplace_back(it.parent, it.name);
                continue;
            }
            if (wd == kNoRoom) {
                ran_out = true;
                rechecking = true;
                // Already re-checked by time: the folders below it are known
                // (watched or re-checked too), and a new one is found by the
                // re-check of its parent. Listing them again would walk the
                // whole subtree at every re-check. A sweep walks on: it marks
                // the watches below.
                const int64_t mtime = folder_mtime(it.path);
                bool fresh = false;
                {
                    std::lock_guard lock(unwatched_mutex);
                    fresh = unwatched.try_emplace(it.path, Unwatched{mtime, false}).second;
                }
                if (!fresh && !sweeping)
                    continue;
                for (std::string& sub : subfolders(it.path, listed)) {
                    std::string full = join(it.path, sub);
                    stack.push_back({std::move(full), -1, {}});
                }
                continue;
            }
            auto found = nodes.find(wd);
            bool known = found != nodes.end();
            if (!known) {
                watched.fetch_add(1);
                Node fresh;
                fresh.parent = it.parent;
                fresh.name = it.parent >= 0 ? it.name : it.path;
                if (it.parent >= 0)
                    nodes[it.parent].kids[fresh.name] = wd;
                else
                    detached[it.path] = wd;
                nodes.emplace(wd, std::move(fresh));
            } else if (it.parent >= 0) {
                relink(wd, it.parent, it.name);
            }
            if (unwatched.contains(it.path)) {
                std::lock_guard lock(unwatched_mutex);
                unwatched.erase(it.path);
                unwatched_n.store(unwatched.size());
            }
            Node& n = nodes[wd];
            if (known && n.mark == mark)
                continue;
            n.mark = mark;
            for (std::string& sub : subfolders(it.path, listed)) {
                std::string full = join(it.path, sub);
                stack.push_back({std::move(full), wd, std::move(sub)});
            }
        }
        unwatched_n.store(unwatched.size());
        if (ran_out)
            log_shortfall();
    }

    // Walks the home folder, then the roots. With `sweep`, watches of folders
    // not reached any more are removed (after an overflow hid their deletion).
    void watch_all(bool sweep) {
        ++mark;
        sweeping = sweep;
        if (!opts.home.empty() && covered(opts.roots, opts.home) && !never_watched(opts.home)) {
            add_tree(opts.home, -1, opts.home, true);
        }
        for (const std::string& root : opts.roots)
            add_tree(root, -1, root, true);
        sweeping = false;
        if (sweep) {
            std::vector<int> stale;
            for (const auto& [wd, n] : nodes)
                if (n.mark != mark)
                    stale.push_back(wd);
            for (int wd : stale)
                forget(wd, true);
        }
        log_shortfall();
    }

    void log_shortfall() {
        std::atomic<bool>& logged = opts.shortfall_logged ? *opts.shortfall_logged : g_logged_shortfall;
        if (!ran_out || unwatched.empty() || logged.exchange(true))
            return;
        size_t need = watched.load() + unwatched.size();
        long limit = kernel_watch_limit();
        size_t suggest = std::max<size_t>(need * 2, static_cast<size_t>(limit > 0 ? limit : 0) * 2);
        std::string line =
            "inotify watches ran out after " + std::to_string(watched.load()) +
            " folders: " + std::to_string(unwatched.size()) + " folders are re-checked every " +
            std::to_string(opts.recheck_interval.count() / 1000) +
            " s instead; raise the limit with: sysctl fs.inotify.max_user_watches=" + std::to_string(suggest);
        log_line(line);
    }

    // The watch held for `path`, reached down from the detached node that
    // covers it, or -1.
    int watch_of(const std::string& path) const {
        int wd = -1;
        size_t best = 0;
        for (const auto& [p, w] : detached) {
            if ((p == path || covered({p}, path)) && (wd < 0 || p.size() > best)) {
                wd = w;
                best = p.size();
            }
        }
        if (wd < 0 || best == path.size())
            return wd;
        std::string_view rest = std::string_view(path).substr(best == 1 ? 1 : best + 1);
        while (!rest.empty() && wd >= 0) {
            const size_t slash = rest.find('/');
            const std::string name(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            auto n = nodes.find(wd);
            if (n == nodes.end())
                return -1;
            auto k = n->second.kids.find(name);
            wd = k == n->second.kids.end() ? -1 : k->second;
        }
        return wd;
    }

    void change_roots(std::vector<std::string> roots) {
        std::vector<std::string> old = std::exchange(opts.roots, std::move(roots));
        auto in = [](const std::vector<std::string>& list, const std::string& p) {
            return std::find(list.begin(), list.end(), p) != list.end();
        };
        for (const std::string& r : old) {
            if (in(opts.roots, r))
                continue;
            // Its file system is gone: the folder left behind belongs to the root around it.
            if (auto d = detached.find(r); d != detached.end())
                forget(d->second, true);
            drop_unwatched_below(r);
            int up = watch_of(parent_of(r));
            if (up >= 0 && r != "/" && !walk::is_mount(r))
                add_tree(r, up, r.substr(r.rfind('/') + 1));
        }
        for (const std::string& r : opts.roots) {
            if (in(old, r))
                continue;
            // The watch on the folder the new mount covers reports nothing any more.
            if (int covered_wd = watch_of(r); covered_wd >= 0)
                forget(covered_wd, true);
            drop_unwatched_below(r);
            add_tree(r, -1, r);
        }
    }

    // Carries out a change of roots asked for since the last look.
    void take_roots() {
        std::unique_lock lock(roots_mutex);
        if (!roots_asked)
            return;
        std::vector<std::string> roots = std::move(*roots_asked);
        lock.unlock();
        change_roots(std::move(roots));
        lock.lock();
        roots_asked.reset();
        roots_cv.notify_all();
    }

    bool is_configured_root(const std::string& path) const {
        if (path == opts.home)
            return true;
        for (const std::string& r : opts.roots)
            if (r == path)
                return true;
        return false;
    }

    // A subfolder without a watch (it couldn't be read) whose mode changed:
    // watched now when it can be, and relisted for what it holds.
    void watch_if_readable(int parent, const std::string& name) {
        auto p = nodes.find(parent);
        if (p == nodes.end() || p->second.kids.contains(name))
            return;
        const std::string full = join(path_of(parent), name);
        struct statx stx {};
        if (!stat_path(full, STATX_TYPE, stx) || !S_ISDIR(stx.stx_mode) ||
            ((stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT)))
            return;
        add_tree(full, parent, name);
        if (p = nodes.find(parent); p != nodes.end() && p->second.kids.contains(name))
            note(full);
    }

    void handle(const inotify_event& ev) {
        if (ev.mask & IN_Q_OVERFLOW) {
            overflow_asked.store(true);
            return;
        }
        auto it = nodes.find(ev.wd);
        if (ev.mask & IN_IGNORED) {
            if (it != nodes.end())
                forget(ev.wd, false);
            return;
        }
        if (it == nodes.end())
            return;
        if (ev.len != 0 && ev.name[0] != '\0' && (ev.mask & IN_ALL_EVENTS & ~kContentMask) == 0) {
            note_content(ev.wd);
            if ((ev.mask & (IN_ATTRIB | IN_ISDIR)) == (IN_ATTRIB | IN_ISDIR))
                watch_if_readable(ev.wd, std::string(ev.name, ::strnlen(ev.name, ev.len)));
            return;
        }
        std::string dir = path_of(ev.wd);
        if (ev.len == 0 || ev.name[0] == '\0') {
            // A new mode may let the folder be read again: what changed in it
            // meanwhile is found by relisting it.
            if (ev.mask & IN_ATTRIB)
                note_content(ev.wd);
            // Events on the watched folder itself: its parent reports them,
            // except for folders watched without a watched parent.
            if (ev.mask & IN_UNMOUNT)
                note(dir, kMustScanSubDirs);
            if ((ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && it->second.parent < 0)
                note(dir);
            return;
        }
        std::string name(ev.name, ::strnlen(ev.name, ev.len));
        note(dir, 0, ev.wd);
        if (!(ev.mask & IN_ISDIR))
            return;
        std::string full = join(dir, name);
        if (ev.mask & IN_CREATE) {
            add_tree(full, ev.wd, name);
        } else if (ev.mask & IN_MOVED_FROM) {
            auto kid = it->second.kids.find(name);
            if (kid != it->second.kids.end())
                pending_moves[ev.cookie] = kid->second;
            drop_unwatched_below(full);
        } else if (ev.mask & IN_MOVED_TO) {
            auto moved = pending_moves.find(ev.cookie);
            if (moved != pending_moves.end() && nodes.contains(moved->second)) {
                relink(moved->second, ev.wd, name);
                pending_moves.erase(moved);
            } else {
                add_tree(full, ev.wd, name);
            }
        } else if (ev.mask & IN_DELETE) {
            drop_unwatched_below(full);
        }
    }

    void read_events() {
        reading = true;
        read_queue();
        reading = false;
        // Under the paths the whole queue leaves: what is still missing is gone.
        for (auto& [parent, name] : std::exchange(retry_watch, {})) {
            auto p = nodes.find(parent);
            if (p == nodes.end() || p->second.kids.contains(name))
                continue;
            std::string full = join(path_of(parent), name);
            add_tree(full, parent, name);
            if (p = nodes.find(parent); p != nodes.end() && p->second.kids.contains(name))
                note(full, kMustScanSubDirs);  // what was made in it before its watch
        }
    }

    void read_queue() {
        alignas(inotify_event) char buf[64 * 1024];
        for (;;) {
            ssize_t n = ::read(ino.get(), buf, sizeof buf);
            if (n <= 0)
                return;
            for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                inotify_event ev;
                std::memcpy(&ev, buf + off, sizeof ev);
                const auto* full = reinterpret_cast<const inotify_event*>(buf + off);
                if (off + static_cast<ssize_t>(sizeof ev + ev.len) > n)
                    break;
                read_n.fetch_add(1, std::memory_order_relaxed);
                handle(*full);
                off += static_cast<ssize_t>(sizeof ev + ev.len);
            }
        }
    }

    void emit() {
        // Folders moved out of the watched area: their watches go.
        for (const auto& [cookie, wd] : pending_moves)
            forget(wd, true);
        pending_moves.clear();
        bool overflow = overflow_asked.exchange(false);
        if (overflow)
            watch_all(true);
        if (batch.empty() && !overflow)
            return;
        Batch out;
        out.reserve(batch.size() + 1);
        for (auto& [path, flags] : batch)
            out.push_back({std::move(path), current_event_id(), flags, generation});
        if (overflow)
            out.push_back({"/", current_event_id(), kMustScanSubDirs | kKernelDropped, generation});
        // Relisted for their names: their contents are read then too.
        bool taken = false;
        for (int wd : batch_wds)
            taken = settling_at.erase(wd) || taken;
        if (taken)
            std::erase_if(settling, [&](int wd) { return !settling_at.contains(wd); });
        batch.clear();
        batch_at.clear();
        batch_wds.clear();
        events.send(std::move(out));
    }

    // Sends the folders whose contents settled.
    void emit_settled() {
        if (settling.empty())
            return;
        Batch out;
        out.reserve(settling.size());
        for (int wd : settling) {
            // A folder gone since is reported by its parent.
            if (nodes.contains(wd))
                out.push_back({path_of(wd), current_event_id(), 0, generation});
        }
        settling.clear();
        settling_at.clear();
        if (!out.empty())
            events.send(std::move(out));
    }

    // Folders without a watch: take watches that have become free, and report
    // folders whose time changed (or lies too close to the last check).
    void recheck() {
        recheck_folders();
        // Folders watched without a watched parent are looked for at every check.
        rechecking = !unwatched.empty();
        for (const auto& [wd, n] : nodes)
            rechecking = rechecking || (n.parent < 0 && !is_configured_root(n.name));
    }

    // Paths of the watched folders without a watched parent (watched below a
    // folder that is re-checked by time).
    absl::flat_hash_set<std::string> detached_paths() const {
        absl::flat_hash_set<std::string> out;
        for (const auto& [wd, n] : nodes)
            if (n.parent < 0)
                out.insert(n.name);
        return out;
    }

    void recheck_folders() {
        std::vector<int> lost;
        for (const auto& [wd, n] : nodes)
            if (n.parent < 0 && !is_configured_root(n.name) && folder_mtime(n.name) < 0)
                lost.push_back(wd);
        for (int wd : lost)
            forget(wd, true);
        if (unwatched.empty())
            return;
        std::vector<std::string> paths;
        for (const auto& [path, u] : unwatched)
            paths.push_back(path);
        for (const std::string& path : paths) {
            if (!unwatched.contains(path))
                continue;
            int wd = try_watch(path, -1, path);
            if (wd == kNoRoom)
                break;
            if (wd == kFailed)
                continue;
            add_tree(path, -1, path);
        }
        for (const std::string& path : paths) {
            // Watched now: what changed before the watch is found by relisting.
            if (!unwatched.contains(path) && folder_mtime(path) >= 0)
                note(path);
        }
        int64_t now = static_cast<int64_t>(realtime_ns());
        std::optional<absl::flat_hash_set<std::string>> detached;
        for (const std::string& path : paths) {
            auto it = unwatched.find(path);
            if (it == unwatched.end())
                continue;
            int64_t mtime = folder_mtime(path);
            if (mtime < 0) {
                note(parent_of(path));
                drop_unwatched_below(path);
                continue;
            }
            bool changed = mtime != it->second.mtime;
            if (changed || it->second.recent)
                note(path);
            it->second.mtime = mtime;
            // One more report after a change whose time lies within a tick of now.
            it->second.recent = changed && now - mtime < kRecentNs;
            if (!changed)
                continue;
            if (!detached)
                detached = detached_paths();
            for (const std::string& sub : subfolders(path, listed)) {
                std::string full = join(path, sub);
                // Only folders new since the last check: a known one is watched
                // or re-checked with everything below it already.
                if (!unwatched.contains(full) && !detached->contains(full))
                    add_tree(full, -1, full);
            }
        }
        unwatched_n.store(unwatched.size());
    }

    void run(std::stop_token stop, bool history_lost) {
        ::pthread_setname_np(::pthread_self(), "kestrin-events");
        Batch start;
        if (history_lost)
            start.push_back({"/", current_event_id(), kMustScanSubDirs, generation});
        start.push_back({"/", current_event_id(), kHistoryDone, generation});
        events.send(std::move(start));

        std::stop_callback on_stop(stop, [this] {
            uint64_t one = 1;
            (void)!::write(wake.get(), &one, sizeof one);
        });
        // A deadline not set is kNever, which no time reaches.
        constexpr Clock::time_point kNever = Clock::time_point::max();
        Clock::time_point names_due = kNever, settle_due = kNever;
        Clock::time_point next_read{};  // the queue is read no earlier than this
        Clock::time_point next_check = Clock::now() + opts.recheck_interval;
        while (!stop.stop_requested()) {
            Clock::time_point now = Clock::now();
            bool paced = now < next_read;
            Clock::time_point until = std::min(names_due, settle_due);
            if (paced)
                until = std::min(until, next_read);
            if (rechecking)
                until = std::min({until, next_check, now + std::chrono::seconds(60)});
            int timeout = -1;
            if (until != kNever)
                timeout = until <= now
                              ? 0
                              : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
            pollfd fds[2] = {{wake.get(), POLLIN, 0}, {ino.get(), POLLIN, 0}};
            int r = ::poll(fds, paced ? 1 : 2, timeout);
            if (r < 0 && errno != EINTR)
                break;
            if (stop.stop_requested())
                break;
            if (r > 0 && (fds[0].revents & POLLIN)) {
                uint64_t v;
                (void)!::read(wake.get(), &v, sizeof v);
                take_roots();
            }
            now = Clock::now();
            if (!paced && r > 0 && (fds[1].revents & POLLIN)) {
                const size_t folders = batch.size(), moves = pending_moves.size();
                read_events();
                const bool names = batch.size() > folders || pending_moves.size() > moves || overflow_asked.load();
                next_read = now + (names ? opts.latency : std::max(opts.latency, opts.content_pace));
            }
            if (names_due == kNever && (!batch.empty() || !pending_moves.empty() || overflow_asked.load()))
                names_due = now + opts.latency;
            if (now >= names_due) {
                read_events();
                next_read = now + opts.latency;
                emit();
                names_due = kNever;
            }
            if (settle_due == kNever && !settling.empty())
                settle_due = now + opts.settle;
            if (now >= settle_due) {
                emit_settled();
                settle_due = kNever;
            }
            if (rechecking && now >= next_check) {
                recheck();
                next_check = Clock::now() + opts.recheck_interval;
                if (names_due == kNever && !batch.empty())
                    names_due = Clock::now();
            }
        }
    }
};

Stream::Stream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Stream::~Stream() {
    if (impl_->thread.joinable()) {
        impl_->thread.request_stop();
        impl_->thread.join();
    }
    // A change of roots asked for and never taken up ends its wait.
    std::lock_guard lock(impl_->roots_mutex);
    impl_->roots_asked.reset();
    impl_->roots_cv.notify_all();
}

void Stream::set_roots(std::vector<std::string> roots) {
    Impl& m = *impl_;
    if (!m.thread.joinable()) {
        m.opts.roots = std::move(roots);
        return;
    }
    std::unique_lock lock(m.roots_mutex);
    m.roots_asked = std::move(roots);
    uint64_t one = 1;
    (void)!::write(m.wake.get(), &one, sizeof one);
    m.roots_cv.wait(lock, [&] { return !m.roots_asked || m.thread.get_stop_token().stop_requested(); });
}

std::unique_ptr<Stream> Stream::start(Options options, EventSender events, uint64_t since, uint32_t generation) {
    auto impl = std::make_unique<Impl>();
    impl->opts = std::move(options);
    impl->events = std::move(events);
    impl->since = since;
    impl->generation = generation;
    impl->ino.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    impl->wake.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    bool history_lost = since < process_start_id();
    if (!impl->ino.valid() || !impl->wake.valid()) {
        log_line(std::string("couldn't start watching for file changes: ") + std::strerror(errno));
    } else {
        impl->watch_all(false);
    }
    Impl* raw = impl.get();
    if (raw->ino.valid() && raw->wake.valid()) {
        raw->thread = std::jthread([raw, history_lost](std::stop_token st) { raw->run(st, history_lost); });
    } else {
        // No events will come: what changed is found by relisting, once.
        Batch b;
        b.push_back({"/", current_event_id(), kMustScanSubDirs, generation});
        b.push_back({"/", current_event_id(), kHistoryDone, generation});
        raw->events.send(std::move(b));
    }
    return std::unique_ptr<Stream>(new Stream(std::move(impl)));
}

uint32_t Stream::generation() const {
    return impl_->generation;
}
size_t Stream::watch_count() const {
    return impl_->watched.load();
}
size_t Stream::unwatched_count() const {
    return impl_->unwatched_n.load();
}
uint64_t Stream::folders_listed() const {
    return impl_->listed.load();
}

uint64_t Stream::events_read() const {
    return impl_->read_n.load(std::memory_order_relaxed);
}

bool Stream::rechecks(const std::string& folder) const {
    if (!impl_->ino.valid() || !impl_->wake.valid())
        return true;
    std::lock_guard lock(impl_->unwatched_mutex);
    return impl_->unwatched.contains(folder);
}

void Stream::inject_overflow() {
    impl_->overflow_asked.store(true);
    uint64_t one = 1;
    if (impl_->wake.valid())
        (void)!::write(impl_->wake.get(), &one, sizeof one);
}

// ---- Source -------------------------------------------------------------------

Source::Source(EventSender events, Options options) : events_(std::move(events)), options_(std::move(options)) {}

void Source::watch(uint64_t since) {
    uint32_t gen = state_.begin(since);
    Options options;
    {
        std::lock_guard lock(mutex_);
        options = options_;
    }
    std::unique_ptr<Stream> fresh = Stream::start(std::move(options), events_, since, gen);
    std::unique_ptr<Stream> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(stream_, std::move(fresh));
    }
    // `old` stops here, after the new stream runs.
}

std::vector<std::string> Source::roots() {
    std::lock_guard lock(mutex_);
    return options_.roots;
}

void Source::set_roots(std::vector<std::string> roots) {
    Stream* running = nullptr;
    {
        std::lock_guard lock(mutex_);
        options_.roots = roots;
        running = stream_.get();
    }
    // Only this thread replaces the stream; follows() goes on meanwhile.
    if (running)
        running->set_roots(std::move(roots));
}

bool Source::inject_overflow() {
    std::lock_guard lock(mutex_);
    if (!stream_)
        return false;
    stream_->inject_overflow();
    return true;
}

size_t Source::watch_count() {
    std::lock_guard lock(mutex_);
    return stream_ ? stream_->watch_count() : 0;
}

size_t Source::unwatched_count() {
    std::lock_guard lock(mutex_);
    return stream_ ? stream_->unwatched_count() : 0;
}

bool Source::follows(std::string_view path) {
    Options opts;
    {
        std::lock_guard lock(mutex_);
        opts = options_;
    }
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || folder[0] != '/' || folder.find('\0') != std::string::npos || skipped(opts, folder))
        return false;
    auto from = [&](const std::string& root) { return covered({root}, folder) && reached_from(root, folder); };
    const bool home =
        !opts.home.empty() && covered(opts.roots, opts.home) && !skipped(opts, opts.home) && from(opts.home);
    if (!home && std::none_of(opts.roots.begin(), opts.roots.end(), from))
        return false;
    std::lock_guard lock(mutex_);
    return !stream_ || !stream_->rechecks(folder);
}

}  // namespace kestrin::fsevents
