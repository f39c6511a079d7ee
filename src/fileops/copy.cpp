// The copy engine and what is built on it: staged and tracked copies, moves
// with the cross-device fallback, replacing and merging.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "fileops/fileops.h"
#include "fileops/paths.h"
#include "kestrin/fs.h"
#include "kestrin/utf8.h"
#include "listing/entry.h"

namespace fileops {

namespace {

using kestrin::fs::Fd;

constexpr size_t chunk_size = 1 << 20;

using detail::folder_of;
using detail::join;
using detail::name_of;

std::string shown(const std::string& path) {
    return kestrin::utf8::lossy(name_of(path));
}

kestrin::Error text_error(std::string text, int err = 0) {
    return kestrin::Error(kestrin::ErrorCode::InvalidInput, std::move(text), err);
}

// One source entry the copy took, for removing exactly those after a move.
struct Node {
    std::string name;
    Stamp stamp;
    std::vector<Node> children;
    bool left_out = false;  // not copied: stays in the source
};

Stamp stamp_from(const struct stat& st) {
    return Stamp{{st.st_dev, st.st_ino},
                 st.st_mode,
                 st.st_size,
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct Copier {
    explicit Copier(Progress& p) : progress(p) {}

    Progress& progress;
    std::uint64_t total = 0;       // bytes of the finished files, from the counter's start value
    std::optional<Identity> skip;  // the destination folder: never copied into itself
    bool one_device = false;       // refuse mount points (moves)
    dev_t root_dev = 0;
    std::string root_name;  // shown in errors
    std::string base;       // the folder of the item copied
    std::string at;         // the source folder being copied, empty at the item itself

    bool cancelled() const { return progress.cancelled.load(std::memory_order_relaxed); }

    kestrin::Status check_cancel() const {
        if (cancelled())
            return stopped_error();
        return kestrin::Ok{};
    }

    // Copies the entry `name` of `src_dir` to the new entry `dst_name` of `dst_dir`.
    kestrin::Status entry(int src_dir, const std::string& name, int dst_dir, const std::string& dst_name, Node* node);
    kestrin::Status folder(int src_dir, const std::string& name, const struct stat& st, int dst_dir,
                           const std::string& dst_name, Node* node);
    kestrin::Status file(int src_dir, const std::string& name, const struct stat& st, int dst_dir,
                         const std::string& dst_name);
    kestrin::Status data(int src, int dst, off_t size);
    void publish(off_t within_file) {
        progress.done.store(total + static_cast<std::uint64_t>(within_file), std::memory_order_relaxed);
    }
};

// Extended attributes worth carrying: the user's own and the POSIX ACLs.
bool wanted_xattr(std::string_view name) {
    return name.starts_with("user.") || name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

void copy_xattrs(int src, int dst) {
    ssize_t size = ::flistxattr(src, nullptr, 0);
    if (size <= 0)
        return;
    std::string names(static_cast<size_t>(size), '\0');
    size = ::flistxattr(src, names.data(), names.size());
    if (size <= 0)
        return;
    names.resize(static_cast<size_t>(size));
    std::string value;
    for (size_t at = 0; at < names.size();) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (!wanted_xattr(name))
            continue;
        ssize_t len = ::fgetxattr(src, name.c_str(), nullptr, 0);
        if (len < 0)
            continue;
        value.resize(static_cast<size_t>(len));
        len = ::fgetxattr(src, name.c_str(), value.data(), value.size());
        if (len < 0)
            continue;
        // Best effort: a destination without xattr support keeps the data.
        ::fsetxattr(dst, name.c_str(), value.data(), static_cast<size_t>(len), 0);
    }
}

// Owner (best effort), mode, then xattrs (ACLs after the mode), then times.
void copy_meta(int dst, const struct stat& st, int src) {
    if (::fchown(dst, st.st_uid, st.st_gid) != 0) {
        // Not ours to give away; keep our ownership.
    }
    ::fchmod(dst, st.st_mode & 07777);
    if (src >= 0)
        copy_xattrs(src, dst);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(dst, times);
}

kestrin::Status Copier::entry(int src_dir, const std::string& name, int dst_dir, const std::string& dst_name,
                              Node* node) {
    if (auto s = check_cancel(); !s)
        return s;
    struct stat st;
    if (::fstatat(src_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return sys_error(errno);
    if (node) {
        node->name = name;
        node->stamp = stamp_from(st);
    }
    switch (st.st_mode & S_IFMT) {
        case S_IFDIR:
            return folder(src_dir, name, st, dst_dir, dst_name, node);
        case S_IFREG:
            return file(src_dir, name, st, dst_dir, dst_name);
        case S_IFLNK: {
            std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
            ssize_t len = ::readlinkat(src_dir, name.c_str(), target.data(), target.size());
            if (len < 0)
                return sys_error(errno);
            if (static_cast<size_t>(len) >= target.size())
                return sys_error(ENAMETOOLONG);
            target.resize(static_cast<size_t>(len));
            if (::symlinkat(target.c_str(), dst_dir, dst_name.c_str()) != 0)
                return sys_error(errno);
            ::fchownat(dst_dir, dst_name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(dst_dir, dst_name.c_str(), times, AT_SYMLINK_NOFOLLOW);
            return kestrin::Ok{};
        }
        case S_IFIFO: {
            if (::mkfifoat(dst_dir, dst_name.c_str(), 0600) != 0)
                return sys_error(errno);
            ::fchownat(dst_dir, dst_name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
            ::fchmodat(dst_dir, dst_name.c_str(), st.st_mode & 07777, 0);
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(dst_dir, dst_name.c_str(), times, AT_SYMLINK_NOFOLLOW);
            return kestrin::Ok{};
        }
        case S_IFSOCK:
            // Nothing of a socket can be carried over: inside a folder it is
            // left out and the rest is copied.
            if (at.empty())
                return text_error("“" + kestrin::utf8::lossy(name) + "” is a socket and can't be copied.", EOPNOTSUPP);
            progress.left_out.push_back(join(at, name));
            if (node)
                node->left_out = true;
            return kestrin::Ok{};
        default:
            return text_error("“" + kestrin::utf8::lossy(name) + "” is a device and can't be copied.", EOPNOTSUPP);
    }
}

kestrin::Status Copier::folder(int src_dir, const std::string& name, const struct stat& st, int dst_dir,
                               const std::string& dst_name, Node* node) {
    if (one_device && st.st_dev != root_dev)
        return text_error("“" + kestrin::utf8::lossy(root_name) + "” holds the mount point “" +
                              kestrin::utf8::lossy(name) + "” and can't be moved to another device.",
                          EXDEV);
    Fd src(::openat(src_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!src.valid())
        return sys_error(errno);
    struct stat opened;
    if (::fstat(src.get(), &opened) != 0)
        return sys_error(errno);
    if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
        return sys_error(ESTALE);
    if (::mkdirat(dst_dir, dst_name.c_str(), 0700) != 0)
        return sys_error(errno);
    Fd dst(::openat(dst_dir, dst_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dst.valid())
        return sys_error(errno);

    auto names = detail::names_at(src.get());
    if (!names)
        return names.error();
    const std::string outer = at;
    at = join(outer.empty() ? base : outer, name);
    for (const std::string& child : *names) {
        // Another copy still being written here belongs to its own job: taking
        // it along would carry a half item, and a move would take it away.
        if (detail::is_staging_name(child))
            continue;
        if (skip) {
            struct stat cst;
            if (::fstatat(src.get(), child.c_str(), &cst, AT_SYMLINK_NOFOLLOW) == 0 && cst.st_dev == skip->dev &&
                cst.st_ino == skip->ino)
                continue;  // the copy's own destination: never descend into it
        }
        Node* child_node = nullptr;
        if (node) {
            node->children.emplace_back();
            child_node = &node->children.back();
        }
        if (auto s = entry(src.get(), child, dst.get(), child, child_node); !s)
            return s;
    }
    at = outer;
    copy_meta(dst.get(), st, src.get());
    if (fs().fsync(dst.get()) != 0)
        return sys_error(errno);
    return kestrin::Ok{};
}

kestrin::Status Copier::file(int src_dir, const std::string& name, const struct stat& st, int dst_dir,
                             const std::string& dst_name) {
    // O_NONBLOCK: should a FIFO have been put there since the lstat, the open doesn't hang.
    Fd src(::openat(src_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!src.valid())
        return sys_error(errno);
    struct stat opened;
    if (::fstat(src.get(), &opened) != 0)
        return sys_error(errno);
    if (!S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
        return sys_error(ESTALE);
    Fd dst(::openat(dst_dir, dst_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!dst.valid())
        return sys_error(errno);
    if (auto s = data(src.get(), dst.get(), opened.st_size); !s)
        return s;
    // A file written to meanwhile gives a copy that is neither its old nor its new self.
    struct stat after;
    if (::fstat(src.get(), &after) != 0)
        return sys_error(errno);
    if (after.st_size != opened.st_size || after.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != opened.st_mtim.tv_nsec)
        return text_error("“" + kestrin::utf8::lossy(name) + "” changed while it was copied.", EAGAIN);
    copy_meta(dst.get(), opened, src.get());
    if (fs().fsync(dst.get()) != 0)
        return sys_error(errno);
    total += static_cast<std::uint64_t>(opened.st_size);
    publish(0);
    return kestrin::Ok{};
}

kestrin::Status Copier::data(int src, int dst, off_t size) {
    if (auto s = check_cancel(); !s)
        return s;
    if (size > 0 && fs().ficlone(dst, src) == 0)
        return kestrin::Ok{};
    bool use_range = true;
    std::unique_ptr<char[]> buffer;
    off_t pos = 0;
    while (pos < size) {
        // Skip holes: copy only the data regions, the length is set at the end.
        off_t start = ::lseek(src, pos, SEEK_DATA);
        if (start < 0) {
            if (errno == ENXIO)
                break;
            start = pos;  // no SEEK_DATA here: everything is data
        }
        off_t end = ::lseek(src, start, SEEK_HOLE);
        if (end < 0 || end > size)
            end = size;
        pos = start;
        while (pos < end) {
            if (auto s = check_cancel(); !s)
                return s;
            size_t want = static_cast<size_t>(std::min<off_t>(end - pos, chunk_size));
            ssize_t got = -1;
            if (use_range) {
                off_t in_off = pos, out_off = pos;
                got = fs().copy_file_range(src, &in_off, dst, &out_off, want);
                if (got < 0) {
                    int err = errno;
                    if (err == EXDEV || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS || err == EBADF ||
                        err == EPERM) {
                        use_range = false;
                        continue;
                    }
                    return sys_error(err);
                }
            } else {
                if (!buffer)
                    buffer = std::make_unique<char[]>(chunk_size);
                got = ::pread(src, buffer.get(), want, pos);
                if (got < 0) {
                    if (errno == EINTR)
                        continue;
                    return sys_error(errno);
                }
                for (ssize_t written = 0; written < got;) {
                    ssize_t w =
                        fs().pwrite(dst, buffer.get() + written, static_cast<size_t>(got - written), pos + written);
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        return sys_error(errno);
                    }
                    written += w;
                }
            }
            if (got == 0) {
                pos = size;  // the file shrank while we copied
                break;
            }
            pos += got;
            publish(pos);
        }
    }
    if (::ftruncate(dst, size) != 0)
        return sys_error(errno);
    return kestrin::Ok{};
}

// Copies `from` to a fresh temporary name beside `to`; returns its path.
kestrin::Result<std::string> stage(const std::string& from, const std::string& to, Progress& progress, bool one_device,
                                   Node* tree) {
    if (auto c = cstr(from); !c)
        return c.error();
    if (auto c = cstr(to); !c)
        return c.error();
    std::string name = name_of(from);
    if (name.empty())
        return text_error("nothing to copy");
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return sys_error(errno);
    std::string dest_folder = folder_of(to);
    if (S_ISDIR(st.st_mode) && lies_inside(dest_folder, from))
        return text_error("“" + shown(from) + "” can't go inside itself.");
    Fd src_dir(::open(folder_of(from).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!src_dir.valid())
        return sys_error(errno);
    Fd dst_dir(::open(dest_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dst_dir.valid())
        return sys_error(errno);
    struct stat dst_st;
    if (::fstat(dst_dir.get(), &dst_st) != 0)
        return sys_error(errno);

    Copier copier(progress);
    copier.total = progress.done.load(std::memory_order_relaxed);
    copier.skip = Identity{dst_st.st_dev, dst_st.st_ino};
    copier.one_device = one_device;
    copier.root_dev = st.st_dev;
    copier.root_name = name;
    copier.base = folder_of(from);

    std::string temp = temp_name_in(dest_folder);
    std::string temp_name = name_of(temp);
    StagingRecord record(temp, to);
    kestrin::Status s = copier.entry(src_dir.get(), name, dst_dir.get(), temp_name, tree);
    if (!s) {
        struct stat tmp_st;
        if (::fstatat(dst_dir.get(), temp_name.c_str(), &tmp_st, AT_SYMLINK_NOFOLLOW) == 0)
            (void)remove_tree(temp);
        if (progress.cancelled.load())
            return stopped_error();
        return s.error();
    }
    return temp;
}

// The size a finished copy or move counts: a folder's bytes, a file's size.
std::uint64_t counted_size(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    if (S_ISDIR(st.st_mode)) {
        std::atomic<bool> never{false};
        return folder_size(path, never).bytes;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

void raise_to(std::atomic<std::uint64_t>& counter, std::uint64_t value) {
    std::uint64_t seen = counter.load();
    while (seen < value && !counter.compare_exchange_weak(seen, value)) {
    }
}

// Removes the source entries of `node` inside the open folder `dir` that the
// copy took and that are unchanged. Counts what stayed behind.
void remove_copied(int dir, const Node& node, int& kept, int& first_err) {
    if (node.left_out) {
        ++kept;
        return;
    }
    struct stat st;
    if (::fstatat(dir, node.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            ++kept;
            first_err = first_err ? first_err : errno;
        }
        return;
    }
    Stamp now = stamp_from(st);
    if (S_ISDIR(st.st_mode)) {
        if (now.id != node.stamp.id || !S_ISDIR(node.stamp.mode)) {
            ++kept;
            return;
        }
        Fd sub(::openat(dir, node.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (!sub.valid() || ::fstat(sub.get(), &opened) != 0 || opened.st_ino != st.st_ino ||
            opened.st_dev != st.st_dev) {
            ++kept;
            first_err = first_err ? first_err : (errno ? errno : ESTALE);
            return;
        }
        for (const Node& child : node.children)
            remove_copied(sub.get(), child, kept, first_err);
        sub.reset();
        // Only an emptied folder goes: whatever was added meanwhile keeps it.
        if (::unlinkat(dir, node.name.c_str(), AT_REMOVEDIR) != 0) {
            ++kept;
            if (errno != ENOTEMPTY && errno != EEXIST)
                first_err = first_err ? first_err : errno;
        }
        return;
    }
    if (now != node.stamp) {
        ++kept;
        return;
    }
    if (::unlinkat(dir, node.name.c_str(), 0) != 0) {
        ++kept;
        first_err = first_err ? first_err : errno;
    }
}

bool taken(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

kestrin::Status move_across(const std::string& from, const std::string& to, Progress& progress, bool* placed) {
    if (taken(to))
        return taken_error(to);
    std::uint64_t base = progress.done.load();
    const std::size_t left_before = progress.left_out.size();
    Node tree;
    auto staged = stage(from, to, progress, true, &tree);
    if (!staged)
        return staged.error();
    if (auto s = sync_parent(*staged); !s) {
        (void)remove_tree(*staged);
        return s;
    }
    if (auto s = rename_noreplace(*staged, to); !s) {
        (void)remove_tree(*staged);
        return s;
    }
    (void)sync_parent(to);
    if (placed)
        *placed = true;
    raise_to(progress.done, base + counted_size(to));

    int kept = 0, first_err = 0;
    Fd src_dir(::open(folder_of(from).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!src_dir.valid()) {
        kept = 1;
        first_err = errno;
    } else {
        remove_copied(src_dir.get(), tree, kept, first_err);
    }
    if (kept == 0)
        return kestrin::Ok{};
    std::string why = first_err ? sys_error(first_err).text : std::string("it changed while it was copied.");
    if (!first_err && progress.left_out.size() > left_before) {
        // The sockets stay where they were, and so do the folders holding them.
        const std::size_t sockets = progress.left_out.size() - left_before;
        why = sockets == 1
                  ? "“" + shown(progress.left_out.back()) + "” is a socket and can't be moved to another device."
                  : std::to_string(sockets) + " sockets inside can't be moved to another device.";
    }
    return text_error("Copied “" + shown(from) + "”, but the original couldn't be removed: " + why, first_err);
}

}  // namespace

kestrin::Result<std::string> copy_staged(const std::string& from, const std::string& to, Progress& progress) {
    auto staged = stage(from, to, progress, false, nullptr);
    if (!staged)
        return staged;
    if (auto s = sync_parent(*staged); !s) {
        (void)remove_tree(*staged);
        return s.error();
    }
    return staged;
}

kestrin::Status copy_tracked(const std::string& from, const std::string& to, Progress& progress) {
    if (auto c = cstr(to); !c)
        return c.error();
    if (taken(to))
        return taken_error(to);
    std::uint64_t base = progress.done.load();
    auto staged = copy_staged(from, to, progress);
    if (!staged)
        return staged.error();
    if (auto s = rename_noreplace(*staged, to); !s) {
        (void)remove_tree(*staged);
        return s;
    }
    (void)sync_parent(to);
    raise_to(progress.done, base + counted_size(from));
    return kestrin::Ok{};
}

kestrin::Result<std::string> replace_with(const std::string& staged, const std::string& to) {
    auto swapped = exchange(staged, to);
    if (swapped)
        return staged;
    int err = swapped.error().sys_errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return swapped.error();
    std::string aside = temp_name_in(folder_of(to));
    if (auto s = rename_noreplace(to, aside); !s)
        return s.error();
    if (auto s = rename_noreplace(staged, to); !s) {
        (void)rename_noreplace(aside, to);
        return s.error();
    }
    return aside;
}

kestrin::Status move_tracked(const std::string& from, const std::string& to, Progress& progress, bool* placed) {
    if (placed)
        *placed = false;
    auto renamed = rename_noreplace(from, to);
    if (renamed) {
        if (placed)
            *placed = true;
        progress.done.fetch_add(counted_size(to));
        return kestrin::Ok{};
    }
    if (renamed.error().sys_errno != EXDEV)
        return renamed;
    return move_across(from, to, progress, placed);
}

kestrin::Status merge_into(const std::string& given_from, const std::string& given_to, bool copy, Progress& progress,
                           MergeLog* log) {
    if (auto c = cstr(given_from); !c)
        return c.error();
    if (auto c = cstr(given_to); !c)
        return c.error();
    // Without trailing "/", lstat sees a link at the end as the link it is.
    std::string from = detail::without_trailing_slashes(given_from);
    std::string to = detail::without_trailing_slashes(given_to);
    if (from.empty() || to.empty())
        return text_error("Only folders can be merged.", ENOTDIR);
    struct stat from_st, to_st;
    if (::lstat(from.c_str(), &from_st) != 0 || ::lstat(to.c_str(), &to_st) != 0)
        return sys_error(errno);
    if (!S_ISDIR(from_st.st_mode) || !S_ISDIR(to_st.st_mode))
        return text_error("Only folders can be merged.", ENOTDIR);
    if (lies_inside(to, from) || lies_inside(from, to))
        return text_error("“" + shown(from) + "” and “" + shown(to) + "” can't be merged: one lies inside the other.");

    Fd from_dir(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from_dir.valid())
        return sys_error(errno);
    auto names = detail::names_at(from_dir.get());
    if (!names)
        return names.error();
    from_dir.reset();
    for (const std::string& name : *names) {
        if (progress.cancelled.load())
            return stopped_error();
        if (detail::is_staging_name(name))
            continue;  // another job's copy in the making stays with that job
        std::string src = join(from, name);
        std::string dst = join(to, name);
        struct stat src_st, dst_st;
        if (::lstat(src.c_str(), &src_st) != 0)
            return sys_error(errno);
        if (copy && S_ISSOCK(src_st.st_mode)) {
            progress.left_out.push_back(src);  // as a copied folder leaves its sockets out
            continue;
        }
        bool taken = ::lstat(dst.c_str(), &dst_st) == 0;
        if (taken && S_ISDIR(src_st.st_mode) && S_ISDIR(dst_st.st_mode) && !listing::is_package(dst)) {
            if (auto s = merge_into(src, dst, copy, progress, log); !s)
                return s;
            continue;
        }
        if (!taken) {
            kestrin::Status s = copy ? copy_tracked(src, dst, progress) : move_tracked(src, dst, progress);
            if (!s)
                return s;
            if (log && copy)
                log->made.push_back(dst);
            else if (log)
                log->moves.emplace_back(src, dst);
            continue;
        }
        // Replace: the incoming item is made ready under a temporary name first,
        // so the old one goes to the Trash only once its replacement exists.
        std::string staged;
        if (copy) {
            auto c = copy_staged(src, dst, progress);
            if (!c)
                return c.error();
            staged = std::move(*c);
        } else {
            staged = temp_name_in(to);
            if (auto s = move_tracked(src, staged, progress); !s)
                return s;
        }
        // Not stopped by the cancel flag: across devices the source is gone,
        // and a stopped move back would leave the item under its staging name.
        auto undo_stage = [&] {
            if (copy) {
                (void)remove_tree(staged);
            } else {
                Progress unstoppable;
                (void)move_tracked(staged, src, unstoppable);
            }
        };
        auto trashed = fs().trash(dst);
        if (!trashed) {
            undo_stage();
            return text_error(trashed.error().text, trashed.error().sys_errno);
        }
        if (log)
            log->moves.emplace_back(dst, *trashed);
        if (auto s = rename_noreplace(staged, dst); !s) {
            // Something new took the name meanwhile; the old item is safe in the Trash.
            undo_stage();
            return s;
        }
        (void)sync_parent(dst);
        if (log && copy)
            log->made.push_back(dst);
        else if (log)
            log->moves.emplace_back(src, dst);
    }
    if (!copy)
        ::rmdir(from.c_str());
    return kestrin::Ok{};
}

}  // namespace fileops
