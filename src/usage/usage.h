#pragma once
// usage::Node, the tree of sizes the Disk Usage window draws, and the folder
// walk that builds it from the disk.
//
// The walk stays on the device of its root, never follows symbolic links and
// reads each folder's entries before it closes the folder again, so deep
// trees cost neither file descriptors nor stack. Folders are read in
// parallel on TBB's workers (or on the calling thread alone with one
// thread). Folders that cannot be read count as empty and are counted in
// Progress::unreadable so the window can say so.
//
// Sizes (Count): by default a file counts its length; from 64 MiB on, the
// smaller of its length and its allocated blocks x 512 (sparse files); hard
// links count at every place they appear; a symbolic link counts itself.
// Counted as on the disk (Count::Disk, as du counts), every file and folder
// counts its allocated blocks x 512 (a folder's own in own_bytes), a sparse file only what is written, and
// a file with several hard links once, where the walk meets it first; such a
// tree never holds more than its device.
//
// Bounds: every folder keeps at most its 200 largest non-empty children,
// nodes below the second level smaller than a thousandth of the total are
// folded, and the tree is at most seven levels deep.
//
// walk blocks; any thread. Progress is shared with a reader thread.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace usage {

inline constexpr std::uint64_t kLargeFile = 67'108'864;  // 64 MiB
inline constexpr std::size_t kChildren = 200;
inline constexpr std::uint64_t kDepth = 7;

struct Node {
    std::string name;
    std::string path;
    std::vector<Node> children;  // largest first
    std::uint64_t bytes = 0;     // the whole subtree
    std::uint64_t items = 0;     // files and folders below, the node not counted
    std::uint64_t folded_bytes = 0;
    std::uint64_t own_bytes = 0;  // a folder's own blocks (Count::Disk), in `bytes`, in no child
    std::uint64_t folded_items = 0;
    bool is_folder = false;

    // Cuts the children: largest first, at most 200, none below the
    // threshold (total / 1000 from depth 2 on when that is above 1, else 1).
    void keep(std::uint64_t depth, std::uint64_t total);
    // keep, then prune the kept children one level deeper; from depth 6 on
    // the kept children lose their own children.
    void prune(std::uint64_t depth, std::uint64_t total);
    // Folds every child into this node.
    void fold_all();
};

// The size a file counts by length.
std::uint64_t counted_size(std::uint64_t length, std::uint64_t blocks);
// The space allocated blocks take on the disk.
std::uint64_t disk_size(std::uint64_t blocks);

// The last component of a path as text (invalid UTF-8 replaced); the root
// file system's name for "/" and anything that is not a plain name.
std::string display_name(std::string_view path);

// The names of a path between its slashes (repeated slashes and a leading or
// trailing one give no empty names); views into `path`.
std::vector<std::string_view> components(std::string_view path);

struct Progress {
    std::atomic<std::uint64_t> items{0};       // entries examined so far
    std::atomic<std::uint64_t> unreadable{0};  // folders that could not be read
    std::atomic<bool> cancel{false};
};

enum class Count {
    Length,  // a file's length (large sparse files their allocated space)
    Disk,    // the space taken on the disk
};

struct Options {
    unsigned threads = 0;  // 0: TBB's default; 1: the calling thread alone
    // Runs on the reading thread before each folder is read (for tests).
    std::function<void()> on_folder = {};
    Count count = Count::Length;
};

// Puts the calling thread in the idle I/O class for its lifetime (it reads
// the disk only when nobody else does) and restores the class it had. Does
// nothing where the system refuses. The walk reads every folder this way.
class IdleIo {
public:
    IdleIo();
    ~IdleIo();
    IdleIo(const IdleIo&) = delete;
    IdleIo& operator=(const IdleIo&) = delete;

private:
    int saved_ = -1;
};

// The calling thread's I/O scheduling class: 0 none, 1 real time, 2 best
// effort, 3 idle; -1 when it cannot be read.
int io_class();

// The tree of `path`; none when the path cannot be examined or the walk
// was cancelled.
std::optional<Node> walk(const std::string& path, Progress& progress, Options options = {});

// The bytes of everything at `path` (a file's own counted size), walked on
// one device; none when it cannot be examined or the walk was cancelled.
std::optional<std::uint64_t> bytes_of(const std::string& path, Progress& progress, Options options = {});

}  // namespace usage
