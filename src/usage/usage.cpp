#include "usage/usage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "kestrin/utf8.h"
#include "style/texts.h"

namespace usage {

namespace {

// ioprio_set(2): glibc has no wrapper.
constexpr int kIoprioWhoProcess = 1;  // with id 0: the calling thread
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassIdle = 3;

int get_ioprio() {
    return static_cast<int>(::syscall(SYS_ioprio_get, kIoprioWhoProcess, 0));
}

bool set_ioprio(int value) {
    return ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, value) == 0;
}


constexpr unsigned kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_BLOCKS | STATX_NLINK | STATX_INO;

std::string joined(const std::string& folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out = folder;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

dev_t device_of(const struct statx& st) {
    return makedev(st.stx_dev_major, st.stx_dev_minor);
}

// Opens a folder for reading without following a link and without touching
// its access time where the system lets us.
int open_folder(int at, const char* name) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(at, name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::openat(at, name, flags);
    return fd;
}

bool larger(const Node& a, const Node& b) {
    return a.bytes > b.bytes;
}

void fold(Node& into, Node& child) {
    into.folded_bytes += child.bytes;
    into.folded_items += child.items + 1;
}

// A folder's own blocks, which no child holds.
void own_blocks(Node& folder, const struct statx& st) {
    folder.own_bytes = disk_size(st.stx_blocks);
    folder.bytes = folder.own_bytes;
}

// One folder of a running walk: its node, what is still missing below it,
// and the finished subfolders waiting to join it.
struct Work {
    Node node;
    Work* parent = nullptr;
    std::uint64_t depth = 0;                // 0 at the root
    std::atomic<std::uint32_t> pending{1};  // own reading + unfinished subfolders
    std::mutex mutex;
    std::vector<Node> done;  // finished subfolders
};

class Walker {
public:
    Walker(dev_t device, Progress& progress, Count count) : device_(device), progress_(progress), count_(count) {}

    // Reads one folder; calls `spawn` with each subfolder to read next.
    template <typename Spawn>
    void read(Work* work, Spawn&& spawn) {
        // Idle I/O while this thread reads the folder: TBB's workers serve
        // other work between folders.
        IdleIo idle;
        if (on_folder_)
            on_folder_();
        if (progress_.cancel.load(std::memory_order_relaxed)) {
            cancelled_.store(true, std::memory_order_relaxed);
        } else {
            list(work, spawn);
        }
        finish(work);
    }

    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // The bytes a file (not a folder) counts.
    std::uint64_t file_bytes(const struct statx& st) {
        if (count_ == Count::Length)
            return counted_size(st.stx_size, st.stx_blocks);
        if (st.stx_nlink > 1 && (st.stx_mask & STATX_NLINK) && (st.stx_mask & STATX_INO)) {
            std::lock_guard lock(links_mutex_);
            if (!linked_.insert(st.stx_ino).second)
                return 0;  // counted where the walk met another of its links
        }
        return disk_size(st.stx_blocks);
    }
    void on_folder(std::function<void()> fn) { on_folder_ = std::move(fn); }
    std::unique_ptr<Work> take_root() { return std::move(root_); }
    void set_root(std::unique_ptr<Work> root) { root_ = std::move(root); }

private:
    template <typename Spawn>
    void list(Work* work, Spawn&& spawn) {
        Node& node = work->node;
        int fd = open_folder(AT_FDCWD, node.path.c_str());
        if (fd < 0) {
            progress_.unreadable.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            progress_.unreadable.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        std::vector<std::string> names;
        errno = 0;
        while (struct dirent* e = ::readdir(dir)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            names.emplace_back(n);
        }
        if (errno != 0 && names.empty())
            progress_.unreadable.fetch_add(1, std::memory_order_relaxed);

        std::vector<Node> files;
        std::vector<std::unique_ptr<Work>> folders;
        for (const auto& name : names) {
            struct statx st {};
            if (::statx(::dirfd(dir), name.c_str(), kStatxFlags, kStatxMask, &st) != 0)
                continue;
            progress_.items.fetch_add(1, std::memory_order_relaxed);
            if (S_ISDIR(st.stx_mode)) {
                if (device_of(st) != device_)
                    continue;  // a mount point of another volume
                auto child = std::make_unique<Work>();
                child->node.name = kestrin::utf8::lossy(name);
                child->node.path = joined(node.path, name);
                child->node.is_folder = true;
                if (count_ == Count::Disk)
                    own_blocks(child->node, st);
                child->parent = work;
                child->depth = work->depth + 1;
                folders.push_back(std::move(child));
                continue;
            }
            Node file;
            file.bytes = file_bytes(st);
            node.bytes += file.bytes;
            node.items += 1;
            if (file.bytes == 0) {
                node.folded_items += 1;
                continue;
            }
            file.name = kestrin::utf8::lossy(name);
            file.path = joined(node.path, name);
            files.push_back(std::move(file));
        }
        ::closedir(dir);

        // Only the largest files can stay once the subfolders are known.
        if (files.size() > kChildren) {
            std::nth_element(files.begin(), files.begin() + kChildren, files.end(), larger);
            for (auto it = files.begin() + kChildren; it != files.end(); ++it)
                fold(node, *it);
            files.resize(kChildren);
        }
        node.children = std::move(files);

        work->pending.fetch_add(static_cast<std::uint32_t>(folders.size()), std::memory_order_relaxed);
        for (auto& f : folders)
            spawn(f.release());
    }

    // Marks one part of `work` done; the last part joins the folder into its
    // parent, and so on upwards.
    void finish(Work* work) {
        while (work->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Node& node = work->node;
            for (auto& sub : work->done) {
                node.bytes += sub.bytes;
                node.items += sub.items + 1;
                node.children.push_back(std::move(sub));
            }
            work->done.clear();
            node.keep(1, 0);
            if (work->depth >= 6)
                node.fold_all();
            Work* parent = work->parent;
            if (!parent)
                return;  // the root stays owned by the walker
            {
                std::lock_guard lock(parent->mutex);
                parent->done.push_back(std::move(node));
            }
            delete work;
            work = parent;
        }
    }

    dev_t device_;
    Progress& progress_;
    Count count_;
    std::mutex links_mutex_;
    std::unordered_set<std::uint64_t> linked_;  // inodes of hard-linked files met so far (one device)
    std::atomic<bool> cancelled_{false};
    std::function<void()> on_folder_;
    std::unique_ptr<Work> root_;
};

}  // namespace

std::uint64_t disk_size(std::uint64_t blocks) {
    return blocks * 512u;
}

std::uint64_t counted_size(std::uint64_t length, std::uint64_t blocks) {
    if (length < kLargeFile)
        return length;
    return std::min(length, blocks * 512u);
}

std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && p[i] == '/')
            ++i;
        std::size_t j = i;
        while (j < p.size() && p[j] != '/')
            ++j;
        if (j > i)
            out.push_back(p.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string display_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return style::root_volume_name();
    return kestrin::utf8::lossy(last);
}

void Node::keep(std::uint64_t depth, std::uint64_t total) {
    std::stable_sort(children.begin(), children.end(), larger);
    std::uint64_t threshold = 1;
    if (depth >= 2 && total / 1000 > 1)
        threshold = total / 1000;
    std::size_t kept = 0;
    while (kept < children.size() && kept < kChildren && children[kept].bytes >= threshold)
        ++kept;
    for (std::size_t i = kept; i < children.size(); ++i)
        fold(*this, children[i]);
    children.resize(kept);
}

void Node::fold_all() {
    for (auto& c : children)
        fold(*this, c);
    children.clear();
    children.shrink_to_fit();
}

void Node::prune(std::uint64_t depth, std::uint64_t total) {
    keep(depth, total);
    for (auto& c : children) {
        if (depth <= 5)
            c.prune(depth + 1, total);
        else
            c.fold_all();
    }
}

std::optional<Node> walk(const std::string& path, Progress& progress, Options options) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), kStatxFlags, kStatxMask, &st) != 0)
        return std::nullopt;
    if (!S_ISDIR(st.stx_mode)) {
        Node file;
        file.name = display_name(path);
        file.path = path;
        file.bytes = options.count == Count::Disk ? disk_size(st.stx_blocks) : counted_size(st.stx_size, st.stx_blocks);
        return file;
    }

    Walker walker(device_of(st), progress, options.count);
    auto root = std::make_unique<Work>();
    Work* top = root.get();
    top->node.name = display_name(path);
    top->node.path = path;
    top->node.is_folder = true;
    if (options.count == Count::Disk)
        own_blocks(top->node, st);
    walker.set_root(std::move(root));

    walker.on_folder(options.on_folder);
    if (options.threads == 1) {
        // Breadth-first on this thread: a queue, no recursion.
        std::deque<Work*> queue{top};
        while (!queue.empty()) {
            Work* w = queue.front();
            queue.pop_front();
            walker.read(w, [&](Work* child) { queue.push_back(child); });
        }
    } else {
        tbb::task_arena arena(options.threads ? static_cast<int>(options.threads) : tbb::task_arena::automatic);
        arena.execute([&] {
            tbb::task_group group;
            std::function<void(Work*)> run = [&](Work* w) {
                walker.read(w, [&](Work* child) { group.run([&run, child] { run(child); }); });
            };
            group.run([&run, top] { run(top); });
            group.wait();
        });
    }

    auto done = walker.take_root();
    if (walker.cancelled() || progress.cancel.load())
        return std::nullopt;
    Node result = std::move(done->node);
    result.prune(1, result.bytes);
    return result;
}

IdleIo::IdleIo() {
    const int before = get_ioprio();
    if (before >= 0 && set_ioprio(kIoprioClassIdle << kIoprioClassShift))
        saved_ = before;
}

IdleIo::~IdleIo() {
    // A class the system gave back that it won't take again: its default.
    if (saved_ >= 0 && !set_ioprio(saved_))
        set_ioprio(0);
}

int io_class() {
    const int value = get_ioprio();
    return value < 0 ? -1 : value >> kIoprioClassShift;
}

std::optional<std::uint64_t> bytes_of(const std::string& path, Progress& progress, Options options) {
    auto tree = walk(path, progress, std::move(options));
    if (!tree)
        return std::nullopt;
    return tree->bytes;
}

}  // namespace usage
