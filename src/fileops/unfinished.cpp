// Records of copies in progress, so that a later run removes what a run that
// ended abruptly (killed, crashed, the power gone) left half-made.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "fileops/fileops.h"
#include "fileops/paths.h"
#include "kestrin/fs.h"

namespace fileops {

namespace {

using kestrin::fs::Fd;

std::mutex& folder_lock() {
    static std::mutex lock;
    return lock;
}

std::string& records_folder() {
    static std::string folder;
    return folder;
}

std::string current_folder() {
    std::lock_guard lock(folder_lock());
    return records_folder();
}

}  // namespace

void keep_staging_records(std::string folder) {
    if (!folder.empty())
        (void)kestrin::fs::make_dirs(folder, 0700);
    std::lock_guard lock(folder_lock());
    records_folder() = std::move(folder);
}

StagingRecord::StagingRecord(const std::string& temp, const std::string& to) {
    const std::string folder = current_folder();
    if (folder.empty())
        return;
    path_ = detail::join(folder, detail::name_of(temp));
    Fd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The lock says "its copy is still being made" for as long as this
    // process lives; a record nobody holds is a leftover.
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX) != 0 || !kestrin::fs::write_full(fd.get(), temp + '\0' + to)) {
        if (fd.valid())
            ::unlink(path_.c_str());
        path_.clear();
        return;
    }
    fd_ = fd.release();
}

StagingRecord::~StagingRecord() {
    if (path_.empty())
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

std::vector<UnfinishedCopy> remove_unfinished() {
    std::vector<UnfinishedCopy> removed;
    const std::string folder = current_folder();
    if (folder.empty())
        return removed;
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return removed;
    auto names = detail::names_at(dir.get());
    if (!names)
        return removed;
    for (const std::string& name : *names) {
        const std::string record = detail::join(folder, name);
        Fd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;  // a copy of a process still running
        const auto text = kestrin::fs::read_file(record);
        const auto split = text ? text->find('\0') : std::string::npos;
        UnfinishedCopy copy;
        if (split != std::string::npos) {
            copy.temp = text->substr(0, split);
            copy.to = text->substr(split + 1);
        }
        // Only a staging name of ours is removed, whatever the record says.
        struct stat st;
        if (detail::is_staging_name(detail::name_of(copy.temp)) &&
            detail::folder_of(copy.temp) == detail::folder_of(copy.to) && ::lstat(copy.temp.c_str(), &st) == 0 &&
            remove_tree(copy.temp))
            removed.push_back(std::move(copy));
        ::unlinkat(dir.get(), name.c_str(), 0);
    }
    return removed;
}

}  // namespace fileops
