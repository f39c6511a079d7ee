// Reads of an index image: ids, ranges, paths, names and the side tables.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>

#include "kestrin/index.h"
#include "kestrin/index/internal/format.h"
#include "kestrin/index/internal/storage.h"

namespace kestrin::index {

using namespace internal;

void Index::bind() {
    const uint8_t* p = data_;
    auto at = [&](size_t sec) { return p + offsets_[sec]; };
    name_ids_ = {at(4), ceil_log2(counts_.names)};
    run_parents_ = {at(8), ceil_log2(counts_.folders)};
    posting_starts_ = {at(17), bits_for(counts_.entries)};
    postings_ = {at(18), ceil_log2(counts_.entries)};
    sizes_ = {at(9)};
    mtimes_ = {at(10)};
    folder_entries_ = {at(11)};
    first_children_ = {at(12)};
    child_counts_ = {at(13)};
    subtree_ends_ = {at(14)};
    folder_parents_ = {at(16)};
    tables_ = std::make_unique<Tables>();
    tables_->ext_used = load64(p + kExtCountOffset);
}

// ---- Ids and ranges ---------------------------------------------------------------

uint32_t Index::parent_folder(uint32_t entry) const {
    if (entry == 0)
        return 0;
    uint64_t w = entry >> 6;
    uint64_t word = load64(data_ + offsets_[6] + 8 * w);
    unsigned bit = entry & 63;
    uint64_t upto = bit == 63 ? word : word & ((uint64_t{2} << bit) - 1);
    uint64_t rank = load32(data_ + offsets_[7] + 4 * w) + std::popcount(upto);
    return run_parents_.get(rank - 1);
}

uint64_t Index::dirs_before(uint32_t entry) const {
    const uint64_t b = counts_.folders;
    if (b == 0)
        return 0;
    const uint64_t nb = div_up(b, kBlock);
    // First block whose base (its first value) is not below entry; the block before it.
    uint64_t lo = 0, hi = nb;
    while (lo < hi) {
        uint64_t mid = (lo + hi) / 2;
        if (static_cast<uint32_t>(folder_entries_.word(mid)) < entry)
            lo = mid + 1;
        else
            hi = mid;
    }
    uint64_t blk = lo == 0 ? 0 : lo - 1;
    uint64_t first = blk * kBlock, end = std::min(b, first + kBlock);
    while (first < end) {
        uint64_t mid = (first + end) / 2;
        if (folder_entries_.get(mid) < entry)
            first = mid + 1;
        else
            end = mid;
    }
    return first;
}

std::optional<uint32_t> Index::folder_of(uint32_t entry) const {
    uint64_t f = dirs_before(entry);
    if (f < counts_.folders && folder_entries_.get(f) == entry)
        return static_cast<uint32_t>(f);
    return std::nullopt;
}

std::pair<uint32_t, uint32_t> Index::children(uint32_t folder) const {
    uint32_t first = first_child(folder);
    return {first, first + child_count(folder)};
}

std::pair<uint32_t, uint32_t> Index::descendants(uint32_t folder) const {
    return {static_cast<uint32_t>(dirs_before(first_child(folder))),
            static_cast<uint32_t>(dirs_before(subtree_end(folder)))};
}

// ---- Names and paths ------------------------------------------------------------------

std::string_view Index::stored_name(uint32_t name) const {
    uint64_t start = name_offset(name), end = name_offset(uint64_t{name} + 1);
    return {reinterpret_cast<const char*>(data_ + offsets_[3] + start), end - start};
}

NameBytes Index::uname(uint32_t name) const {
    std::string expanded;
    NameBytes nb = uname(name, expanded);
    if (expanded.empty())
        return nb;  // the stored bytes themselves
    expanded.resize(nb.size());
    return NameBytes::owned(std::move(expanded));
}

NameBytes Index::uname(uint32_t name, std::string& scratch) const {
    std::string_view stored = stored_name(name);
    if (stored.empty() || static_cast<unsigned char>(stored[0]) != 0xFF) {
        size_t readable = mapped_len_ - static_cast<size_t>(reinterpret_cast<const uint8_t*>(stored.data()) - data_);
        return NameBytes::borrowed(stored.data(), stored.size(), readable);
    }
    scratch.clear();
    decode_name(stored, scratch);
    size_t len = scratch.size();
    if (len < NameBytes::kPad)
        scratch.resize(NameBytes::kPad, '\0');
    return NameBytes::borrowed(scratch.data(), len, scratch.size());
}

namespace {
constexpr size_t kChain = 256;  // ancestors collected per step of path()
}

void Index::path(uint32_t entry, std::string& out) const {
    out.clear();
    if (entry == 0) {
        out = "/";
        return;
    }
    uint32_t chain[kChain];
    size_t n = 0;
    chain[n++] = entry;
    uint32_t g = parent_folder(entry);
    while (g != 0 && n < kChain) {
        chain[n++] = folder_entry(g);
        g = folder_parent(g);
    }
    if (g != 0)
        path(folder_entry(g), out);
    if (out == "/")
        out.clear();
    std::string expanded;
    while (n > 0) {
        std::string_view stored = stored_name(name_id(chain[--n]));
        out.push_back('/');
        if (!stored.empty() && static_cast<unsigned char>(stored[0]) == 0xFF) {
            expanded.clear();
            decode_name(stored, expanded);
            out += expanded;
        } else {
            out += stored;
        }
    }
}

namespace {}  // namespace

std::optional<uint32_t> Index::lookup(std::string_view p) const {
    uint32_t current = 0;
    size_t i = 0;
    while (true) {
        while (i < p.size() && p[i] == '/')
            ++i;
        if (i >= p.size())
            return current;
        size_t j = p.find('/', i);
        if (j == std::string_view::npos)
            j = p.size();
        std::string_view comp = p.substr(i, j - i);
        i = j;
        auto folder = folder_of(current);
        if (!folder)
            return std::nullopt;
        auto [first, end] = children(*folder);
        uint32_t lo = first, hi = end;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (compare_bytes(entry_name(mid).view(), comp) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < end && entry_name(lo).view() == comp) {
            current = lo;
            continue;
        }
        std::optional<uint32_t> found;
        for (uint32_t k = first; k < end; ++k) {
            if (equal_ascii_fold(entry_name(k).view(), comp)) {
                found = k;
                break;
            }
        }
        if (!found)
            return std::nullopt;
        current = *found;
    }
}

// ---- Small tables ----------------------------------------------------------------------

ExtKey Index::ext_table(unsigned slot) const {
    ExtKey key{};
    if (slot < kExtSlots)
        std::memcpy(key.data(), data_ + offsets_[22] + 16 * slot, 16);
    return key;
}

uint8_t Index::find_ext(const ExtKey& key) const {
    for (uint64_t slot = 1; slot <= tables_->ext_used; ++slot) {
        if (std::memcmp(data_ + offsets_[22] + 16 * slot, key.data(), 16) == 0)
            return static_cast<uint8_t>(slot);
    }
    return kExtOther;
}

std::span<const uint64_t> Index::feature_column(unsigned feature) const {
    const uint64_t words = name_blocks();
    if (feature >= kFeatureCount)
        return {};
    // Section 0 starts at byte 4096 of a page-aligned image: u64-aligned.
    return {reinterpret_cast<const uint64_t*>(data_ + offsets_[0]) + feature * words, words};
}

Index::Summary Index::summary(uint64_t block) const {
    const uint8_t* p = data_ + offsets_[23] + 16 * block;
    return {load32(p), load32(p + 4), load32(p + 8), load32(p + 12)};
}

// ---- Side tables --------------------------------------------------------------------------

const ClassCounts& Index::class_counts() const {
    std::call_once(tables_->class_once, [&] {
        auto& out = tables_->class_counts.counts;
        for (unsigned k = 0; k < kClassCount; ++k) {
            auto first = feature_column(k), second = feature_column(kClassCount + k), twice = feature_column(107 + k);
            uint32_t any = 0, two = 0;
            for (size_t w = 0; w < first.size(); ++w) {
                any += std::popcount(first[w] | second[w]);
                two += std::popcount(twice[w]);
            }
            out[k] = any;
            out[kClassCount + k] = two;
        }
    });
    return tables_->class_counts;
}

const ByKey& Index::by_key() const {
    std::call_once(tables_->key_once, [&] {
        ByKey& t = tables_->by_key;
        const uint32_t c = static_cast<uint32_t>(counts_.names);
        std::array<uint64_t, 256> hist{};
        for (uint32_t u = 0; u < c; ++u)
            ++hist[static_cast<uint8_t>(key_prior(name_key(u)) + 128)];
        t.cut = -128;
        uint64_t total = 0;
        for (int prior = 127; prior >= -128; --prior) {
            total += hist[prior + 128];
            if (total > kByKeyTop) {
                t.cut = prior + 1;
                break;
            }
        }
        for (uint32_t u = 0; u < c; ++u) {
            uint32_t key = name_key(u);
            if (key_prior(key) >= t.cut)
                t.top.emplace_back(key_prior(key), u);
            if (key_len(key) < 4 || key_stem(key) < 4)
                t.short_by_first[key_first(key)].push_back(u);
        }
        std::sort(t.top.begin(), t.top.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second < y.second;
        });
        for (const auto& [prior, u] : t.top)
            t.top_by_first[key_first(name_key(u))].push_back(u);
        for (int prior = t.cut; prior <= 127; ++prior)
            t.counts.push_back(static_cast<uint32_t>(hist[prior + 128]));
    });
    return tables_->by_key;
}

const std::vector<uint16_t>& Index::newest_days() const {
    std::call_once(tables_->newest_once, [&] {
        auto& out = tables_->newest_days;
        out.assign(counts_.names, 0);
        // Entries in id order, both arrays read front to back; the entries of
        // one name may fall to several workers, so a day is raised atomically.
        // Isolated: a worker waiting in the join takes no outer task that
        // could ask for this table again on the same thread.
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<uint64_t>(0, counts_.entries, 1 << 16), [&](const auto& r) {
                for (uint64_t e = r.begin(); e < r.end(); ++e) {
                    auto day = static_cast<uint16_t>((uint64_t{mtimes_.get(e)} + 86399) / 86400);
                    std::atomic_ref<uint16_t> slot(out[name_ids_.get(e)]);
                    uint16_t seen = slot.load(std::memory_order_relaxed);
                    while (seen < day && !slot.compare_exchange_weak(seen, day, std::memory_order_relaxed)) {
                    }
                }
            });
        });
        tables_->newest_ready.store(&out, std::memory_order_release);
    });
    return tables_->newest_days;
}

const std::vector<uint16_t>* Index::newest_days_if_built() const {
    return tables_->newest_ready.load(std::memory_order_acquire);
}

const MemoPlan& Index::memo_plan() const {
    std::call_once(tables_->plan_once, [&] {
        MemoPlan& plan = tables_->plan;
        std::vector<uint32_t> stack{0};
        while (!stack.empty()) {
            uint32_t f = stack.back();
            stack.pop_back();
            auto [first, end] = children(f);
            const uint64_t sub = dirs_before(first), sub_end = dirs_before(end);
            uint64_t m = sub_end;  // start of the next subfolder's descendants
            for (uint64_t i = sub; i < sub_end && i < counts_.folders; ++i) {
                plan.order.push_back(static_cast<uint32_t>(i));
                uint64_t v = std::max(m, dirs_before(subtree_end(static_cast<uint32_t>(i))));
                if (v - m > kMemoSpan)
                    stack.push_back(static_cast<uint32_t>(i));
                else if (v > m)
                    plan.spans.push_back(
                        {static_cast<uint32_t>(i), static_cast<uint32_t>(m), static_cast<uint32_t>(v)});
                m = v;
            }
        }
        std::sort(plan.spans.begin(), plan.spans.end(), [](const auto& x, const auto& y) { return x[1] < y[1]; });
    });
    return tables_->plan;
}

void Index::prefault() const {
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    uint64_t sum = 0;
    for (size_t sec = 0; sec <= 8; ++sec) {
        for (uint64_t at = offsets_[sec]; at < offsets_[sec + 1]; at += page) {
            sum += *static_cast<const volatile uint8_t*>(data_ + at);
        }
    }
    (void)sum;
    class_counts();
    by_key();
    memo_plan();
    newest_days();
}

void Index::spread(std::span<const std::pair<int32_t, uint32_t>> hits, uint32_t lo, uint32_t hi,
                   std::vector<Spread>& out) const {
    for (const auto& [key, entry] : hits) {
        auto folder = folder_of(entry);
        if (!folder)
            continue;
        uint32_t from = std::max(first_child(*folder), lo);
        uint32_t to = std::min(subtree_end(*folder), hi);
        if (from < to)
            out.push_back({key, *folder, to - from});
    }
}

}  // namespace kestrin::index
