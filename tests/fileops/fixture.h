#pragma once
// Shared pieces of the file-primitive tests: small file helpers and seams
// that fake the Trash or inject faults.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

#include "fileops/fileops.h"
#include "kestrin/fs.h"

namespace fileops_test {

inline std::string read(const std::string& path) {
    auto r = kestrin::fs::read_file(path);
    return r ? *r : std::string("<missing>");
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Names in a folder, sorted, "." and ".." left out.
std::vector<std::string> names_in(const std::string& folder);
// True when no staging name (".tolvane-tmp-…") is left in the folder.
bool no_temp_in(const std::string& folder);

// A Trash that is a plain folder: trashed items are renamed into it.
class FolderTrash : public fileops::Fs {
public:
    explicit FolderTrash(std::string folder) : folder_(std::move(folder)) {}
    kestrin::Result<std::string> trash(const std::string& path) override;
    std::string fail_text;  // when set, trashing fails with this text

private:
    std::string folder_;
    int count_ = 0;
};

// A seam whose calls can be intercepted one by one; unset hooks pass through.
class HookFs : public FolderTrash {
public:
    using FolderTrash::FolderTrash;
    std::function<int(const char* from, const char* to, unsigned flags)> on_rename;
    std::function<int()> on_clone;
    std::function<int()> on_range;
    // Bytes pwrite lets through before failing with `write_errno`; < 0: no limit.
    long long write_limit = -1;
    int write_errno = ENOSPC;
    long long written = 0;

    int renameat2(int od, const char* o, int nd, const char* n, unsigned flags) override {
        if (on_rename) {
            int r = on_rename(o, n, flags);
            if (r != 0)
                return r;
        }
        return Fs::renameat2(od, o, nd, n, flags);
    }
    int ficlone(int dst, int src) override {
        if (on_clone) {
            int r = on_clone();
            if (r != 0)
                return r;
        }
        return Fs::ficlone(dst, src);
    }
    ssize_t copy_file_range(int in, off_t* io, int out, off_t* oo, size_t len) override {
        if (on_range) {
            int r = on_range();
            if (r != 0)
                return r;
        }
        return Fs::copy_file_range(in, io, out, oo, len);
    }
    ssize_t pwrite(int fd, const void* buf, size_t len, off_t off) override {
        if (write_limit >= 0) {
            if (written >= write_limit) {
                errno = write_errno;
                return -1;
            }
            len = std::min<size_t>(len, static_cast<size_t>(write_limit - written));
        }
        ssize_t w = Fs::pwrite(fd, buf, len, off);
        if (w > 0)
            written += w;
        return w;
    }
};

// Makes every call of `hook` fail with `err` (returns -1 with errno set).
inline int fail_with(int err) {
    errno = err;
    return -1;
}

}  // namespace fileops_test
