#pragma once
// Small owners and helpers for file descriptors, memory maps and whole-file
// writes. Every fd is opened with O_CLOEXEC. Paths are bytes (std::string).

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/result.h"

namespace kestrin::fs {

// Owns one file descriptor; closes it on destruction.
class Fd {
public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd = -1) noexcept;

private:
    int fd_;
};

// Owns a read-only mapping of a whole file. An empty file maps to an empty span.
class Mapping {
public:
    Mapping() = default;
    Mapping(Mapping&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Mapping& operator=(Mapping&& other) noexcept;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping();

    // Maps the file open on fd (the fd may be closed afterwards).
    static Result<Mapping> map(int fd);
    static Result<Mapping> map_file(const std::string& path);

    std::span<const std::byte> bytes() const noexcept { return {static_cast<const std::byte*>(data_), size_}; }
    const char* data() const noexcept { return static_cast<const char*>(data_); }
    size_t size() const noexcept { return size_; }

private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

// Writes all of buf, retrying on EINTR and short writes.
Status write_full(int fd, std::string_view buf);
// Reads up to buf.size() bytes at offset; returns the count read (short only at end of file).
Result<size_t> pread_full(int fd, std::span<char> buf, off_t offset);

// Reads a whole file into memory.
Result<std::string> read_file(const std::string& path);

// Creates a folder and its missing parents; the folders it creates get `mode`.
// An existing folder is fine and keeps its mode.
Status make_dirs(const std::string& path, mode_t mode = 0700);

struct AtomicWriteOptions {
    mode_t mode = 0600;        // mode of the new file
    std::string tmp_suffix = ".tmp";  // the sibling written before the rename
    bool sync_dir = true;      // fsync the folder after the rename
    std::string tmp_path;      // when set, the sibling to write instead of path + tmp_suffix
    bool data_sync = false;    // fdatasync instead of fsync before the rename
    std::stop_token stop;      // checked between pieces of kWriteChunk bytes: fails with Cancelled
};
inline constexpr size_t kWriteChunk = size_t{8} << 20;

// Publishes `contents` at `path` whole: writes the sibling path+suffix, fsyncs
// it, renames it over `path` and fsyncs the folder. On failure the old file is
// untouched and the sibling is removed.
Status write_file_atomic(const std::string& path, std::string_view contents, const AtomicWriteOptions& opts = {});
// The same for contents given in pieces, written one after another.
Status write_file_atomic_parts(const std::string& path, std::span<const std::string_view> parts,
                               const AtomicWriteOptions& opts = {});

// Publishes the file open on `fd` (read-write; an unnamed O_TMPFILE file
// too) at `path` without copying it: links it as the sibling, flushes it,
// renames the sibling over `path` and fsyncs the folder. nullopt, with nothing
// changed, when the file can't be linked there (another file system, no /proc,
// a file that may not be linked): the caller writes a copy instead. On failure
// the old file is untouched and the sibling is removed.
std::optional<Status> link_file_atomic(int fd, const std::string& path, const AtomicWriteOptions& opts = {});

// The folder part of a path ("" when there is none, "/" for a top-level name).
std::string parent_of(std::string_view path);

// A path of any length in the form the *at calls take: `dir` and `rest` name
// what the path names. A path shorter than PATH_MAX stays whole (dir is
// AT_FDCWD); a longer one has its leading folders opened (O_PATH), a piece
// shorter than PATH_MAX at a time, each relative to the one before, so the
// kernel resolves it as it would resolve the whole path.
struct AtPath {
    Fd held;  // the folder `dir` names, for a long path
    int dir;
    std::string rest;
};
// None (errno set) when the path holds a NUL byte, a piece can't be cut
// (one name of PATH_MAX bytes), or a leading folder can't be opened.
std::optional<AtPath> at_path(std::string_view path);
// The pieces at_path opens one after another: the path cut at "/" bytes into
// parts shorter than PATH_MAX; one part for a path shorter than PATH_MAX,
// none when a part can't be cut that short.
std::vector<std::string_view> path_pieces(std::string_view path);

}  // namespace kestrin::fs
