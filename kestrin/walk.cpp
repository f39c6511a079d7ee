#include "kestrin/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/ioprio.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <latch>
#include <mutex>
#include <thread>
#include <unordered_set>

#include <tbb/info.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "kestrin/fs.h"
#include "kestrin/walk_stat.h"

namespace kestrin::walk {

SkipList SKIP;
Denied DENIED;
std::atomic<uint64_t> HOLD{0};
std::atomic<uint64_t> LISTED{0};
thread_local ThreadBuf BUF;

std::span<char> ThreadBuf::get() {
    if (!data) data = std::make_unique<char[]>(kBufSize);  // value-initialised: zero-filled
    return {data.get(), kBufSize};
}

bool SkipList::set(std::vector<std::string> paths) {
    auto* fresh = new std::vector<std::string>(std::move(paths));
    const std::vector<std::string>* expected = nullptr;
    if (list_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
    delete fresh;
    return false;
}

bool SkipList::skips(std::string_view path) const {
    const auto* list = get();
    return list && walk::skips(*list, path);
}

void Denied::push(std::string path) {
    std::lock_guard lock(mutex);
    paths.push_back(std::move(path));
}

std::vector<std::string> Denied::snapshot() {
    std::lock_guard lock(mutex);
    return paths;
}

bool skips(const std::vector<std::string>& list, std::string_view path) {
    for (const std::string& s : list) {
        if (path.size() < s.size() || path.compare(0, s.size(), s) != 0) continue;
        if (path.size() == s.size() || path[s.size()] == '/') return true;
    }
    return false;
}

bool denied_errno(int err) { return err == EACCES || err == EPERM; }

namespace {

using Clock = std::chrono::steady_clock;

// Which mount a folder or entry lives on: the mount id where statx gives one,
// else the device number (which also changes at btrfs subvolumes).
struct MountKey {
    bool has_mnt = false;
    uint64_t mnt = 0;
    uint32_t dev_major = 0;
    uint32_t dev_minor = 0;

    static MountKey of(const struct statx& sx) {
        MountKey k;
        k.has_mnt = (sx.stx_mask & STATX_MNT_ID) != 0;
        k.mnt = sx.stx_mnt_id;
        k.dev_major = sx.stx_dev_major;
        k.dev_minor = sx.stx_dev_minor;
        return k;
    }
    bool same(const MountKey& o) const {
        if (has_mnt && o.has_mnt) return mnt == o.mnt;
        return dev_major == o.dev_major && dev_minor == o.dev_minor;
    }
};

constexpr unsigned kStatMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_MNT_ID;
constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
constexpr int kDirOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool fd_key(int fd, MountKey& key) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0) return false;
    key = MountKey::of(sx);
    return true;
}

// The mount flag of a statx result relative to the folder that lists it.
bool is_mount_stat(const struct statx& sx, const MountKey& parent) {
    if (sx.stx_attributes_mask & sx.stx_attributes & (STATX_ATTR_MOUNT_ROOT | STATX_ATTR_AUTOMOUNT)) return true;
    return !MountKey::of(sx).same(parent);
}

uint8_t kind_of_mode(uint16_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return static_cast<uint8_t>(Kind::File);
        case S_IFDIR: return static_cast<uint8_t>(Kind::Folder);
        case S_IFLNK: return static_cast<uint8_t>(Kind::Symlink);
        default: return static_cast<uint8_t>(Kind::Other);
    }
}

uint8_t kind_of_dtype(unsigned char t) {
    switch (t) {
        case DT_REG: return static_cast<uint8_t>(Kind::File);
        case DT_DIR: return static_cast<uint8_t>(Kind::Folder);
        case DT_LNK: return static_cast<uint8_t>(Kind::Symlink);
        default: return static_cast<uint8_t>(Kind::Other);
    }
}

uint32_t clamp_time(int64_t secs) {
    if (secs < 0) return 0;
    if (secs > 0xFFFFFFFFll) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(secs);
}

// Marks the entries named in the folder's ".hidden" file (one name a line).
void apply_hidden_file(int dirfd, Listing& listing, size_t first) {
    bool has = false;
    for (size_t i = first; i < listing.entries.size() && !has; ++i) {
        const Ent& e = listing.entries[i];
        has = e.kind() == Kind::File && listing.name(e) == ".hidden";
    }
    if (!has) return;
    fs::Fd fd(::openat(dirfd, ".hidden", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return;
    std::string text(65536, '\0');  // a longer file is read in part
    auto got = fs::pread_full(fd.get(), text, 0);
    if (!got) return;
    text.resize(*got);
    std::unordered_set<std::string_view> names;
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) names.insert(line);
    }
    if (names.empty()) return;
    for (size_t i = first; i < listing.entries.size(); ++i) {
        Ent& e = listing.entries[i];
        if (names.count(listing.name(e))) e.flags |= kHidden;
    }
}

// Files the batch read by stat_batch into `listing`.
struct Named {
    uint16_t len;
    unsigned char dtype;
};

void append_batch(int fd, Listing& listing, const MountKey& here, const Named* named, size_t n) {
    std::span<internal::StatItem> items = internal::stat_batch(fd, kStatMask, kStatFlags, n);
    for (size_t i = 0; i < n; ++i) {
        const internal::StatItem& it = items[i];
        Ent e;
        if (it.err == 0) {
            const struct statx& sx = it.sx;
            e.flags = (sx.stx_mask & STATX_TYPE) ? kind_of_mode(sx.stx_mode) : kind_of_dtype(named[i].dtype);
            if (sx.stx_mask & STATX_MTIME) e.mtime = clamp_time(sx.stx_mtime.tv_sec);
            if (e.kind() == Kind::Folder) {
                if (is_mount_stat(sx, here)) e.flags |= kMountPoint;
            } else if (sx.stx_mask & STATX_SIZE) {
                e.size = sx.stx_size;
            }
        } else if (it.err == ENOENT) {
            continue;  // gone since it was read
        } else {
            e.flags = kind_of_dtype(named[i].dtype);  // no search permission: the name is all there is
        }
        const size_t name_len = named[i].len;
        e.name_off = static_cast<uint32_t>(listing.names.size());
        e.name_len = static_cast<uint16_t>(name_len);
        e.dir = kNoDir;
        listing.names.append(it.name, name_len);
        listing.entries.push_back(e);
    }
}

// Appends the entries of the open folder to `listing`. Entries read before a
// failing getdents64 call stay; the failure itself isn't reported.
void list_fd(int fd, Listing& listing, const MountKey& here) {
    std::span<char> buf = BUF.get();
    const size_t first = listing.entries.size();
    Named named[internal::kStatBatch];
    for (;;) {
        long n = ::getdents64(fd, buf.data(), buf.size());
        if (n <= 0) break;
        const size_t len = static_cast<size_t>(n);
        constexpr size_t kHead = offsetof(struct dirent64, d_name);
        // First pass: bound every record, count entries and name bytes.
        size_t count = 0, bytes = 0;
        for (size_t off = 0; off + kHead <= len;) {
            auto* d = reinterpret_cast<const struct dirent64*>(buf.data() + off);
            size_t rec = d->d_reclen;
            if (rec < kHead || rec > len - off) break;
            bytes += ::strnlen(d->d_name, rec - kHead);
            ++count;
            off += rec;
        }
        listing.entries.reserve(listing.entries.size() + count);
        listing.names.reserve(listing.names.size() + bytes);
        // Second pass: metadata in batches.
        std::span<internal::StatItem> items = internal::stat_items();
        size_t batch = 0;
        for (size_t off = 0; off + kHead <= len;) {
            auto* d = reinterpret_cast<const struct dirent64*>(buf.data() + off);
            size_t rec = d->d_reclen;
            if (rec < kHead || rec > len - off) break;
            off += rec;
            size_t name_len = ::strnlen(d->d_name, rec - kHead);
            if (name_len == rec - kHead) continue;  // no terminator inside the record
            std::string_view name(d->d_name, name_len);
            if (name.empty() || name == "." || name == ".." || name_len >= 65536) continue;
            items[batch].name = d->d_name;
            named[batch] = {static_cast<uint16_t>(name_len), d->d_type};
            if (++batch == items.size()) {
                append_batch(fd, listing, here, named, batch);
                items = internal::stat_items();
                batch = 0;
            }
        }
        append_batch(fd, listing, here, named, batch);
    }
    apply_hidden_file(fd, listing, first);
}

// Set once openat2 was refused (an old kernel or a filter): child folders are
// then opened with openat and their mount checked with a statx of their own.
std::atomic<bool> g_no_openat2{false};

// Opens the folder `name` in `parent` as long as it lies on the parent's mount:
// one openat2 with RESOLVE_NO_XDEV, which fails with EXDEV at a mount. Sets
// `same_mount` when the open itself vouches for the mount (no statx needed).
int open_child(int parent, const char* name, bool& same_mount) {
    same_mount = false;
    if (!g_no_openat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = kDirOpen;
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, parent, name, &how, sizeof how);
        if (fd >= 0) {
            same_mount = true;
            return static_cast<int>(fd);
        }
        const int err = errno;
        if (err != ENOSYS && err != EPERM && err != EINVAL && err != E2BIG) return -1;
        int raw = ::openat(parent, name, kDirOpen);
        // EPERM from openat2 alone is a filter's refusal, not the folder's.
        if (err != EPERM || raw >= 0) g_no_openat2.store(true, std::memory_order_relaxed);
        return raw;
    }
    return ::openat(parent, name, kDirOpen);
}

// Opens an absolute folder path without following any symbolic link on the
// way. A path of PATH_MAX bytes or more is opened a piece at a time.
fs::Fd open_root(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos || path[0] != '/') return fs::Fd();
    const std::vector<std::string_view> pieces = fs::path_pieces(path);
    fs::Fd cur;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string p(pieces[i]);
        const bool last = i + 1 == pieces.size();
        struct open_how how {};
        // The folders on the way need only be searched, not read.
        how.flags = last ? kDirOpen : O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, i == 0 ? AT_FDCWD : cur.get(), p.c_str(), &how, sizeof how);
        if (fd < 0) {
            if (errno != ENOSYS && errno != EPERM)
                return fs::Fd();
            break;  // no openat2 (old kernel or a filter)
        }
        cur.reset(static_cast<int>(fd));
        if (last)
            return cur;
    }
    // Without openat2: walk the components with O_NOFOLLOW.
    const std::string p(path);
    cur.reset(::open("/", kDirOpen));
    size_t pos = 1;
    while (cur.valid() && pos < p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos) slash = p.size();
        std::string part = p.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        cur.reset(::openat(cur.get(), part.c_str(), kDirOpen));
    }
    return cur;
}

void raise_open_file_limit() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct rlimit rl;
        if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
        rlim_t want = std::min<rlim_t>(rl.rlim_max, 65536);
        if (rl.rlim_cur == want) return;
        rl.rlim_cur = want;
        ::setrlimit(RLIMIT_NOFILE, &rl);
    });
}

// A low but steady share for the calling thread (a yielding walk's own
// threads): nice 10 and the lowest best-effort I/O level. The idle classes
// would stall a first index for as long as anything else keeps the processors
// or the disk busy (a build, a browser), and search waits on that index.
void lower_thread_priority() {
    if (!lower_background_priority()) return;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 7));
}

void yield_to_foreground() {
    if (HOLD.load(std::memory_order_relaxed) == 0) return;
    auto start = Clock::now();
    while (HOLD.load(std::memory_order_relaxed) != 0 && Clock::now() - start < std::chrono::seconds(2)) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

std::string child_path(const std::string& parent, std::string_view name) {
    std::string p = parent;
    if (p.empty() || p.back() != '/') p.push_back('/');
    p.append(name);
    return p;
}

}  // namespace

// Per-scan shared state.
struct Walk {
    struct Shard {
        std::mutex mutex;
        std::deque<Listing> listings;  // grows without moving what it holds
    };
    std::vector<Shard> shards;
    std::atomic<uint32_t> next_id{1};
    bool yield = false;
    const std::vector<std::string>* skip = nullptr;  // non-null and non-empty: paths are tracked
    tbb::task_group* group = nullptr;
    std::stop_token stop;  // once requested, no further folder is opened

    Walk(unsigned threads, bool y) : shards(threads + 1), yield(y) {}
    bool tracked() const { return skip != nullptr; }
};

namespace {

using SharedFd = std::shared_ptr<fs::Fd>;

// Files a finished listing into the shard of the current pool thread.
void push(Listing&& listing, Walk& walk) {
    if (walk.yield) LISTED.fetch_add(listing.entries.size(), std::memory_order_relaxed);
    int slot = tbb::this_task_arena::current_thread_index();
    size_t shard = (slot >= 0 && static_cast<size_t>(slot) + 1 < walk.shards.size())
                       ? static_cast<size_t>(slot)
                       : walk.shards.size() - 1;
    std::lock_guard lock(walk.shards[shard].mutex);
    walk.shards[shard].listings.push_back(std::move(listing));
}

struct Job {
    mutable SharedFd parent;  // released as soon as the child is open
    std::string name;
    uint32_t id = 0;
    std::string path;  // only when tracked
    MountKey mount;    // the parent's mount, which the child must share
};

void run_child(const Job& job, Walk& walk);

// Gives ids to the listing's plain folders, files it and spawns their jobs.
void descend(Walk& walk, const SharedFd& fd, const std::string* path, Listing&& listing, const MountKey& mount) {
    std::vector<Job> jobs;
    for (Ent& e : listing.entries) {
        e.flags &= static_cast<uint8_t>(~kEmptyMark);
        if ((e.flags & (kKindMask | kMountPoint)) != static_cast<uint8_t>(Kind::Folder)) continue;
        Job job;
        if (walk.tracked()) {
            job.path = child_path(*path, listing.name(e));
            if (skips(*walk.skip, job.path)) continue;
        }
        e.dir = walk.next_id.fetch_add(1, std::memory_order_relaxed);
        job.parent = fd;
        job.name = listing.name(e);
        job.id = e.dir;
        job.mount = mount;
        jobs.push_back(std::move(job));
    }
    push(std::move(listing), walk);
    for (Job& job : jobs) {
        walk.group->run([j = std::move(job), &walk] { run_child(j, walk); });
    }
}

void run_child(const Job& job, Walk& walk) {
    if (walk.stop.stop_requested()) {
        job.parent.reset();
        return;
    }
    bool same_mount = false;
    int raw = open_child(job.parent->get(), job.name.c_str(), same_mount);
    int err = errno;
    job.parent.reset();
    Listing listing;
    listing.dir = job.id;
    MountKey here = job.mount;
    if (raw < 0) {
        // EXDEV: a mount appeared there since the entry was examined.
        if (walk.tracked() && denied_errno(err)) DENIED.push(job.path);
        push(std::move(listing), walk);
        return;
    }
    auto fd = std::make_shared<fs::Fd>(raw);
    // Without a mount id (kernels before 5.8) the device number tells mounts
    // apart, and it also changes at a btrfs subvolume: that takes a statx.
    if (!(same_mount && job.mount.has_mnt) && (!fd_key(fd->get(), here) || !here.same(job.mount))) {
        push(std::move(listing), walk);
        return;
    }
    if (walk.yield) yield_to_foreground();
    list_fd(fd->get(), listing, here);
    descend(walk, fd, walk.tracked() ? &job.path : nullptr, std::move(listing), here);
}

std::vector<Listing> run_scan(std::string_view root, unsigned threads, bool yield,
                              const std::vector<std::string>* skip, std::stop_token stop = {}) {
    raise_open_file_limit();
    if (threads == 0) threads = 1;
    if (skip && skip->empty()) skip = nullptr;
    Listing root_listing;
    root_listing.dir = 0;
    const std::string root_path(root);
    fs::Fd root_fd;
    MountKey here;
    if (!(skip && skips(*skip, root_path))) root_fd = open_root(root);
    if (root_fd.valid() && !fd_key(root_fd.get(), here)) root_fd.reset();
    if (!root_fd.valid()) return {std::move(root_listing)};

    if (yield) yield_to_foreground();
    list_fd(root_fd.get(), root_listing, here);

    bool any_folder = std::any_of(root_listing.entries.begin(), root_listing.entries.end(), [](const Ent& e) {
        return (e.flags & (kKindMask | kMountPoint)) == static_cast<uint8_t>(Kind::Folder);
    });
    if (!any_folder) {
        for (Ent& e : root_listing.entries) e.flags &= static_cast<uint8_t>(~kEmptyMark);
        if (yield) LISTED.fetch_add(root_listing.entries.size(), std::memory_order_relaxed);
        return {std::move(root_listing)};
    }

    Walk walk(threads, yield);
    walk.skip = skip;
    walk.stop = std::move(stop);
    tbb::task_group group;
    walk.group = &group;
    auto fd = std::make_shared<fs::Fd>(std::move(root_fd));
    const std::string* tracked_root = skip ? &root_path : nullptr;

    if (!yield) {
        // TBB's shared workers are capped at the processor count; asking for
        // more only draws a warning.
        int n = std::min(static_cast<int>(threads), std::max(1, tbb::info::default_concurrency()));
        tbb::task_arena arena(n);
        arena.execute([&] {
            group.run([&, root = std::move(fd)] { descend(walk, root, tracked_root, std::move(root_listing), here); });
            group.wait();
        });
    } else {
        // A yielding walk runs on threads of its own at idle priority, joined
        // into an arena with every slot reserved for them, so that TBB's shared
        // workers never take the lowered priority.
        tbb::task_arena arena(static_cast<int>(threads), threads);
        std::latch started(1);
        std::exception_ptr failure;
        std::mutex failure_mutex;
        std::vector<std::thread> pool;
        bool released = false;  // whether thread 0 has counted `started` down
        for (unsigned i = 0; i < threads; ++i) {
            pool.emplace_back([&, i] {
                ::pthread_setname_np(::pthread_self(), "kestrin-walk");
                lower_thread_priority();
                try {
                    arena.execute([&] {
                        if (i == 0) {
                            group.run([&, root = std::move(fd)] {
                                descend(walk, root, tracked_root, std::move(root_listing), here);
                            });
                            released = true;
                            started.count_down();
                        } else {
                            started.wait();
                        }
                        group.wait();
                    });
                } catch (...) {
                    std::lock_guard lock(failure_mutex);
                    if (!failure) failure = std::current_exception();
                    if (i == 0 && !released) started.count_down();
                }
            });
        }
        for (auto& t : pool) t.join();
        if (failure) std::rethrow_exception(failure);
    }

    std::vector<Listing> out;
    size_t total = 0;
    for (auto& s : walk.shards) total += s.listings.size();
    out.reserve(total);
    for (auto& s : walk.shards) {
        for (auto& l : s.listings) out.push_back(std::move(l));
    }
    return out;
}

}  // namespace

bool lower_background_priority() {
    static const bool lower = [] {
        const char* v = std::getenv("KESTRIN_BACKGROUND_PRIORITY");
        return !(v && std::string_view(v) == "normal");
    }();
    return lower;
}

std::vector<Listing> scan_with(std::string_view root, unsigned threads, bool yield, std::stop_token stop) {
    return run_scan(root, threads, yield, SKIP.get(), std::move(stop));
}

std::vector<Listing> scan_skipping(std::string_view root, unsigned threads, bool yield,
                                   const std::vector<std::string>& skip) {
    return run_scan(root, threads, yield, &skip);
}

std::optional<Listing> list_one(std::string_view folder) {
    if (SKIP.skips(folder)) return std::nullopt;
    fs::Fd fd = open_root(folder);
    MountKey here;
    if (!fd.valid() || !fd_key(fd.get(), here)) return std::nullopt;
    Listing listing;
    list_fd(fd.get(), listing, here);
    for (Ent& e : listing.entries) {
        e.flags &= static_cast<uint8_t>(~kEmptyMark);
        e.dir = kNoDir;
    }
    return listing;
}

bool is_mount(std::string_view path) {
    if (path.empty())
        return false;
    auto at = fs::at_path(path);
    struct statx sx;
    if (!at || ::statx(at->dir, at->rest.c_str(), kStatFlags, STATX_MNT_ID | STATX_TYPE, &sx) != 0)
        return false;
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
        return (sx.stx_attributes & (STATX_ATTR_MOUNT_ROOT | STATX_ATTR_AUTOMOUNT)) != 0;
    }
    if (path == "/")
        return true;
    std::string parent = fs::parent_of(path);
    auto up_at = parent.empty() ? std::nullopt : fs::at_path(parent);
    struct statx up;
    if (!up_at || ::statx(up_at->dir, up_at->rest.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &up) != 0)
        return false;
    return is_mount_stat(sx, MountKey::of(up));
}

// ---- Roots and grafting ----------------------------------------------------

namespace {

std::string unescape_octal(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        auto octal = [&](size_t k, char hi) { return s[k] >= '0' && s[k] <= hi; };
        if (s[i] == '\\' && s.size() - i >= 4 && octal(i + 1, '3') && octal(i + 2, '7') && octal(i + 3, '7')) {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool parse_u32(std::string_view s, uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// The entry at `rel` below tree's root listing, or nullptr.
Ent* locate(std::vector<Listing>& tree, std::string_view rel, std::vector<Listing*>& by_id) {
    by_id.clear();
    for (Listing& l : tree) {
        if (l.dir >= by_id.size()) by_id.resize(static_cast<size_t>(l.dir) + 1, nullptr);
        by_id[l.dir] = &l;
    }
    if (by_id.empty() || !by_id[0] || rel.empty()) return nullptr;
    Listing* cur = by_id[0];
    for (;;) {
        size_t slash = rel.find('/');
        std::string_view part = rel.substr(0, slash);
        Ent* found = nullptr;
        for (Ent& e : cur->entries) {
            if (cur->name(e) == part) {
                found = &e;
                break;
            }
        }
        if (!found) return nullptr;
        if (slash == std::string_view::npos) return found;
        rel.remove_prefix(slash + 1);
        if (found->dir == kNoDir || found->dir >= by_id.size() || !by_id[found->dir]) return nullptr;
        cur = by_id[found->dir];
    }
}

bool graftable(const Ent* e) { return e && e->kind() == Kind::Folder && e->dir == kNoDir; }

}  // namespace

std::vector<MountInfo> parse_mountinfo(std::string_view text) {
    std::vector<MountInfo> out;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        std::vector<std::string_view> f;
        for (size_t pos = 0; pos < line.size();) {
            size_t sp = line.find(' ', pos);
            if (sp == std::string_view::npos) sp = line.size();
            if (sp > pos) f.push_back(line.substr(pos, sp - pos));
            pos = sp + 1;
        }
        auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        if (f.size() < 6 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3) continue;
        MountInfo m;
        size_t colon = f[2].find(':');
        if (!parse_u32(f[0], m.id) || !parse_u32(f[1], m.parent) || colon == std::string_view::npos ||
            !parse_u32(f[2].substr(0, colon), m.major) || !parse_u32(f[2].substr(colon + 1), m.minor)) {
            continue;
        }
        m.root = unescape_octal(f[3]);
        m.point = unescape_octal(f[4]);
        m.fstype = unescape_octal(dash[1]);
        m.source = unescape_octal(dash[2]);
        if (m.point.empty() || m.point[0] != '/') continue;
        out.push_back(std::move(m));
    }
    return out;
}

bool local_persistent(std::string_view fstype) {
    static constexpr std::string_view kLocal[] = {"ext2",  "ext3",   "ext4", "xfs",     "btrfs", "f2fs",
                                                  "zfs",   "bcachefs", "jfs", "reiserfs", "nilfs2", "vfat",
                                                  "exfat", "ntfs",   "ntfs3", "hfsplus"};
    return std::find(std::begin(kLocal), std::end(kLocal), fstype) != std::end(kLocal);
}

std::vector<std::string> index_roots(std::string_view mountinfo) {
    std::vector<MountInfo> mounts = parse_mountinfo(mountinfo);
    std::vector<std::string> roots{"/"};
    // The visible mount at each point is the last one mounted there.
    std::vector<const MountInfo*> visible;
    for (size_t i = 0; i < mounts.size(); ++i) {
        bool covered = false;
        for (size_t j = i + 1; j < mounts.size() && !covered; ++j) covered = mounts[j].point == mounts[i].point;
        if (!covered) visible.push_back(&mounts[i]);
    }
    const MountInfo* root = nullptr;
    for (const MountInfo* m : visible) {
        if (m->point == "/") root = m;
    }
    if (!root) return roots;
    auto by_id = [&](uint32_t id) -> const MountInfo* {
        for (const MountInfo& m : mounts) {
            if (m.id == id) return &m;
        }
        return nullptr;
    };
    std::vector<const MountInfo*> taken{root};
    auto is_taken = [&](const MountInfo* m) { return std::find(taken.begin(), taken.end(), m) != taken.end(); };
    // Parents come before children when sorted by mount point.
    std::vector<const MountInfo*> order = visible;
    std::sort(order.begin(), order.end(), [](const MountInfo* a, const MountInfo* b) { return a->point < b->point; });
    for (const MountInfo* m : order) {
        if (m == root || !local_persistent(m->fstype)) continue;
        // The mount it sits on, passing over mounts it covers at the same point.
        const MountInfo* up = by_id(m->parent);
        while (up && up->point == m->point) up = by_id(up->parent);
        if (!up || !is_taken(up)) continue;
        bool repeat = false;
        for (const MountInfo* t : taken) {
            if (t->major != m->major || t->minor != m->minor) continue;
            if (t->root == "/" || t->root == m->root ||
                (m->root.size() > t->root.size() && m->root.compare(0, t->root.size(), t->root) == 0 &&
                 m->root[t->root.size()] == '/')) {
                repeat = true;
                break;
            }
        }
        if (repeat) continue;
        taken.push_back(m);
        roots.push_back(m->point);
    }
    return roots;
}

bool graft(std::vector<Listing>& tree, std::string_view rel, std::vector<Listing> sub) {
    std::vector<Listing*> by_id;
    Ent* at = locate(tree, rel, by_id);
    if (!graftable(at)) return false;
    const uint64_t base = by_id.size();
    uint64_t highest = 0;
    bool has_root = false;
    for (const Listing& l : sub) {
        highest = std::max<uint64_t>(highest, l.dir);
        has_root = has_root || l.dir == 0;
    }
    if (!has_root || base + highest >= kNoDir) return false;
    at->dir = static_cast<uint32_t>(base);
    at->flags &= static_cast<uint8_t>(~kMountPoint);
    tree.reserve(tree.size() + sub.size());
    for (Listing& l : sub) {
        l.dir = static_cast<uint32_t>(l.dir + base);
        for (Ent& e : l.entries) {
            if (e.dir != kNoDir) e.dir = static_cast<uint32_t>(e.dir + base);
        }
        tree.push_back(std::move(l));
    }
    return true;
}

std::vector<Listing> scan_roots(const std::vector<std::string>& roots, unsigned threads, bool yield,
                                std::stop_token stop) {
    if (roots.empty()) return {Listing{}};
    const std::string& base = roots[0];
    std::vector<Listing> tree = scan_with(base, threads, yield, stop);
    std::vector<Listing*> by_id;
    for (size_t i = 1; i < roots.size(); ++i) {
        const std::string& r = roots[i];
        std::string_view rel;
        if (base == "/" && r.size() > 1 && r[0] == '/') {
            rel = std::string_view(r).substr(1);
        } else if (r.size() > base.size() + 1 && r.compare(0, base.size(), base) == 0 && r[base.size()] == '/') {
            rel = std::string_view(r).substr(base.size() + 1);
        } else {
            continue;
        }
        if (stop.stop_requested()) break;
        if (SKIP.skips(r) || !graftable(locate(tree, rel, by_id))) continue;  // skipped, or not a folder
        graft(tree, rel, scan_with(r, threads, yield, stop));
    }
    return tree;
}

std::vector<Listing> scan_volume(unsigned threads, bool yield, std::stop_token stop) {
    auto text = fs::read_file("/proc/self/mountinfo");
    std::vector<std::string> roots = text ? index_roots(*text) : std::vector<std::string>{"/"};
    return scan_roots(roots, threads, yield, std::move(stop));
}

}  // namespace kestrin::walk
