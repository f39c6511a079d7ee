#include "kestrin/fs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kestrin {

Error errno_error(int err, std::string_view context) {
    ErrorCode code = ErrorCode::Io;
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            code = ErrorCode::NotFound;
            break;
        case EACCES:
        case EPERM:
            code = ErrorCode::PermissionDenied;
            break;
        case EINVAL:
        case ENAMETOOLONG:
            code = ErrorCode::InvalidInput;
            break;
        case ENOSYS:
        case EOPNOTSUPP:
            code = ErrorCode::Unavailable;
            break;
        default:
            break;
    }
    std::string text(context);
    text += ": ";
    text += std::strerror(err);
    return Error(code, std::move(text), err);
}

namespace fs {

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

Fd::~Fd() { reset(); }

void Fd::reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Mapping& Mapping::operator=(Mapping&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Mapping::~Mapping() {
    if (data_) ::munmap(data_, size_);
}

Result<Mapping> Mapping::map(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno_error(errno, "couldn't stat the file to map");
    Mapping m;
    if (st.st_size == 0) return m;
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return errno_error(errno, "couldn't map the file");
    m.data_ = p;
    m.size_ = static_cast<size_t>(st.st_size);
    return m;
}

Result<Mapping> Mapping::map_file(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return errno_error(errno, "couldn't open " + path);
    return map(fd.get());
}

Status write_full(int fd, std::string_view buf) {
    while (!buf.empty()) {
        ssize_t n = ::write(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error(errno, "write failed");
        }
        buf.remove_prefix(static_cast<size_t>(n));
    }
    return Ok{};
}

Result<size_t> pread_full(int fd, std::span<char> buf, off_t offset) {
    size_t done = 0;
    while (done < buf.size()) {
        ssize_t n = ::pread(fd, buf.data() + done, buf.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error(errno, "read failed");
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

Result<std::string> read_file(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return errno_error(errno, "couldn't open " + path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return errno_error(errno, "couldn't stat " + path);
    if (S_ISDIR(st.st_mode)) return errno_error(EISDIR, "couldn't read " + path);
    std::string out;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error(errno, "couldn't read " + path);
        }
        if (n == 0) break;
        out.append(chunk, static_cast<size_t>(n));
    }
    return out;
}

Status make_dirs(const std::string& path, mode_t mode) {
    if (path.empty()) return Ok{};
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Ok{};
        return errno_error(ENOTDIR, "couldn't create the folder " + path);
    }
    std::string parent = parent_of(path);
    if (!parent.empty() && parent != path) {
        Status s = make_dirs(parent, mode);
        if (!s) return s;
    }
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        return errno_error(errno, "couldn't create the folder " + path);
    }
    return Ok{};
}

std::string parent_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    return std::string(parent);
}

std::vector<std::string_view> path_pieces(std::string_view path) {
    std::vector<std::string_view> out;
    while (path.size() >= PATH_MAX) {
        // The last "/" that leaves a piece of at most PATH_MAX - 1 bytes before it.
        size_t cut = path.rfind('/', PATH_MAX - 1);
        if (cut == std::string_view::npos || cut == 0)
            return {};
        out.push_back(path.substr(0, cut));
        // The next piece is relative: no "/" may lead it.
        while (cut < path.size() && path[cut] == '/')
            ++cut;
        path.remove_prefix(cut);
    }
    out.push_back(path.empty() && !out.empty() ? std::string_view(".") : path);
    return out;
}

std::optional<AtPath> at_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::vector<std::string_view> pieces = path_pieces(path);
    if (pieces.empty()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    AtPath out{Fd(), AT_FDCWD, std::string(pieces.back())};
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        const std::string piece(pieces[i]);
        int fd = ::openat(out.dir, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        out.held.reset(fd);
        out.dir = fd;
    }
    return out;
}

namespace {

// Renames the written sibling `tmp` over `path` and flushes the folder, or,
// when writing it failed (`written`), removes it and hands the failure back.
Status publish(const std::string& tmp, const std::string& path, Status written, const AtomicWriteOptions& opts) {
    if (!written) {
        ::unlink(tmp.c_str());
        return written;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        Error e = errno_error(errno, "couldn't replace " + path);
        ::unlink(tmp.c_str());
        return e;
    }
    if (opts.sync_dir) {
        std::string dir = parent_of(path);
        if (dir.empty())
            dir = ".";
        Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (d.valid())
            ::fsync(d.get());
    }
    return Ok{};
}

}  // namespace

Status write_file_atomic(const std::string& path, std::string_view contents, const AtomicWriteOptions& opts) {
    return write_file_atomic_parts(path, std::span<const std::string_view>(&contents, 1), opts);
}

Status write_file_atomic_parts(const std::string& path, std::span<const std::string_view> parts,
                               const AtomicWriteOptions& opts) {
    std::string tmp = opts.tmp_path.empty() ? path + opts.tmp_suffix : opts.tmp_path;
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, opts.mode));
    if (!fd.valid()) return errno_error(errno, "couldn't write " + tmp);
    // The mode given to open is filtered by the umask; set it exactly.
    ::fchmod(fd.get(), opts.mode);
    Status w = Ok{};
    for (std::string_view part : parts) {
        for (size_t at = 0; w && at < part.size(); at += kWriteChunk) {
            if (opts.stop.stop_requested()) {
                w = Error(ErrorCode::Cancelled, "stopped writing " + tmp);
                break;
            }
            w = write_full(fd.get(), part.substr(at, kWriteChunk));
        }
        if (!w) break;
    }
    if (w && (opts.data_sync ? ::fdatasync(fd.get()) : ::fsync(fd.get())) != 0) {
        w = errno_error(errno, "couldn't flush " + tmp);
    }
    fd.reset();
    return publish(tmp, path, w, opts);
}

std::optional<Status> link_file_atomic(int fd, const std::string& path, const AtomicWriteOptions& opts) {
    std::string tmp = opts.tmp_path.empty() ? path + opts.tmp_suffix : opts.tmp_path;
    if (opts.stop.stop_requested())
        return Error(ErrorCode::Cancelled, "stopped writing " + tmp);
    // linkat with AT_EMPTY_PATH needs a capability; the fd's /proc link does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
        return std::nullopt;
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return std::nullopt;
    ::fchmod(fd, opts.mode);
    Status w = Ok{};
    if ((opts.data_sync ? ::fdatasync(fd) : ::fsync(fd)) != 0)
        w = errno_error(errno, "couldn't flush " + tmp);
    return publish(tmp, path, w, opts);
}

}  // namespace fs
}  // namespace kestrin
