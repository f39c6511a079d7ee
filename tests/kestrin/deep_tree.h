#pragma once
// A chain of folders whose deepest path is longer than PATH_MAX, made,
// changed and removed through descriptors: calls that take a whole path fail
// with ENAMETOOLONG that deep.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/fs.h"
#include "kestrin/live.h"

namespace deep_tree {

// Removes `name` in the folder `dir` with everything below it; links are not followed.
inline void remove_at(int dir, const std::string& name) {
    kestrin::fs::Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        ::unlinkat(dir, name.c_str(), 0);
        return;
    }
    std::vector<std::string> kids;
    if (DIR* d = ::fdopendir(::dup(fd.get()))) {
        while (dirent* e = ::readdir(d)) {
            std::string_view n(e->d_name);
            if (n != "." && n != "..")
                kids.emplace_back(n);
        }
        ::closedir(d);
    }
    for (const std::string& kid : kids)
        remove_at(fd.get(), kid);
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

// Folders of 200-byte names, one in the other, below `base`, until the
// deepest path is longer than PATH_MAX by `beyond` bytes or more. Removed
// with everything in it at the end.
class Chain {
public:
    explicit Chain(std::string base, char letter = 'd', size_t beyond = 300) : base_(std::move(base)) {
        std::string at = base_;
        for (int level = 0; at.size() <= PATH_MAX + beyond; ++level) {
            names_.push_back(std::to_string(level) + std::string(200, letter));
            at = kestrin::live::join(at, names_.back());
        }
        deepest_ = at;
        kestrin::fs::Fd cur(::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const std::string& n : names_) {
            ::mkdirat(cur.get(), n.c_str(), 0755);
            cur.reset(::openat(cur.get(), n.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
    }
    ~Chain() { remove(); }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    const std::string& deepest() const { return deepest_; }
    // The path of the chain's first folder.
    std::string top() const { return kestrin::live::join(base_, names_.front()); }
    // The path of the folder `up` levels above the deepest one.
    std::string above(size_t up) const {
        std::string at = base_;
        for (size_t i = 0; i + up < names_.size(); ++i)
            at = kestrin::live::join(at, names_[i]);
        return at;
    }
    size_t levels() const { return names_.size(); }

    // The folder `up` levels above the deepest one, opened.
    kestrin::fs::Fd open(size_t up = 0) const {
        kestrin::fs::Fd cur(::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (size_t i = 0; i + up < names_.size() && cur.valid(); ++i)
            cur.reset(::openat(cur.get(), names_[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return cur;
    }
    // Writes a file at `name` (a path relative to the deepest folder, or to the
    // folder `up` levels above it).
    void write(const std::string& name, std::string_view contents = {}, size_t up = 0) const {
        kestrin::fs::Fd dir = open(up);
        kestrin::fs::Fd f(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        (void)kestrin::fs::write_full(f.get(), contents);
    }
    void mkdir(const std::string& name, size_t up = 0) const {
        kestrin::fs::Fd dir = open(up);
        ::mkdirat(dir.get(), name.c_str(), 0755);
    }
    // Renames the folder `up` levels above the deepest one (0: the deepest) to `to`.
    void rename_folder(size_t up, const std::string& to) {
        const size_t at = names_.size() - 1 - up;
        kestrin::fs::Fd dir = open(up + 1);
        ::renameat(dir.get(), names_[at].c_str(), dir.get(), to.c_str());
        names_[at] = to;
        deepest_ = above(0);
    }
    // Removes the whole chain.
    void remove() const {
        kestrin::fs::Fd dir(::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.valid())
            remove_at(dir.get(), names_.front());
    }

private:
    std::string base_;
    std::vector<std::string> names_;
    std::string deepest_;
};

}  // namespace deep_tree
