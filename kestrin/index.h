#pragma once
// File-name index: one immutable image of the whole indexed tree.
//
// An Index is built in memory from walker listings (`Index::build`), saved to
// index.bin (`save`) and mapped read-only again (`load`). Readers index the
// image bytes directly: no per-entry objects exist. The byte layout is described
// in kestrin/index/internal/format.h.
//
// Guarantees:
//  - An Index never changes after it is made; any number of threads may read it
//    without locks. Only the three side tables are computed later, each once.
//  - `load` checks the structure of every section and a checksum before it hands
//    out an Index, so every query below stays inside the image for ids below
//    the respective counts, whatever the file held.
//  - Ids: entry ids 0..entries()-1 (entry 0 is "/"), folder ids 0..folders()-1
//    (folder 0 is "/", folder ids ascend with entry ids), unique-name ids
//    0..names()-1 (name 0 is the empty name of "/").
//  - The children of a folder are one contiguous entry range sorted by name bytes;
//    the whole subtree of a folder is one contiguous entry range.
//
// Costs: build is O(n log n) in the entries, parallel on oneTBB; load maps the
// file and reads it once (checks); queries are O(log n) or O(depth) and do not
// allocate, except for compact names, paths and side tables.
//
//   auto idx = kestrin::index::Index::build(std::move(listings), event_id, now, home);
//   if (auto e = idx.lookup("/home/ann/notes.txt")) { std::string p; idx.path(*e, p); }
//   idx.save(dir + "/index.bin");
//   auto again = kestrin::index::Index::load(dir + "/index.bin");   // Result<Index>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/fs.h"
#include "kestrin/index/names.h"
#include "kestrin/index/tables.h"
#include "kestrin/result.h"
#include "kestrin/walk.h"

namespace kestrin::index {

// ---- The image -----------------------------------------------------------------

inline constexpr size_t kSectionCount = 24;
using SectionLens = std::array<uint64_t, kSectionCount>;

// Header counts from which every section size follows.
struct Counts {
    uint64_t entries = 1;                   // a
    uint64_t folders = 1;                   // b
    uint64_t names = 1;                     // c
    uint64_t blob_bytes = 0;                // d
    uint64_t runs = 1;                      // e
    uint64_t shift = 0;                     // s
    std::array<uint64_t, 7> block_words{};  // T0..T6
};
// Sizes in bytes of sections 0..23.
SectionLens section_lens(const Counts& counts);

// A name handed out by `uname`: borrowed from the image or expanded into an owned
// buffer. `readable()` bytes may be read from `data()` (the image tail for a
// borrowed name, at least 64 zero-padded bytes for an owned one), for wide loads.
class NameBytes {
public:
    NameBytes() = default;
    static NameBytes borrowed(const char* p, size_t len, size_t readable) { return NameBytes(p, len, readable); }
    static NameBytes owned(std::string expanded);
    // Owned names are zero-padded to at least this many readable bytes.
    static constexpr size_t kPad = 64;

    std::string_view view() const { return {data_, len_}; }
    const char* data() const { return data_; }
    size_t size() const { return len_; }
    size_t readable() const { return readable_; }
    bool is_owned() const { return buf_ != nullptr; }

private:
    NameBytes(const char* p, size_t len, size_t readable) : data_(p), len_(len), readable_(readable) {}
    std::shared_ptr<const std::string> buf_;
    const char* data_ = "";
    size_t len_ = 0;
    size_t readable_ = 0;
};

// Where a build keeps the image while it writes it.
struct BuildOptions {
    // Folder for an unnamed temporary file that takes each section as it is
    // written, so that the image and the working arrays are not held in memory
    // at once; once the arrays are freed the file is mapped and is the image,
    // until the index is dropped. Empty: the image is written in memory.
    std::string spill_dir;
    // Builds of fewer entries write in memory.
    uint64_t spill_from = 250'000;
    // Once stop is requested the build ends early and returns an index of "/" alone.
    std::stop_token stop{};
};

// ---- The handle ----------------------------------------------------------------------

class Index {
public:
    Index(Index&&) noexcept;
    Index& operator=(Index&&) noexcept;
    Index& operator=(const Index&) = delete;
    ~Index();

    // A second handle on the same image and side tables, which last as long
    // as either handle does.
    Index share() const { return Index(*this); }

    // Builds an image from walker listings (consumed). The listing with dir 0 is
    // "/"; an entry whose `dir` names a listing gets that listing as its contents.
    // Listings not reached from the root are ignored. A listing named by several
    // entries fills the one the depth-first numbering reaches first; the others
    // become folders without children. An entry whose `dir` names no listing is a
    // plain entry (a mount point, a skipped folder). Without a root listing the
    // index holds "/" alone. `home` steers the folder bias only. Event id and build
    // time are stored as given. Runs its parallel steps on oneTBB's pool; aborts
    // only when memory for the image can't be had, or the spill file, once its
    // room is claimed, can't be written or mapped. A spill folder where no file
    // can be made, or without room, leaves the image in memory.
    static Index build(std::vector<walk::Listing> listings, uint64_t event_id, uint32_t build_time,
                       std::string_view home, const BuildOptions& options = {});

    // Maps and checks an index file. Errors: NotFound/PermissionDenied/Io for the
    // file, Corrupt for anything whose structure or checksum doesn't hold.
    static Result<Index> load(const std::string& path);
    // Takes over a read-only mapping of an index file and checks it like load.
    static Result<Index> from_map(fs::Mapping mapping);
    // Checks an image held in memory (copied). Same checks as load.
    static Result<Index> from_bytes(std::string_view image);
    // The event id in the header of an index file, reading only its first 56 bytes.
    static std::optional<uint64_t> saved_event_id(const std::string& path);

    // Writes the image to the sibling "<stem>.tmp" (mode 0600), with this handle's
    // event id and build time in the header, flushes it, renames it over `path`
    // and flushes the folder. On failure `path` is untouched and the sibling removed;
    // a stop requested while it writes fails it with Cancelled. The first save of
    // an image built in a spill file links that file as the sibling instead of
    // writing a copy (where it can't be linked, a copy is written).
    Status save(const std::string& path, std::stop_token stop = {}) const;

    // The whole image (what save writes, apart from the event id and build time).
    std::string_view image() const { return {reinterpret_cast<const char*>(data_), image_len_}; }

    // ---- counts and header
    uint64_t entries() const { return counts_.entries; }
    uint64_t folders() const { return counts_.folders; }
    uint64_t names() const { return counts_.names; }
    uint64_t blob_bytes() const { return counts_.blob_bytes; }
    uint64_t runs() const { return counts_.runs; }
    const Counts& counts() const { return counts_; }
    uint64_t event_id() const { return event_id_; }
    // Changes the event id that save writes; call before the Index is shared.
    void set_event_id(uint64_t id) { event_id_ = id; }
    uint32_t build_time() const { return build_time_; }
    uint64_t name_blocks() const { return (counts_.names + 63) / 64; }
    uint64_t entry_words() const { return (counts_.entries + 63) / 64; }
    uint64_t summary_blocks() const { return (counts_.entries + 1023) / 1024; }
    // Byte offset of section i from the start of the image, and its size.
    uint64_t section_offset(size_t i) const { return offsets_[i]; }
    std::span<const uint8_t> section(size_t i) const { return {data_ + offsets_[i], lens_[i]}; }

    // ---- entries
    uint32_t name_id(uint32_t entry) const { return name_ids_.get(entry); }
    // Low four bits of the walker's flags: kind in bits 0-1, hidden, mount point.
    uint8_t flags(uint32_t entry) const { return (data_[offsets_[5] + entry / 2] >> ((entry & 1) * 4)) & 0x0F; }
    walk::Kind kind(uint32_t entry) const { return static_cast<walk::Kind>(flags(entry) & 3); }
    uint32_t size_code(uint32_t entry) const { return sizes_.get(entry); }
    uint64_t size(uint32_t entry) const { return decode_size(size_code(entry)); }
    uint32_t mtime(uint32_t entry) const { return mtimes_.get(entry); }
    // Folder id of the folder holding the entry (0 for entry 0).
    uint32_t parent_folder(uint32_t entry) const;
    // The entry's name.
    NameBytes entry_name(uint32_t entry) const { return uname(name_id(entry)); }

    // ---- folders
    uint32_t folder_entry(uint32_t folder) const { return folder_entries_.get(folder); }
    uint32_t first_child(uint32_t folder) const { return first_children_.get(folder); }
    uint32_t child_count(uint32_t folder) const { return child_counts_.get(folder); }
    uint32_t subtree_end(uint32_t folder) const { return subtree_ends_.get(folder); }
    uint32_t folder_parent(uint32_t folder) const { return folder_parents_.get(folder); }
    int8_t folder_bias(uint32_t folder) const { return static_cast<int8_t>(data_[offsets_[15] + folder]); }
    // Folder id of a folder entry; none for an entry that is not a listed folder.
    std::optional<uint32_t> folder_of(uint32_t entry) const;

    // Number of folders whose entry id is below `entry` (a folder entry's folder id).
    uint64_t dirs_before(uint32_t entry) const;
    // Entry-id range [first, end) of a folder's direct children.
    std::pair<uint32_t, uint32_t> children(uint32_t folder) const;
    // Folder-id range [first, end) of all folders strictly below a folder.
    std::pair<uint32_t, uint32_t> descendants(uint32_t folder) const;
    // Entry-id range [first, end) of everything below a folder.
    std::pair<uint32_t, uint32_t> subtree(uint32_t folder) const { return {first_child(folder), subtree_end(folder)}; }

    // Clears `out` and writes the entry's absolute path ("/" for entry 0).
    void path(uint32_t entry, std::string& out) const;
    std::string path(uint32_t entry) const {
        std::string s;
        path(entry, s);
        return s;
    }
    // The entry at an absolute path; empty components are skipped. An exact name
    // wins; otherwise the first child equal under ASCII case folding.
    std::optional<uint32_t> lookup(std::string_view path) const;

    // ---- unique names
    NameBytes uname(uint32_t name) const;
    // The same bytes without an allocation per name: a name stored in token
    // form is expanded into `scratch` (zero-padded like an owned name), which
    // must outlive the result; the next call may overwrite it.
    NameBytes uname(uint32_t name, std::string& scratch) const;
    // Stored bytes of a unique name inside the blob (raw or token form).
    std::string_view stored_name(uint32_t name) const;
    // For loops that read names some names ahead: prefetch a name's offset,
    // then, once that is in cache, the start of its stored bytes.
    void prefetch_name_offset(uint32_t name) const { __builtin_prefetch(data_ + offsets_[2] + 2 * uint64_t{name}); }
    void prefetch_name_bytes(uint32_t name) const { __builtin_prefetch(data_ + offsets_[3] + name_offset(name)); }
    // Entries carrying the name: positions [first, end) of `posting(pos)`, ordered
    // by their parent folder's bias (highest first), then entry id.
    std::pair<uint32_t, uint32_t> postings(uint32_t name) const {
        return {posting_starts_.get(name), posting_starts_.get(uint64_t{name} + 1)};
    }
    uint32_t posting(uint32_t pos) const { return postings_.get(pos); }
    int8_t best_bias(uint32_t name) const { return static_cast<int8_t>(data_[offsets_[19] + name]); }
    uint32_t name_key(uint32_t name) const {
        uint32_t k;
        std::memcpy(&k, data_ + offsets_[20] + uint64_t{name} * 4, 4);
        return k;
    }
    uint8_t ext_slot(uint32_t name) const { return data_[offsets_[21] + name]; }
    // Key of extension slot 0..255 (all zero for unused slots).
    ExtKey ext_table(unsigned slot) const;
    // The slot of an extension key in this index; kExtOther when absent.
    uint8_t find_ext(const ExtKey& key) const;
    // Column `feature` (0..147) of the name feature bitmaps: name_blocks() words.
    std::span<const uint64_t> feature_column(unsigned feature) const;

    // Entry block j (1024 entries): largest size code, smallest and largest mtime,
    // kinds present (bit k for kind k).
    struct Summary {
        uint32_t max_size, min_mtime, max_mtime, kinds;
    };
    Summary summary(uint64_t block) const;

    // Raw views for hot loops.
    FixedView name_id_view() const { return name_ids_; }
    BlockView size_view() const { return sizes_; }
    BlockView mtime_view() const { return mtimes_; }

    // ---- side tables (computed once, on first use, any thread)
    const ClassCounts& class_counts() const;
    const ByKey& by_key() const;
    const MemoPlan& memo_plan() const;
    // Per unique name: the day of its newest entry (mtime / 86400 rounded up,
    // so never older than the entry); 0 for a name without entries. Built by
    // prefault or the first call; the other form does not build it.
    const std::vector<uint16_t>& newest_days() const;
    const std::vector<uint16_t>* newest_days_if_built() const;
    // Warms the image pages of the name and parent sections and computes the side tables.
    void prefault() const;

    // Folder hits spread over the entry window [lo, hi): for each (key, entry)
    // whose entry is a folder with subtree entries inside the window, appends
    // (key, folder, count of those entries).
    void spread(std::span<const std::pair<int32_t, uint32_t>> hits, uint32_t lo, uint32_t hi,
                std::vector<Spread>& out) const;

private:
    struct Storage;
    struct Tables;
    Index() = default;
    Index(const Index&) = default;  // share()
    // `sealed`: the builder has just written the checksum of these very bytes,
    // so only the structure is checked.
    static Result<Index> adopt(std::unique_ptr<Storage> storage, size_t len, bool sealed = false);
    // save's way for an image that is its unnamed spill file: nullopt when there
    // is none, it was linked already, or it can't be linked at `path`.
    std::optional<Status> save_spill_file(const std::string& path, std::string_view header,
                                          const fs::AtomicWriteOptions& opts) const;
    void bind();
    // Where unique name i's stored bytes begin in the blob; i may be the name count.
    uint64_t name_offset(uint64_t i) const {
        uint16_t delta;
        uint32_t base;
        std::memcpy(&delta, data_ + offsets_[2] + 2 * i, 2);
        std::memcpy(&base, data_ + offsets_[1] + 4 * (i >> static_cast<unsigned>(counts_.shift)), 4);
        return uint64_t{base} + delta;
    }

    std::shared_ptr<Storage> storage_;
    std::shared_ptr<Tables> tables_;
    const uint8_t* data_ = nullptr;
    size_t image_len_ = 0;   // bytes of the image (the file may be longer)
    size_t mapped_len_ = 0;  // bytes readable from data_
    Counts counts_;
    std::array<uint64_t, kSectionCount> offsets_{};
    SectionLens lens_{};
    uint64_t event_id_ = 0;
    uint32_t build_time_ = 0;
    FixedView name_ids_, run_parents_, posting_starts_, postings_;
    BlockView sizes_, mtimes_, folder_entries_, first_children_, child_counts_, subtree_ends_, folder_parents_;

    friend struct Builder;
};

// ---- Convenience for callers without a disk --------------------------------------------

// One item for `listings_of`: an absolute path and its walker record fields.
struct Item {
    std::string path;
    uint8_t flags = 0;  // kind in bits 0-1, walk::kHidden, walk::kMountPoint
    uint64_t size = 0;
    uint32_t mtime = 0;
};

// Listings of a tree given as normalised absolute paths ("/a/b"), for building an
// index without a disk. Missing parent folders are made folders; folders (kind 1
// without kMountPoint) get a listing of their own. Items below a mount point or
// below a non-folder are left out; a path given twice keeps the later fields.
std::vector<walk::Listing> listings_of(std::span<const Item> items);

}  // namespace kestrin::index
