// The no-clobber layer: renames that never replace, exchange, fd-based tree
// removal, syncing, temporary names and the inside-itself test.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileops/fileops.h"
#include "fileops/paths.h"
#include "kestrin/fs.h"

namespace fileops {

namespace {

using kestrin::fs::Fd;

kestrin::Status plain_rename(const std::string& from, const std::string& to) {
    if (fs().renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
        return sys_error(errno);
    return kestrin::Ok{};
}

// Rename for file systems without RENAME_NOREPLACE.
kestrin::Status rename_without_flag(const std::string& from, const std::string& to) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return sys_error(errno);
    if (!S_ISDIR(st.st_mode)) {
        // A hard link can't replace anything: EEXIST when the name is taken.
        if (fs().linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
            if (::unlink(from.c_str()) != 0) {
                int err = errno;
                ::unlink(to.c_str());
                return sys_error(err);
            }
            return kestrin::Ok{};
        }
        if (errno == EEXIST)
            return taken_error(to);
        // No hard links here (EPERM, ENOTSUP, …): fall through to check-then-rename.
    }
    if (::lstat(to.c_str(), &st) == 0)
        return taken_error(to);
    return plain_rename(from, to);
}

// Removes everything inside the open folder `dir`, staying on device `dev`.
kestrin::Status empty_folder(int dir, dev_t dev) {
    auto names = detail::names_at(dir);
    if (!names)
        return names.error();
    for (const std::string& name : *names) {
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return sys_error(errno);
        }
        if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
                return sys_error(errno);
            continue;
        }
        if (st.st_dev != dev)
            return sys_error(EXDEV);
        if ((st.st_mode & 0700) != 0700 && st.st_uid == ::geteuid())
            ::fchmodat(dir, name.c_str(), (st.st_mode & 07777) | 0700, 0);
        Fd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.valid())
            return sys_error(errno);
        struct stat sub_st;
        if (::fstat(sub.get(), &sub_st) != 0)
            return sys_error(errno);
        if (sub_st.st_dev != dev)
            return sys_error(EXDEV);
        if (auto s = empty_folder(sub.get(), dev); !s)
            return s;
        sub.reset();
        if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return sys_error(errno);
    }
    return kestrin::Ok{};
}

// The nearest existing form of `path`, canonical; empty when nothing is.
std::string canonical_existing(std::string path) {
    for (;;) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string out(real);
            ::free(real);
            return out;
        }
        auto p = parent(path);
        if (!p)
            return {};
        path = p->empty() ? "." : *p;
    }
}

// True when the two paths differ, but only in the letter case of ASCII letters
// (rename(2) of two hard links of one file would do nothing and succeed).
bool case_change_only(const std::string& a, const std::string& b) {
    if (a == b || a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

kestrin::Status rename_noreplace(const std::string& from, const std::string& to) {
    if (auto c = cstr(from); !c)
        return c.error();
    if (auto c = cstr(to); !c)
        return c.error();
    if (fs().renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return kestrin::Ok{};
    int err = errno;
    if (err == EEXIST) {
        // A change of letter case on a volume that ignores case meets the item itself.
        if (case_change_only(from, to) && same_file(from, to))
            return plain_rename(from, to);
        return taken_error(to);
    }
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // EINVAL also means "into itself"; the fallback's rename reports that.
        return rename_without_flag(from, to);
    }
    return sys_error(err);
}

kestrin::Status exchange(const std::string& a, const std::string& b) {
    if (auto c = cstr(a); !c)
        return c.error();
    if (auto c = cstr(b); !c)
        return c.error();
    if (fs().renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return sys_error(errno);
    return kestrin::Ok{};
}

kestrin::Status remove_tree(const std::string& given) {
    if (auto c = cstr(given); !c)
        return c.error();
    // "link/" would reach through the link: remove the name as written, never "/".
    std::string path = detail::without_trailing_slashes(given);
    if (path.empty())
        return sys_error(given.empty() ? ENOENT : EBUSY);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return sys_error(errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0)
            return sys_error(errno);
        return kestrin::Ok{};
    }
    if ((st.st_mode & 0700) != 0700 && st.st_uid == ::geteuid())
        ::chmod(path.c_str(), (st.st_mode & 07777) | 0700);
    Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid())
        return sys_error(errno);
    struct stat opened;
    if (::fstat(dir.get(), &opened) != 0)
        return sys_error(errno);
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
        return sys_error(ESTALE);
    if (auto s = empty_folder(dir.get(), st.st_dev); !s)
        return s;
    dir.reset();
    if (::rmdir(path.c_str()) != 0)
        return sys_error(errno);
    return kestrin::Ok{};
}

kestrin::Status sync_path(const std::string& path) {
    if (auto c = cstr(path); !c)
        return c.error();
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return errno == ELOOP ? kestrin::Status(kestrin::Ok{}) : kestrin::Status(sys_error(errno));
    if (fs().fsync(fd.get()) != 0 && errno != EINVAL)
        return sys_error(errno);
    return kestrin::Ok{};
}

kestrin::Status sync_parent(const std::string& path) {
    std::string folder = detail::folder_of(path);
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return sys_error(errno);
    if (fs().fsync(fd.get()) != 0 && errno != EINVAL)
        return sys_error(errno);
    return kestrin::Ok{};
}

std::string temp_name_in(const std::string& folder) {
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // getrandom can't fail for 8 bytes after boot; keep a unique fallback anyway.
        static std::atomic<unsigned> counter{0};
        unsigned v = counter.fetch_add(1) ^ static_cast<unsigned>(::getpid());
        std::memcpy(bytes, &v, sizeof v);
        std::memcpy(bytes + 4, &v, sizeof v);
    }
    static const char hex[] = "0123456789abcdef";
    std::string name(detail::staging_prefix);
    for (unsigned char b : bytes) {
        name += hex[b >> 4];
        name += hex[b & 15];
    }
    return detail::join(folder, name);
}

bool lies_inside(const std::string& path, const std::string& folder) {
    struct stat folder_st;
    if (path.find('\0') != std::string::npos || folder.find('\0') != std::string::npos ||
        ::stat(folder.c_str(), &folder_st) != 0)
        return false;
    std::string canon_folder = canonical_existing(folder);
    std::string canon_path = canonical_existing(path);
    if (canon_folder.empty() || canon_path.empty())
        return false;
    if (canon_path == canon_folder ||
        (canon_path.size() > canon_folder.size() && canon_path.compare(0, canon_folder.size(), canon_folder) == 0 &&
         (canon_folder == "/" || canon_path[canon_folder.size()] == '/')))
        return true;
    // Walk up by "..": a bind mount of the folder shows as the same (dev, ino).
    Fd fd(::open(canon_path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        fd.reset(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
            return false;
    }
    for (int depth = 0; depth < 4096; ++depth) {
        if (st.st_dev == folder_st.st_dev && st.st_ino == folder_st.st_ino)
            return true;
        Fd up(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat up_st;
        if (!up.valid() || ::fstat(up.get(), &up_st) != 0)
            return false;
        if (up_st.st_dev == st.st_dev && up_st.st_ino == st.st_ino)
            return false;  // the root
        fd = std::move(up);
        st = up_st;
    }
    return false;
}

}  // namespace fileops
