#pragma once
// Lists of wanted documents: the files the content index should hold, as
// (path, size, modification time) records over one shared path store.
//
// A Docs is filled by one walk (Scope::wanted), sorted, compared with the
// segments by the store and read batch by batch by segment building. Records
// are small values pointing into `paths`, so sorting moves records only.
// A store of 1 MiB of paths or more lives in an anonymous mapping sized once;
// smaller ones on the heap. A Docs is moved between threads, never shared while
// it is filled; only its `dedup` slot may be reached from several threads.
//
//     Docs docs = Docs::with_capacity(total_path_bytes);
//     docs.push("/home/ann/a.txt", 120, 1700000000);
//     docs.sort();
//     for (auto [first, end] : docs.batches()) build(docs, first, end);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin::content {

// Segment building's deduplication state; defined with segment building.
struct Dedup;

// Paths at or above this many bytes in total go to an anonymous mapping.
inline constexpr uint64_t kMappedPathBytes = uint64_t{1} << 20;
// A batch is closed before the next record once its sizes sum to this or more.
inline constexpr uint64_t kBatchBytes = uint64_t{64} << 20;

// One document: `path_len` bytes of the path store from `path_off`.
struct DocRec {
    uint64_t size = 0;  // bytes
    uint32_t path_off = 0;
    uint32_t path_len = 0;
    uint32_t mtime = 0;  // Unix seconds
};

// The byte store of a Docs: a heap buffer, or an anonymous mapping of a fixed
// capacity. Appending past a mapping's capacity moves the bytes to the heap, so
// an append never fails short of running out of memory.
class PathStore {
public:
    PathStore() = default;
    // Reserves `capacity` bytes: mapped at or above kMappedPathBytes (heap when
    // the mapping can't be made), else on the heap.
    explicit PathStore(uint64_t capacity);
    PathStore(PathStore&& other) noexcept;
    PathStore& operator=(PathStore&& other) noexcept;
    PathStore(const PathStore&) = delete;
    PathStore& operator=(const PathStore&) = delete;
    ~PathStore();

    // Appends bytes; returns the offset they start at.
    uint64_t append(std::string_view bytes);
    std::string_view view(uint64_t off, uint64_t len) const { return {data() + off, len}; }
    const char* data() const { return map_ ? map_ : heap_.data(); }
    uint64_t size() const { return map_ ? map_used_ : heap_.size(); }
    bool mapped() const { return map_ != nullptr; }

private:
    void unmap();
    std::string heap_;
    char* map_ = nullptr;  // anonymous mapping of map_cap_ bytes, or null
    uint64_t map_cap_ = 0;
    uint64_t map_used_ = 0;
};

// A lazily made Dedup shared by the builds of one Docs. The store may set it;
// the first build that finds none makes one. Moving a slot is only allowed
// while no other thread uses it.
class DedupSlot {
public:
    DedupSlot() = default;
    DedupSlot(DedupSlot&& other) noexcept;
    DedupSlot& operator=(DedupSlot&& other) noexcept;

    void set(std::shared_ptr<Dedup> dedup);
    // The state, or null when none is set yet. Any thread.
    std::shared_ptr<Dedup> value() const;
    // The state; `make` runs once, under the slot's lock, when none is set. Any thread.
    std::shared_ptr<Dedup> value_or_make(const std::function<std::shared_ptr<Dedup>()>& make);

private:
    mutable std::mutex mu_;
    std::shared_ptr<Dedup> value_;
};

struct Docs {
    PathStore paths;
    std::vector<DocRec> recs;
    DedupSlot dedup;

    Docs() = default;
    // An empty list whose path store is sized for `total_path_bytes`.
    static Docs with_capacity(uint64_t total_path_bytes);

    // Appends the path to `paths` and a record to `recs`. Paths beyond the
    // 4 GiB that record offsets can address are dropped (and logged).
    void push(std::string_view path, uint64_t size, uint32_t mtime);
    // Stable sort by path bytes; of equal paths the first pushed stays.
    // `paths` is not compacted.
    void sort();
    // Binary search of a sorted list: (true, i) when record i has the path,
    // else (false, the index where it would be inserted).
    std::pair<bool, size_t> find(std::string_view path) const;
    // Half-open record ranges covering all records in order; a range is closed
    // before a record once its sizes sum to kBatchBytes or more. None when empty.
    std::vector<std::pair<size_t, size_t>> batches() const;

    std::string_view path(size_t i) const { return path(recs[i]); }
    std::string_view path(const DocRec& rec) const { return paths.view(rec.path_off, rec.path_len); }
    size_t size() const { return recs.size(); }
    bool empty() const { return recs.empty(); }
};

}  // namespace kestrin::content
