#include "kestrin/content/docs.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "kestrin/log.h"

namespace kestrin::content {

PathStore::PathStore(uint64_t capacity) {
    if (capacity >= kMappedPathBytes) {
        void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            map_ = static_cast<char*>(p);
            map_cap_ = capacity;
            return;
        }
    }
    heap_.reserve(capacity);
}

PathStore::PathStore(PathStore&& other) noexcept
    : heap_(std::move(other.heap_)),
      map_(std::exchange(other.map_, nullptr)),
      map_cap_(std::exchange(other.map_cap_, 0)),
      map_used_(std::exchange(other.map_used_, 0)) {}

PathStore& PathStore::operator=(PathStore&& other) noexcept {
    if (this != &other) {
        unmap();
        heap_ = std::move(other.heap_);
        map_ = std::exchange(other.map_, nullptr);
        map_cap_ = std::exchange(other.map_cap_, 0);
        map_used_ = std::exchange(other.map_used_, 0);
    }
    return *this;
}

PathStore::~PathStore() {
    unmap();
}

void PathStore::unmap() {
    if (map_)
        ::munmap(map_, map_cap_);
    map_ = nullptr;
    map_cap_ = map_used_ = 0;
}

uint64_t PathStore::append(std::string_view bytes) {
    if (map_) {
        if (map_cap_ - map_used_ >= bytes.size()) {
            uint64_t off = map_used_;
            std::memcpy(map_ + off, bytes.data(), bytes.size());
            map_used_ += bytes.size();
            return off;
        }
        // More than the mapping was sized for: carry on in a heap buffer.
        std::string moved;
        moved.reserve(map_used_ + bytes.size());
        moved.append(map_, map_used_);
        unmap();
        heap_ = std::move(moved);
    }
    uint64_t off = heap_.size();
    heap_.append(bytes);
    return off;
}

DedupSlot::DedupSlot(DedupSlot&& other) noexcept : value_(std::move(other.value_)) {}

DedupSlot& DedupSlot::operator=(DedupSlot&& other) noexcept {
    if (this != &other)
        value_ = std::move(other.value_);
    return *this;
}

void DedupSlot::set(std::shared_ptr<Dedup> dedup) {
    std::lock_guard lock(mu_);
    value_ = std::move(dedup);
}

std::shared_ptr<Dedup> DedupSlot::value() const {
    std::lock_guard lock(mu_);
    return value_;
}

std::shared_ptr<Dedup> DedupSlot::value_or_make(const std::function<std::shared_ptr<Dedup>()>& make) {
    std::lock_guard lock(mu_);
    if (!value_)
        value_ = make();
    return value_;
}

Docs Docs::with_capacity(uint64_t total_path_bytes) {
    Docs docs;
    docs.paths = PathStore(total_path_bytes);
    return docs;
}

void Docs::push(std::string_view path, uint64_t size, uint32_t mtime) {
    constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();
    if (paths.size() > kMaxOffset || path.size() > kMaxOffset - paths.size()) {
        log_line("content: document list full, path left out");
        return;
    }
    uint64_t off = paths.append(path);
    recs.push_back(DocRec{size, static_cast<uint32_t>(off), static_cast<uint32_t>(path.size()), mtime});
}

void Docs::sort() {
    const char* base = paths.data();
    auto view = [base](const DocRec& r) { return std::string_view(base + r.path_off, r.path_len); };
    // string_view compares as unsigned bytes (char_traits<char>::compare is memcmp).
    auto less = [&](const DocRec& a, const DocRec& b) { return view(a) < view(b); };
    if (!std::is_sorted(recs.begin(), recs.end(), less))
        std::stable_sort(recs.begin(), recs.end(), less);
    auto last =
        std::unique(recs.begin(), recs.end(), [&](const DocRec& a, const DocRec& b) { return view(a) == view(b); });
    recs.erase(last, recs.end());
}

std::pair<bool, size_t> Docs::find(std::string_view path) const {
    auto it = std::lower_bound(recs.begin(), recs.end(), path,
                               [this](const DocRec& r, std::string_view p) { return this->path(r) < p; });
    size_t i = static_cast<size_t>(it - recs.begin());
    return {it != recs.end() && this->path(*it) == path, i};
}

std::vector<std::pair<size_t, size_t>> Docs::batches() const {
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = 0;
    uint64_t sum = 0;
    for (size_t k = 0; k < recs.size(); ++k) {
        if (sum >= kBatchBytes) {
            out.emplace_back(start, k);
            start = k;
            sum = 0;
        }
        sum += recs[k].size;
    }
    if (start < recs.size())
        out.emplace_back(start, recs.size());
    return out;
}

}  // namespace kestrin::content
