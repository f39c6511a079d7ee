// Errors, identities, the system seam, names and helper programs.

#include "fileops/fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "fileops/paths.h"
#include "kestrin/utf8.h"
#include "listing/entry.h"
#include "macos/files.h"
#include "native/child_process.h"

namespace fileops {

namespace {

thread_local Fs* current_fs = nullptr;

using detail::join;

std::string plain_name(const std::string& path) {
    return detail::name_of(path);
}

// Cuts `text` to at most `max` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t end = max;
    // Step back over continuation bytes so the cut lands before a lead byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

std::string candidate_name(std::string_view stem, std::string_view ext, std::uint64_t n) {
    std::string number = n < 2 ? std::string() : " " + std::to_string(n);
    size_t tail = number.size() + (ext.empty() ? 0 : ext.size() + 1);
    std::string name(tail < NAME_MAX ? cut_utf8(stem, NAME_MAX - tail) : stem);
    name += number;
    if (!ext.empty()) {
        name += '.';
        name += ext;
    }
    return name;
}

namespace detail {

std::string name_of(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    std::string name = slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
    return name == "." || name == ".." || name == "/" ? std::string() : name;
}

std::string folder_of(const std::string& path) {
    auto p = parent(path);
    if (!p || p->empty())
        return ".";
    return *p;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string without_trailing_slashes(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    return path.substr(0, end);
}

kestrin::Result<std::vector<std::string>> names_at(int dir) {
    int copy = ::dup(dir);
    if (copy < 0)
        return sys_error(errno);
    DIR* d = ::fdopendir(copy);
    if (!d) {
        int err = errno;
        ::close(copy);
        return sys_error(err);
    }
    ::rewinddir(d);
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
        errno = 0;
    }
    int err = errno;
    ::closedir(d);
    if (err != 0)
        return sys_error(err);
    return names;
}

}  // namespace detail

// ---- identities ----------------------------------------------------------------

std::optional<Identity> identity_of(const std::string& path) {
    struct stat st;
    if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

std::optional<Stamp> stamp_of(const std::string& path) {
    struct stat st;
    if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Stamp{{st.st_dev, st.st_ino},
                 st.st_mode,
                 st.st_size,
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// ---- errors ----------------------------------------------------------------------

kestrin::Error sys_error(int err) {
    kestrin::Error e = kestrin::errno_error(err, "");
    e.text = std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
    e.sys_errno = err;
    return e;
}

kestrin::Error stopped_error() {
    return kestrin::Error(kestrin::ErrorCode::Cancelled, "Stopped.", ECANCELED);
}

kestrin::Error taken_error(const std::string& path) {
    std::string folder = parent(path) ? plain_name(*parent(path)) : std::string();
    if (folder.empty())
        folder = "/";
    return kestrin::Error(kestrin::ErrorCode::InvalidInput,
                          "An item named “" + kestrin::utf8::lossy(plain_name(path)) + "” already exists in “" +
                              kestrin::utf8::lossy(folder) + "”.",
                          EEXIST);
}

bool is_taken(const kestrin::Error& error) {
    return error.sys_errno == EEXIST;
}

std::string failed_item_text(const std::string& path, std::string_view done, const kestrin::Error& error) {
    const std::string name = "\u201c" + kestrin::utf8::lossy(plain_name(path)) + "\u201d";
    if (error.code == kestrin::ErrorCode::Cancelled || error.text == "Stopped." ||
        error.text.find(name) != std::string::npos)
        return error.text;
    std::string text = name + " couldn't be " + std::string(done);
    if (error.text.empty())
        return text + ".";
    return text + ": " + error.text;
}

kestrin::Result<const char*> cstr(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, "bad path", EINVAL);
    return path.c_str();
}

// ---- the seam --------------------------------------------------------------------

int Fs::renameat2(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
    return ::renameat2(old_dir, old_name, new_dir, new_name, flags);
}

int Fs::linkat(int old_dir, const char* old_name, int new_dir, const char* new_name, int flags) {
    return ::linkat(old_dir, old_name, new_dir, new_name, flags);
}

int Fs::ficlone(int dst, int src) {
    return ::ioctl(dst, FICLONE, src);
}

ssize_t Fs::copy_file_range(int in, off_t* in_off, int out, off_t* out_off, size_t len) {
    return ::copy_file_range(in, in_off, out, out_off, len, 0);
}

ssize_t Fs::pwrite(int fd, const void* buf, size_t len, off_t offset) {
    return ::pwrite(fd, buf, len, offset);
}

int Fs::fsync(int fd) {
    return ::fsync(fd);
}

kestrin::Result<std::string> Fs::trash(const std::string& path) {
    return macos::trash(path);
}

Fs& fs() {
    static Fs system;
    return current_fs ? *current_fs : system;
}

ScopedFs::ScopedFs(Fs& replacement) : previous_(current_fs) {
    current_fs = &replacement;
}

ScopedFs::~ScopedFs() {
    current_fs = previous_;
}

// ---- names -----------------------------------------------------------------------

std::pair<std::string, std::string> split(const std::string& path) {
    std::string name = plain_name(path);
    if (name.empty())
        return {};
    struct stat st;
    bool folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (folder && !listing::is_package(path))
        return {name, {}};
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

kestrin::Result<std::string> parent(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    if (end == 0 || (end == 1 && path[0] == '/'))
        return kestrin::Error(kestrin::ErrorCode::NotFound, "no enclosing folder");
    size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos)
        return std::string();
    size_t keep = slash;
    while (keep > 0 && path[keep - 1] == '/')
        --keep;
    return keep == 0 ? std::string("/") : path.substr(0, keep);
}

bool same_file(const std::string& a, const std::string& b) {
    auto ia = identity_of(a);
    auto ib = identity_of(b);
    return ia && ib && *ia == *ib;
}

std::size_t name_max(const std::string& folder) {
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

std::optional<std::string> name_too_long(const std::string& folder, const std::string& name) {
    const std::size_t limit = name_max(folder);
    if (name.size() <= limit)
        return std::nullopt;
    return "The name is too long: names here can be at most " + std::to_string(limit) + " bytes, and this one is " +
           std::to_string(name.size()) + ". Please choose a shorter name.";
}

std::string free_name(const std::string& folder, std::string_view stem, std::string_view ext) {
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = join(folder, candidate_name(stem, ext, n));
        struct stat st;
        if (::lstat(candidate.c_str(), &st) != 0)
            return candidate;
    }
}

kestrin::Result<std::string> claim_free_name(const std::string& folder, std::string_view stem, std::string_view ext,
                                             const std::function<int(const std::string& candidate)>& create) {
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = join(folder, candidate_name(stem, ext, n));
        struct stat st;
        if (::lstat(candidate.c_str(), &st) == 0)
            continue;
        int err = create(candidate);
        if (err == 0)
            return candidate;
        if (err != EEXIST)
            return sys_error(err);
    }
}

kestrin::Result<std::string> new_folder(const std::string& folder) {
    if (auto c = cstr(folder); !c)
        return c.error();
    return claim_free_name(folder, "untitled folder", {}, [](const std::string& candidate) {
        return ::mkdir(candidate.c_str(), 0777) == 0 ? 0 : errno;
    });
}

kestrin::Result<std::vector<std::string>> duplicate(const std::vector<std::string>& paths) {
    Progress progress;
    return duplicate(paths, progress);
}

kestrin::Result<std::vector<std::string>> duplicate(const std::vector<std::string>& paths, Progress& progress) {
    std::vector<std::string> copies;
    for (const std::string& path : paths) {
        if (progress.cancelled.load())
            return stopped_error();
        auto [stem, ext] = split(path);
        auto folder = parent(path);
        if (!folder)
            return folder.error();
        // Leave room for " copy 99" and the extension, so long names keep " copy".
        size_t tail = std::string_view(" copy 99").size() + (ext.empty() ? 0 : ext.size() + 1);
        std::string base(tail < NAME_MAX ? cut_utf8(stem, NAME_MAX - tail) : std::string_view(stem));
        auto staged = copy_staged(path, join(*folder, base + " copy"), progress);
        if (!staged)
            return staged.error();
        auto placed = claim_free_name(*folder, base + " copy", ext, [&](const std::string& candidate) {
            auto s = rename_noreplace(*staged, candidate);
            return s ? 0 : (s.error().sys_errno ? s.error().sys_errno : EIO);
        });
        if (!placed) {
            (void)remove_tree(*staged);
            return placed.error();
        }
        (void)sync_parent(*placed);
        copies.push_back(std::move(*placed));
    }
    return copies;
}

// ---- sizes -----------------------------------------------------------------------

FolderSize folder_size(const std::string& folder, const std::atomic<bool>& cancel) {
    FolderSize total;
    std::vector<std::string> stack{folder};
    bool top = true;  // the given folder may be reached through a link; nothing below it is
    while (!stack.empty()) {
        if (cancel.load(std::memory_order_relaxed))
            break;
        std::string dir = std::move(stack.back());
        stack.pop_back();
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | (top ? 0 : O_NOFOLLOW) | O_CLOEXEC);
        top = false;
        if (fd < 0)
            continue;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            continue;
        }
        while (struct dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            ++total.entries;
            if (S_ISDIR(st.st_mode))
                stack.push_back(join(dir, e->d_name));
            else
                total.bytes += static_cast<std::uint64_t>(st.st_size);
        }
        ::closedir(d);
    }
    return total;
}

// ---- helper programs -----------------------------------------------------------

kestrin::Status run(const Command& command) {
    for (const std::string* s : {&command.program, &command.cwd})
        if (auto c = cstr(*s); !c)
            return c.error();
    for (const std::string& a : command.args)
        if (auto c = cstr(a); !c)
            return c.error();
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return sys_error(errno);
    // It ends with us, however we end.
    child_process::Spawn spec;
    spec.argv.push_back(command.program);
    spec.argv.insert(spec.argv.end(), command.args.begin(), command.args.end());
    spec.out = child_process::kNull;
    spec.err = pipe_fds[1];
    spec.cwd = command.cwd;
    const auto [pid, err] = child_process::spawn_tied(spec);
    ::close(pipe_fds[1]);
    if (err != 0) {
        ::close(pipe_fds[0]);
        return sys_error(err);
    }
    // Only stderr is captured, so one blocking read loop can't deadlock.
    std::string output;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n > 0)
            output.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return sys_error(errno);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return kestrin::Ok{};
    std::string text = kestrin::utf8::lossy(output);
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t b = 0, e = text.size();
    while (b < e && space(text[b]))
        ++b;
    while (e > b && space(text[e - 1]))
        --e;
    return kestrin::Error(kestrin::ErrorCode::Io, text.substr(b, e - b));
}

}  // namespace fileops
