#pragma once
// Volume walker: lists a folder tree into flat per-folder listings.
//
// A walk hands out one Listing per folder it reached. Folder ids are given as
// the walker descends: the root is 0, every folder descended into gets the
// next id of a shared counter, and an entry's `dir` names the listing of its
// contents. Every id from 0 to the highest one has exactly one listing (an
// empty one where the folder couldn't be read).
//
// Linux: getdents64 for names, one statx per entry (type, size, mtime, mount
// id), folders opened relative to their parent's descriptor with O_NOFOLLOW
// and, through openat2, RESOLVE_NO_XDEV (a mount that appeared since its entry
// was examined fails the open instead of being crossed).
// A walk never follows a symbolic link and never crosses into another mount:
// a folder on a different mount, or a mount trigger, is an entry flagged
// kMountPoint and is not descended. `scan_volume` walks "/" and grafts each
// local persistent mount on top (see index_roots).
//
// kHidden is the file system's hidden mark, which on Linux is a name listed in
// the folder's `.hidden` file. A leading dot is NOT flagged here: ranking
// already reads it from the name, and flagging it too would count it twice.
//
// Cost: one open per folder (plus a statx of it where openat2 is refused or
// statx gives no mount id), a few getdents64 calls per folder into a
// 256 KiB per-thread buffer, and one statx per entry (or, with use_ring, one
// io_uring_enter per batch of up to 128 entries).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::walk {

inline constexpr uint32_t kNoDir = 0xFFFFFFFF;

// Kind in bits 0-1 of Ent::flags.
enum class Kind : uint8_t { File = 0, Folder = 1, Symlink = 2, Other = 3 };

inline constexpr uint8_t kKindMask = 0x03;
inline constexpr uint8_t kHidden = 0x04;      // the item is hidden
inline constexpr uint8_t kMountPoint = 0x08;  // the folder is a mount point
inline constexpr uint8_t kEmptyMark = 0x80;   // walker-internal; cleared before a listing leaves the walker

// One entry of a listing.
struct Ent {
    uint64_t size = 0;        // bytes of a file; 0 for folders or when unknown
    uint32_t name_off = 0;    // offset of the name in Listing::names
    uint32_t mtime = 0;       // Unix seconds clamped to [0, 0xFFFFFFFF]; 0 when unknown
    uint32_t dir = kNoDir;    // listing id of this folder's contents, or kNoDir
    uint16_t name_len = 0;    // bytes of the name
    uint8_t flags = 0;        // Kind in bits 0-1, kHidden, kMountPoint

    Kind kind() const { return static_cast<Kind>(flags & kKindMask); }
};

// One listed folder: the entries' names back to back, with no separator.
struct Listing {
    std::string names;
    std::vector<Ent> entries;
    uint32_t dir = 0;

    std::string_view name(const Ent& e) const { return std::string_view(names).substr(e.name_off, e.name_len); }
};

// ---- Process-wide state -------------------------------------------------

// Folders a walk must never open. Unset until `set` is called once; after that
// it never changes. A path is skipped when it equals an entry or lies below one.
class SkipList {
public:
    SkipList() = default;
    SkipList(const SkipList&) = delete;
    SkipList& operator=(const SkipList&) = delete;
    ~SkipList() { delete list_.load(std::memory_order_acquire); }

    // Sets the list; false (and no change) when it was already set.
    bool set(std::vector<std::string> paths);
    // The list, or nullptr while unset. Acquire load; the list is immutable.
    const std::vector<std::string>* get() const { return list_.load(std::memory_order_acquire); }
    bool skips(std::string_view path) const;

private:
    std::atomic<const std::vector<std::string>*> list_{nullptr};
};

// Folders the system refused to open (EACCES or EPERM), in the order met; a
// path may repeat. Walks record them only while they track paths, that is
// under a non-empty skip list. Lock `mutex` to read or append; the engine holds it across
// its own read-modify-write runs.
struct Denied {
    std::mutex mutex;
    std::vector<std::string> paths;

    void push(std::string path);
    std::vector<std::string> snapshot();
};

extern SkipList SKIP;
extern Denied DENIED;
// Foreground work in progress; yielding walks wait (at most ~2 s per folder)
// while it is non-zero. Relaxed atomics.
extern std::atomic<uint64_t> HOLD;
// Entries listed by yielding walks, summed over the life of the process.
extern std::atomic<uint64_t> LISTED;

inline constexpr size_t kBufSize = 262144;

// The per-thread listing buffer: allocated zero-filled on first use, reused
// for every getdents64 call of that thread, freed with the thread.
struct ThreadBuf {
    std::unique_ptr<char[]> data;
    std::span<char> get();
};
extern thread_local ThreadBuf BUF;

// ---- Reading metadata ------------------------------------------------------

// How a thread reads entries' metadata: one statx call per entry, or
// IORING_OP_STATX through an io_uring of its own. The ring is off unless asked
// for: the kernel runs that operation on io-wq worker threads only, and the
// hand-over to them cost as much CPU as the system calls it saves or more
// (bench/README.md). Once refused (io_uring_disabled, a seccomp filter, a
// kernel without it or its statx operation) it is given up for the whole
// process. Both ways list the same entries.
enum class StatWay : uint8_t { Ring, Statx };

// The calling thread's way, setting its ring up when it is wanted and none was
// tried on this thread yet.
StatWay stat_way();

// Whether later reads go through the ring where the system allows it.
void use_ring(bool on);

// ---- Walking ---------------------------------------------------------------

// Lists root and every folder below it on the same mount. The result always
// holds the root listing (dir 0), empty when root can't be opened, is skipped
// by SKIP, holds a NUL byte or passes through a symbolic link. The caller
// blocks. Without `yield` the walk runs in a TBB arena of `threads` slots
// (at most the processor count) on TBB's shared workers. With `yield` it runs
// on `threads` threads of its own at idle CPU and I/O priority, which wait for
// HOLD before each folder and count entries into LISTED. The order of
// listings carries no meaning: consumers go by `dir`. Once `stop` is
// requested no further folder is opened: the walk ends within one folder's
// listing per thread and its result is incomplete.
std::vector<Listing> scan_with(std::string_view root, unsigned threads, bool yield, std::stop_token stop = {});

// Whether background work lowers its priority (a yielding walk's threads to
// nice 10, the engine's verification to idle): yes, unless the environment
// holds KESTRIN_BACKGROUND_PRIORITY=normal. Test runs set it, so that a
// machine busy with other work cannot starve the index they wait for.
bool lower_background_priority();

// scan_with under the given skip list instead of SKIP (an empty list tracks
// no paths and skips nothing, like an unset SKIP).
std::vector<Listing> scan_skipping(std::string_view root, unsigned threads, bool yield,
                                   const std::vector<std::string>& skip);

// The folder's direct entries only (dir 0, every entry kNoDir); none when the
// folder is skipped, the path holds a NUL byte or the folder can't be opened.
// Runs on the caller's thread, never yields, never counts into LISTED.
std::optional<Listing> list_one(std::string_view folder);

// True when the item at path (links not followed) is a mount point or a mount
// trigger; false for a NUL byte or when it can't be examined.
bool is_mount(std::string_view path);

// True when `path` equals an entry of `list` or begins with one followed by "/".
bool skips(const std::vector<std::string>& list, std::string_view path);

// The errors that mean "the system refused": recorded in DENIED.
bool denied_errno(int err);

// ---- Roots and grafting ----------------------------------------------------

// One line of /proc/self/mountinfo (octal escapes such as \040 decoded).
struct MountInfo {
    uint32_t id = 0;
    uint32_t parent = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    std::string root;    // folder of the file system shown at `point` ("/" unless a bind mount)
    std::string point;   // where it is mounted
    std::string fstype;  // "ext4", "fuse.sshfs", ...
    std::string source;
};

// Lines that don't parse are left out.
std::vector<MountInfo> parse_mountinfo(std::string_view text);

// Disk file systems that keep their contents: ext2/3/4, xfs, btrfs, f2fs, zfs,
// bcachefs, jfs, reiserfs, nilfs2, vfat, exfat, ntfs, ntfs3, hfsplus. Left out:
// network (nfs, cifs, smb3), FUSE (fuse.*, sshfs), pseudo file systems (proc,
// sysfs, devtmpfs, cgroup, ...), tmpfs and ramfs (gone at reboot), overlay and
// squashfs (container layers and snap images that repeat other files), autofs.
bool local_persistent(std::string_view fstype);

// The folders a whole-disk index covers: "/" first, then each mount of a
// local persistent file system, parents before children. Left out as well: a
// mount that shows the same folder of a device as an earlier one, or a folder
// below one already covered (bind mounts), and a mount whose mount point lies
// inside a left-out mount (its entry is never listed, so it can't be grafted).
std::vector<std::string> index_roots(std::string_view mountinfo);

// Attaches `sub` (a scan whose root listing is dir 0) under the entry at
// `rel` (a path relative to tree's root, components separated by "/"). The
// entry must be a folder not descended (dir == kNoDir); it gets the new id of
// sub's root and loses kMountPoint. sub's ids are shifted above tree's highest
// id. False, and tree unchanged, when no such entry exists.
bool graft(std::vector<Listing>& tree, std::string_view rel, std::vector<Listing> sub);

// Scans roots[0], then each further root below it, and grafts them in order.
// Roots not below roots[0], or whose entry can't be found, are left out.
// `stop` as for scan_with.
std::vector<Listing> scan_roots(const std::vector<std::string>& roots, unsigned threads, bool yield,
                                std::stop_token stop = {});

// The whole disk: index_roots of /proc/self/mountinfo, scanned and grafted.
std::vector<Listing> scan_volume(unsigned threads, bool yield, std::stop_token stop = {});

}  // namespace kestrin::walk
