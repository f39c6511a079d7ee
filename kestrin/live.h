#pragma once
// The live name index: an immutable index image plus what changed since.
//
// A Live owns one index::Index and lays two things over it without writing
// to the image:
//   hidden   one bit per index entry; a set bit hides the entry (deleted, or
//            superseded by an overlay record). Bits are only ever set.
//   overlay  path -> OEnt for every path added or changed since the build,
//            ordered by bytes so everything below a folder is one key range
//            (subtree_bounds), mirrored into `flat`: slots that name search
//            reads one by one (a free slot has mask 0 and an empty path;
//            freed slots are reused last in, first out).
// Readers see the index entries whose bit is clear plus the overlay.
//
// Changing folders flow through two steps: `fetch` relists a folder from disk
// (read-only on the Live; new subfolders are scanned whole here), `apply`
// merges the result. The engine runs `fetch`, `changed_dirs` and `to_listings`
// under its shared lock and `apply` (and every other mutator) under its
// exclusive lock; a Live has no locks of its own.
//
// Paths are absolute byte strings without a trailing "/" (the root is "/"),
// made with `join`, compared byte by byte, never decoded.
//
//     Live live = Live::lazy(std::move(index));
//     Fetched f = live.fetch("/home/ann/src", false);   // shared lock
//     bool relist_all = live.apply(std::move(f));       // exclusive lock

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/index.h"
#include "kestrin/walk.h"

namespace kestrin::query {
class NameCache;
}

namespace kestrin::live {

// One overlay record.
struct OEnt {
    uint64_t size = 0;   // bytes, as listed or as lstat returned it
    uint64_t mask = 0;   // index::name_mask of the last path component
    uint32_t mtime = 0;  // Unix seconds, clamped to 0..0xFFFFFFFF
    uint32_t slot = 0;   // slot in Flat; filled in by put
    uint8_t kind = 0;    // walker flags: kind in bits 0-1, walk::kHidden, walk::kMountPoint
    int8_t bias = 0;     // bias of the nearest ancestor folder the index holds; filled in by put

    bool operator==(const OEnt&) const = default;
    // A folder that is not a mount point.
    bool plain_folder() const { return (kind & 0x0b) == 1; }
};

// The overlay in slots, as name search reads it.
struct Flat {
    std::vector<uint64_t> masks;                     // per slot; 0 for a free slot
    std::vector<std::pair<std::string, OEnt>> ents;  // per slot; empty path for a free slot
    std::vector<uint32_t> free_slots;                // used last in, first out

    // Frees a slot: mask 0, empty path, onto free_slots.
    void clear(uint32_t slot);
};

// One relisted folder: what fetch found, for apply to merge.
struct Fetched {
    std::optional<OEnt> oent;              // the folder itself (recursive relist, or a plain one whose listing failed)
    std::string path;                      // no trailing "/" (the root stays "/")
    std::optional<walk::Listing> listing;  // direct entries (plain relist only)
    // Whole scans (scan_with) of new folders: for a recursive relist the folder
    // itself, for a plain one each child folder that must be added whole.
    absl::flat_hash_map<std::string, std::vector<walk::Listing>> subtrees;
    bool recursive = false;  // replace the folder's whole subtree
    bool skipped = false;    // under walk::SKIP; nothing else is filled
};

// parent + "/" + name; no "/" is added after the exact parent "/".
std::string join(std::string_view parent, std::string_view name);
// [low, high): the key range of everything strictly below `path`.
std::pair<std::string, std::string> subtree_bounds(std::string_view path);
// One path as an overlay record (links not followed; only kind bits 0-1 set).
// None for a NUL byte or any failure.
std::optional<OEnt> lstat(std::string_view path);

class Live {
public:
    // Takes ownership of a loaded or built index: nothing hidden, empty overlay,
    // event_id from the index header, stamp = the index's build time.
    static Live lazy(index::Index index);
    // What this Live holds now, for reading at length without the engine's
    // lock while it changes: the image shared, hidden bits and overlay copied.
    // It has no slots and no name cache, so name search must not read it.
    Live snapshot() const;
    Live(Live&&) noexcept;
    Live& operator=(Live&&) noexcept;
    ~Live();

    // ---- merging (exclusive lock)

    // Merges one relisted folder. True only for a recursive relist of "/",
    // which changes nothing: the caller relists changed_dirs instead.
    bool apply(Fetched fetched);
    // Inserts or replaces one record (its slot and bias are filled in).
    void put(std::string path, OEnt record);
    // Puts a record and, for a plain folder, its whole subtree from `listings`
    // (a scan_with result), scanning the folder now when none are given.
    void add_new(const std::string& path, OEnt record, std::optional<std::vector<walk::Listing>> listings);
    // Removes a path and everything below it (index and overlay).
    void remove_path(const std::string& path);
    // Hides an index entry and, for an index folder, its whole subtree.
    void kill_subtree(uint32_t entry);
    // Removes a path and everything below it from the overlay only.
    void drop_over_subtree(const std::string& path);

    // ---- reading (shared lock)

    // A folder's current children by name: the entry id for a child held by
    // the index, none for one held by the overlay.
    absl::flat_hash_map<std::string, std::optional<uint32_t>> current_children(std::string_view folder) const;
    // Relists one folder (trailing "/" stripped). Scans new subfolders whole on
    // pools of 4 threads; never changes the Live. A scan cut short by `stop`
    // leaves the result incomplete: it must not be applied.
    Fetched fetch(std::string_view folder, bool recursive, std::stop_token stop = {}) const;
    // Every known folder (index and overlay, plus "/") whose modification time
    // is at least `since` (Unix seconds), sorted by bytes. Stats on 12 threads.
    std::vector<std::string> changed_dirs(uint32_t since) const;
    // The merged tree as walker listings (index children before overlay
    // children in each folder), the input of a rebuild; none once `stop` is requested.
    std::vector<walk::Listing> to_listings(std::stop_token stop = {}) const;

    // Whether `path` is one of `roots`.
    bool is_root(std::string_view path) const;

    bool is_hidden(uint32_t entry) const { return (hidden[entry >> 6] >> (entry & 63)) & 1; }
    // The index entry at exactly `path` (no case folding, no empty components).
    std::optional<uint32_t> index_entry(std::string_view path) const;

    // ---- state, read directly by the engine and by name search
    index::Index index;
    std::vector<uint64_t> hidden;  // bit (id mod 64) of word id / 64
    uint64_t hidden_count = 0;
    std::map<std::string, OEnt, std::less<>> overlay;
    Flat flat;
    // Folders whose whole subtree was removed, replaced or added; the apply
    // loop takes it after each batch.
    std::vector<std::string> changed;
    absl::flat_hash_map<std::string, int8_t> bias_cache;
    std::unique_ptr<query::NameCache> name_cache;  // owned for name search; never read here
    uint64_t event_id = 0;                         // changes are merged up to this event id
    uint32_t stamp = 0;                            // Unix seconds up to which the overlay is known complete
    // The mount points whose file systems the index covers, sorted by bytes
    // (see walk::index_roots). A root is held as a plain folder: relists and
    // new-folder scans descend into it and graft the roots below them.
    std::vector<std::string> roots;

private:
    explicit Live(index::Index idx);
    // A scan of `folder` with the roots below it grafted in.
    std::vector<walk::Listing> scan(const std::string& folder, std::stop_token stop) const;
    bool set_hidden(uint32_t entry);
    bool index_folder(uint32_t entry) const { return index.folder_of(entry).has_value(); }
};

}  // namespace kestrin::live
