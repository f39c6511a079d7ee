#pragma once
// Owner of an index image: a read-only file mapping, or memory that the builder
// fills and then makes read-only (anonymous, or a shared map of its unnamed
// spill file, kept open; `anon_` is unmapped either way).

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "kestrin/fs.h"
#include "kestrin/index.h"

namespace kestrin::index {

struct Index::Storage {
    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();

    // Zero-filled private memory of `len` bytes, writable until seal_read_only.
    static Result<std::unique_ptr<Storage>> anonymous(size_t len);
    bool seal_read_only();

    // A heap copy of `bytes`, 64-byte aligned (exact bounds for memory checkers).
    static std::unique_ptr<Storage> copy_of(std::string_view bytes);

    uint8_t* writable() { return static_cast<uint8_t*>(anon_); }
    const uint8_t* data() const {
        if (anon_)
            return static_cast<const uint8_t*>(anon_);
        if (heap_)
            return heap_.get();
        return reinterpret_cast<const uint8_t*>(file_.data());
    }

    struct AlignedDelete {
        void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(64)); }
    };

    fs::Mapping file_;
    void* anon_ = nullptr;
    size_t anon_len_ = 0;
    // The unnamed spill file that `anon_` maps, kept open so that the first save
    // can link it as the index file instead of writing a copy; `spill_linked_`
    // is set once it has a name (later saves write copies).
    fs::Fd spill_;
    std::atomic<bool> spill_linked_{false};
    std::unique_ptr<uint8_t[], AlignedDelete> heap_;
};

// Side tables of one image, each computed once.
struct Index::Tables {
    std::once_flag class_once, key_once, plan_once, newest_once;
    ClassCounts class_counts;
    ByKey by_key;
    MemoPlan plan;
    std::vector<uint16_t> newest_days;
    std::atomic<const std::vector<uint16_t>*> newest_ready{nullptr};  // set once newest_days is built
    uint64_t ext_used = 0;  // extension table slots in use
};

}  // namespace kestrin::index
