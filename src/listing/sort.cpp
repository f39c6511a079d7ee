#include "listing/sort.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <numeric>

#include "listing/format.h"
#include "listing/fresh_memory.h"

namespace listing {

namespace {

// The order of the items 0..n-1 by a key and a direction, names breaking ties:
// the index of the item at each place. `name_at(i)` is an item's name,
// `dir_at(i)` whether it is a folder, `by_key(a, b)` the key's comparison.
template <class NameAt, class DirAt, class ByKey>
std::vector<std::uint32_t> order_of(size_t n, NameAt name_at, DirAt dir_at, ByKey by_key, bool ascending,
                                    bool folders_first) {
    // The comparisons read a compact array: each name's natural-order key is
    // worked out once into one buffer, so comparing two names is a memcmp.
    // Ties keep the items' order, so std::sort is stable here.
    struct Key {
        std::uint32_t offset;
        std::uint32_t size;
        std::uint32_t index;
        bool is_dir;
    };
    constexpr size_t kParallelFrom = 4096;
    std::string bytes;
    std::vector<Key> keys = touched_vector<Key>(n);
    auto key_range = [&](std::string& out, size_t a, size_t b) {
        for (size_t i = a; i < b; ++i) {
            size_t at = out.size();
            append_natural_key(out, name_at(i));
            keys[i] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(out.size() - at),
                       static_cast<std::uint32_t>(i), dir_at(i)};
        }
    };
    if (n < kParallelFrom) {
        key_range(bytes, 0, n);
    } else {
        // A long list's keys are worked out on the pool, a run of names per
        // task into a buffer of its own; the buffers are then joined.
        constexpr size_t kNamesPerPart = 2048;
        std::vector<std::string> parts((n + kNamesPerPart - 1) / kNamesPerPart);
        tbb::parallel_for(size_t{0}, parts.size(), [&](size_t p) {
            parts[p].reserve(kNamesPerPart * 32);
            key_range(parts[p], p * kNamesPerPart, std::min(n, (p + 1) * kNamesPerPart));
        });
        size_t total = 0;
        for (const std::string& part : parts)
            total += part.size();
        bytes.reserve(total);
        for (size_t p = 0; p < parts.size(); ++p) {
            const auto shift = static_cast<std::uint32_t>(bytes.size());
            bytes += parts[p];
            for (size_t i = p * kNamesPerPart; i < std::min(n, (p + 1) * kNamesPerPart); ++i)
                keys[i].offset += shift;
        }
    }
    const char* base = bytes.data();
    auto name_cmp = [base](const Key& a, const Key& b) {
        std::string_view x(base + a.offset, a.size), y(base + b.offset, b.size);
        return x.compare(y);
    };
    auto before = [&](const Key& a, const Key& b) {
        if (folders_first && a.is_dir != b.is_dir)
            return a.is_dir;
        std::weak_ordering c = by_key(a.index, b.index);
        if (c == 0)
            c = name_cmp(a, b) <=> 0;
        if (c == 0)
            return a.index < b.index;
        return ascending ? c < 0 : c > 0;
    };
    // No two keys compare equal (the index decides last), so a parallel sort
    // of a long list gives the same order.
    if (keys.size() < kParallelFrom)
        std::sort(keys.begin(), keys.end(), before);
    else
        tbb::parallel_sort(keys.begin(), keys.end(), before);
    std::vector<std::uint32_t> source(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        source[i] = keys[i].index;
    return source;
}

}  // namespace

void sort_entries(std::vector<Entry>& entries, SortKey key, bool ascending, const FolderSizes& folder_sizes,
                  bool folders_on_top) {
    // Per-entry key values worked out once: kind texts take a lock, sizes a lookup.
    std::vector<SharedText> kinds;
    std::vector<std::uint64_t> sizes;
    if (key == SortKey::Kind) {
        kinds.reserve(entries.size());
        for (const Entry& e : entries)
            kinds.push_back(e.kind_label());
    } else if (key == SortKey::Size) {
        sizes.reserve(entries.size());
        for (const Entry& e : entries) {
            if (!e.is_dir) {
                sizes.push_back(e.size);
            } else {
                auto it = folder_sizes.find(e.path);
                sizes.push_back(it == folder_sizes.end() ? 0 : it->second);
            }
        }
    }
    auto by_key = [&](size_t a, size_t b) -> std::weak_ordering {
        const Entry& x = entries[a];
        const Entry& y = entries[b];
        switch (key) {
            case SortKey::Name:
                return std::weak_ordering::equivalent;
            case SortKey::Modified:
                return x.modified <=> y.modified;
            case SortKey::Created:
                return x.created <=> y.created;
            case SortKey::Added:
                return x.added <=> y.added;
            case SortKey::LastOpened:
                return x.last_opened <=> y.last_opened;
            case SortKey::Size:
                return sizes[a] <=> sizes[b];
            case SortKey::Kind:
                return kinds[a].view().compare(kinds[b].view()) <=> 0;
        }
        return std::weak_ordering::equivalent;
    };
    put_in_order(entries, order_of(
                              entries.size(), [&](size_t i) { return entries[i].name.view(); },
                              [&](size_t i) { return entries[i].is_dir; }, by_key, ascending,
                              key == SortKey::Name && folders_on_top));
}

SortFacts sort_facts(const Entry& e, SortKey key) {
    SortFacts out;
    out.name = e.name;
    out.is_dir = e.is_dir;
    switch (key) {
        case SortKey::Name:
            break;
        case SortKey::Modified:
            out.date = e.modified;
            break;
        case SortKey::Created:
            out.date = e.created;
            break;
        case SortKey::Added:
            out.date = e.added;
            break;
        case SortKey::LastOpened:
            out.date = e.last_opened;
            break;
        case SortKey::Size:
            out.size = e.is_dir ? 0 : e.size;
            break;
        case SortKey::Kind:
            out.kind = e.kind_label();
            break;
    }
    return out;
}

std::vector<std::uint32_t> sort_order(const std::vector<SortFacts>& items, SortKey key, bool ascending,
                                      bool folders_on_top) {
    auto by_key = [&](size_t a, size_t b) -> std::weak_ordering {
        const SortFacts& x = items[a];
        const SortFacts& y = items[b];
        if (key == SortKey::Size)
            return x.size <=> y.size;
        if (key == SortKey::Kind)
            return x.kind.view().compare(y.kind.view()) <=> 0;
        return x.date <=> y.date;  // 0 for all in a name order
    };
    return order_of(
        items.size(), [&](size_t i) { return items[i].name.view(); }, [&](size_t i) { return items[i].is_dir; }, by_key,
        ascending, key == SortKey::Name && folders_on_top);
}

void put_in_order(std::vector<Entry>& entries, std::vector<std::uint32_t> source) {
    // One cycle of the permutation at a time: a second array of entries would
    // be as large again, and a newly started process pays for every new page
    // it touches.
    for (size_t start = 0; start < source.size(); ++start) {
        if (source[start] == start)
            continue;
        Entry held = std::move(entries[start]);
        size_t at = start;
        while (source[at] != start) {
            const size_t from = source[at];
            entries[at] = std::move(entries[from]);
            source[at] = static_cast<std::uint32_t>(at);
            at = from;
        }
        entries[at] = std::move(held);
        source[at] = static_cast<std::uint32_t>(at);
    }
}

bool sorts_before(const Entry& a, const Entry& b, SortKey key, bool ascending, const FolderSizes& folder_sizes,
                  bool folders_on_top) {
    if (key == SortKey::Name && folders_on_top && a.is_dir != b.is_dir)
        return a.is_dir;
    auto size_of = [&](const Entry& e) -> std::uint64_t {
        if (!e.is_dir)
            return e.size;
        auto it = folder_sizes.find(e.path);
        return it == folder_sizes.end() ? 0 : it->second;
    };
    std::weak_ordering c = std::weak_ordering::equivalent;
    switch (key) {
        case SortKey::Name:
            break;
        case SortKey::Modified:
            c = a.modified <=> b.modified;
            break;
        case SortKey::Created:
            c = a.created <=> b.created;
            break;
        case SortKey::Added:
            c = a.added <=> b.added;
            break;
        case SortKey::LastOpened:
            c = a.last_opened <=> b.last_opened;
            break;
        case SortKey::Size:
            c = size_of(a) <=> size_of(b);
            break;
        case SortKey::Kind:
            c = a.kind_label().view().compare(b.kind_label().view()) <=> 0;
            break;
    }
    if (c == 0) {
        std::string x, y;
        append_natural_key(x, a.name.view());
        append_natural_key(y, b.name.view());
        c = x.compare(y) <=> 0;
    }
    if (c == 0)
        return false;
    return ascending ? c < 0 : c > 0;
}

}  // namespace listing
