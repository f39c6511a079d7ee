#pragma once
// File primitives of the file manager: a copy that reports progress and can be
// stopped, a move that falls back to copying across devices, merging one
// folder into another, folder sizes, new folders, free names, duplicates, name
// splitting and running a helper program.
//
// Guarantees (every function here):
// - Nothing already on disk is replaced by a rename: renames go through
//   rename_noreplace, and a name taken meanwhile gives an error (or the next
//   free name where the operation picks names itself).
// - Copies are written under a hidden temporary name beside the destination,
//   synced, and only then renamed into place; a failed or stopped copy removes
//   only that temporary item.
// - Nothing follows a symbolic link except where a comment says so; removal
//   never leaves the device of the item it removes.
// - Paths are bytes; names are never re-encoded.
// Costs: blocking calls, meant for background threads or a job's worker; the
// short ones (split, parent, same_file, free_name) are fine on the main thread.
// No state of their own but the folder of the copies' records (behind a lock).
// Errors are kestrin::Error values whose text is shown unchanged; a failed
// system call reads "{description} (os error N)".

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/result.h"

namespace fileops {

// The shared record of one copy or move job. The primitives only raise `done`
// and read `cancelled`.
struct Progress {
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> cancelled{false};
    // Set by a job that finds out only once running that it counts items
    // (steps), not bytes.
    std::atomic<bool> counts_items{false};
    // Sockets inside copied folders, which can't be copied and were left
    // out, as source paths. Only the thread doing the work touches it.
    std::vector<std::string> left_out;
};

// One item of a transfer plan.
struct Item {
    std::string from;
    std::string to;
    bool copy = false;
    bool conflict = false;

    bool operator==(const Item&) const = default;
};

// The answer for a conflicting item.
enum class Resolve : std::uint8_t { KeepBoth = 0, Replace = 1, Merge = 2 };

// What a transfer job did: moved pairs and made paths in the order done.
struct Done {
    std::vector<std::pair<std::string, std::string>> moves;
    std::vector<std::string> made;
    bool merged = false;
};

// Which file a path named at one moment: device and inode number.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;

    bool operator==(const Identity&) const = default;
};

// The identity of what sits at `path` (lstat: a link is itself); none when
// nothing is there or it can't be examined.
std::optional<Identity> identity_of(const std::string& path);

// Identity plus what tells whether a file changed since it was looked at.
struct Stamp {
    Identity id;
    mode_t mode = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;

    bool operator==(const Stamp&) const = default;
};
std::optional<Stamp> stamp_of(const std::string& path);

// ---- errors ----------------------------------------------------------------

// "{strerror} (os error N)" with sys_errno set.
kestrin::Error sys_error(int err);
// "Stopped." (code Cancelled).
kestrin::Error stopped_error();
// "An item named “name” already exists in “folder”." (sys_errno EEXIST).
kestrin::Error taken_error(const std::string& path);
// True for an error that says the destination name was taken (EEXIST).
bool is_taken(const kestrin::Error& error);
// The text of a job's error about the item at `path`: "“name” couldn't be
// {done}: {error}" ("copied", "moved", ...); unchanged when it already names
// the item, and for "Stopped.".
std::string failed_item_text(const std::string& path, std::string_view done, const kestrin::Error& error);

// The path as a NUL-terminated string for a system call (the string's own
// buffer); the error "bad path" when it holds a NUL byte.
kestrin::Result<const char*> cstr(const std::string& path);

// ---- the file-system seam ---------------------------------------------------

// The system calls through which the primitives change files, so tests can
// inject faults (EXDEV, EEXIST, ENOSPC after N bytes, EINVAL for the rename
// flags) or act between a check and a rename. Each returns what the system
// call returns and leaves errno set on failure.
class Fs {
public:
    virtual ~Fs() = default;
    virtual int renameat2(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags);
    virtual int linkat(int old_dir, const char* old_name, int new_dir, const char* new_name, int flags);
    // ioctl FICLONE: the whole of src into dst.
    virtual int ficlone(int dst, int src);
    virtual ssize_t copy_file_range(int in, off_t* in_off, int out, off_t* out_off, size_t len);
    virtual ssize_t pwrite(int fd, const void* buf, size_t len, off_t offset);
    virtual int fsync(int fd);
    // Moves the item to the Trash; gives its new path or the error text.
    virtual kestrin::Result<std::string> trash(const std::string& path);
};

// The seam in use on this thread: the real system unless a ScopedFs is alive.
Fs& fs();

// Makes `replacement` the seam of the current thread while it lives.
class ScopedFs {
public:
    explicit ScopedFs(Fs& replacement);
    ~ScopedFs();
    ScopedFs(const ScopedFs&) = delete;
    ScopedFs& operator=(const ScopedFs&) = delete;

private:
    Fs* previous_;
};

// ---- the no-clobber layer ----------------------------------------------------

// Renames without ever replacing: renameat2(RENAME_NOREPLACE). Where the file
// system lacks the flag (EINVAL), a non-folder is hard-linked to the new name
// and then unlinked (the link fails when the name is taken); a folder is
// checked with lstat and renamed, which leaves a short window where a folder
// appearing at `to` could be replaced (only when empty: rename(2) refuses to
// replace a folder that holds anything). A taken name gives taken_error.
kestrin::Status rename_noreplace(const std::string& from, const std::string& to);

// Swaps the two items atomically (RENAME_EXCHANGE). EINVAL or ENOSYS comes
// back as an error for callers that have a slower way.
kestrin::Status exchange(const std::string& a, const std::string& b);

// Removes the item and, for a folder, everything in it, working through
// folder fds (O_NOFOLLOW): a symbolic link is removed, never followed; a
// mount point below the item (another device) is left alone and makes the
// removal fail. Read-only folders of the user are made writable to empty
// them. The first failure is returned; what was removed before stays removed.
kestrin::Status remove_tree(const std::string& path);

// fsync of the item at path (a file or folder), and of the folder holding it.
kestrin::Status sync_path(const std::string& path);
kestrin::Status sync_parent(const std::string& path);

// A fresh hidden name in `folder` for staging ("{folder}/.tolvane-tmp-{random}");
// nothing is created.
std::string temp_name_in(const std::string& folder);

// True when `path` is `folder` or lies inside it, judged by canonical paths
// and by the (device, inode) chain of path's parents up to the root, so links
// and bind mounts don't hide it. A path or folder that doesn't exist yet is
// judged by its nearest existing parent.
bool lies_inside(const std::string& path, const std::string& folder);

// ---- copies cut off ----------------------------------------------------------

// While a copy is made under its temporary name, a record in `folder` (made
// 0700 when missing) names it and where it goes, held locked by this process.
// A run that ends abruptly leaves the record behind, and a later run removes
// the half-made copy with remove_unfinished. An empty folder keeps no records
// (the default).
void keep_staging_records(std::string folder);

// The record of one temporary copy, for as long as it lives.
class StagingRecord {
public:
    StagingRecord(const std::string& temp, const std::string& to);
    ~StagingRecord();
    StagingRecord(const StagingRecord&) = delete;
    StagingRecord& operator=(const StagingRecord&) = delete;

private:
    std::string path_;
    int fd_ = -1;
};

struct UnfinishedCopy {
    std::string temp;  // the half-made copy, now removed
    std::string to;    // where it was going
};
// Removes the temporary copies of records no running process holds (only
// hidden staging names beside their destination) and drops those records;
// answers the copies it removed.
std::vector<UnfinishedCopy> remove_unfinished();

// ---- copy and move -----------------------------------------------------------

// Copies `from` (a folder with everything in it) to `to`, which must not exist.
// Items inside it under a staging name (another copy still being made there)
// are left out, by moves and merges too. The copy never follows symbolic links
// (copied as links), recreates FIFOs, refuses devices, leaves out the sockets
// inside a folder (listed in progress.left_out; a socket alone is refused),
// clones or copies data in 1 MiB steps keeping holes, and keeps modes, times,
// extended attributes and (best effort) the owner. It is made under a hidden
// temporary name in to's folder, synced, then renamed into place without
// replacing anything. progress.done is raised as data flows and ends at no
// less than its value at the start plus the size of `from`. A set cancel flag
// stops it with stopped_error; a file written to while it is copied gives the
// error "“name” changed while it was copied."; any failure removes the
// temporary copy only. A folder can't be copied into itself: the error "“name”
// can't go inside itself.".
kestrin::Status copy_tracked(const std::string& from, const std::string& to, Progress& progress);

// Like copy_tracked but leaves the finished copy under a temporary name in
// the folder of `to` and returns that path (synced); `to` may exist, only its
// folder is used. progress.done grows as data flows, without copy_tracked's
// final raise. The caller renames the copy into place (rename_noreplace,
// replace_with) or removes it with remove_tree.
kestrin::Result<std::string> copy_staged(const std::string& from, const std::string& to, Progress& progress);

// Puts the item at `staged` in place of the existing item at `to`: exchanged
// atomically where the file system can, else `to` is renamed aside first and
// put back when the second rename fails. Returns where the old item is now (a
// hidden name in to's folder), for the caller to trash.
kestrin::Result<std::string> replace_with(const std::string& staged, const std::string& to);

// Moves `from` to `to` without replacing anything there. Within a device it is
// one rename and done grows by the item's size. Across devices the item is
// copied (as copy_tracked does), synced and renamed into place, and then only
// the source entries that were copied and have not changed since are removed;
// entries added or changed meanwhile stay, with the error "Copied “x”, but the
// original couldn't be removed: …"; so do the sockets the copy left out. A
// folder holding a mount point is not moved across devices. `placed`, when given, is set to whether the item now exists
// at `to` (also after that error, so the caller can record it).
kestrin::Status move_tracked(const std::string& from, const std::string& to, Progress& progress,
                             bool* placed = nullptr);

// What a merge did, in order, for undo: moves (including each replaced item's
// trip to the Trash, before the move or copy that replaced it) and made paths.
struct MergeLog {
    std::vector<std::pair<std::string, std::string>> moves;
    std::vector<std::string> made;
};

// Merges the folder `from` into the folder `to`, level by level: folders meet
// folders recursively (a package is replaced whole), every other collision is
// replaced: the incoming item is first made ready under a temporary name, then
// the old one goes to the Trash (from its own name, so its Trash record
// names it), then the new one is renamed into place without replacing. A
// failure before that keeps the old item; a failure after it leaves the old
// item in the Trash and takes the new one back. copy true copies, false moves
// (and removes the emptied source folders). Both must be real folders, not
// links, and neither may lie inside the other. Checks the cancel flag before
// each entry; stops at the first failure, keeping what was done.
kestrin::Status merge_into(const std::string& from, const std::string& to, bool copy, Progress& progress,
                           MergeLog* log = nullptr);

// ---- sizes and names ---------------------------------------------------------

struct FolderSize {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;

    bool operator==(const FolderSize&) const = default;
};

// Logical bytes and entry count below `folder` (the folder itself not
// counted), without following links; stops early when `cancel` is set.
FolderSize folder_size(const std::string& folder, const std::atomic<bool>& cancel);

// The first candidate path in `folder` at which nothing exists (lstat), from
// "stem", "stem 2", "stem 3", … each followed by ".ext" when ext is not empty.
// The stem is shortened on a UTF-8 character boundary so that every candidate
// fits in NAME_MAX bytes.
std::string free_name(const std::string& folder, std::string_view stem, std::string_view ext);

// The n-th candidate name (n from 1) of that rule, without the folder.
std::string candidate_name(std::string_view stem, std::string_view ext, std::uint64_t n);

// The same candidates, but each is handed to `create`, which makes the item
// exclusively and returns 0 or an errno; EEXIST moves on to the next candidate.
// Returns the path created, or the first other error.
kestrin::Result<std::string> claim_free_name(const std::string& folder, std::string_view stem, std::string_view ext,
                                             const std::function<int(const std::string& candidate)>& create);

// Creates "untitled folder" (then "untitled folder 2", …) in `folder`.
kestrin::Result<std::string> new_folder(const std::string& folder);

// Copies each item beside itself as "{stem} copy.{ext}" (then "… copy 2" …);
// the copies' paths in order, or the first error (earlier copies stay). A set
// cancel flag of `progress` stops it with stopped_error; the copy being made
// then goes with its hidden temporary item.
kestrin::Result<std::vector<std::string>> duplicate(const std::vector<std::string>& paths);
kestrin::Result<std::vector<std::string>> duplicate(const std::vector<std::string>& paths, Progress& progress);

// (stem, extension) of the path's last component: split at the last "." that
// is not the first character, unless the path is a folder (following links)
// that is not a package. Bytes, not re-encoded.
std::pair<std::string, std::string> split(const std::string& path);

// The path without its last component; "no enclosing folder" for "/" and "".
kestrin::Result<std::string> parent(const std::string& path);

// True when both paths name one file (lstat of each; device and inode equal).
bool same_file(const std::string& a, const std::string& b);

// The longest file name, in bytes, the file system of `folder` takes
// (pathconf; NAME_MAX when it doesn't say). One system call.
std::size_t name_max(const std::string& folder);
// The notice for a name longer than that: "The name is too long: names here
// can be at most {max} bytes, and this one is {n}. Please choose a shorter
// name."; none when the name fits.
std::optional<std::string> name_too_long(const std::string& folder, const std::string& name);

// ---- helper programs ---------------------------------------------------------

struct Command {
    std::string program;            // absolute path; never looked up, never a shell
    std::vector<std::string> args;  // argv[1..]
    std::string cwd;                // working folder of the child; empty: ours
};

// Runs the command with stdin and stdout on /dev/null and stderr captured,
// and waits for it. A status other than 0 (or a signal) gives an error whose
// text is the error output, decoded leniently and trimmed; a start failure
// gives the system error.
kestrin::Status run(const Command& command);

}  // namespace fileops
