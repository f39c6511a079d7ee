// Turns folder listings into an index image in anonymous memory.
//
// Steps: sort each listing by name; number entries depth-first so that every
// folder's children and every subtree are contiguous; give folders ids in entry
// order; deduplicate names; encode the name blob; compute folder arrays, bias and
// runs; plan the block-packed arrays; lay out the image at its final size and
// write every section in place; checksum, seal read-only and check it like a
// loaded file.

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kestrin/index.h"
#include "kestrin/index/internal/format.h"
#include "kestrin/index/internal/storage.h"
#include "kestrin/log.h"

namespace kestrin::index {

using namespace internal;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr size_t kGrain = 4096;        // entries or names per parallel task
constexpr unsigned kShards = 64;       // name deduplication shards (top 6 bits of the hash)
constexpr uint64_t kFeatureGroup = 8;  // feature blocks per task: one cache line of each column

[[noreturn]] void fail(std::string_view what) {
    log_line(what);
    std::abort();
}

// Per-entry working arrays, one slot per entry id.
struct Entries {
    std::string names;  // every entry's name back to back
    std::vector<uint64_t> name_off;
    std::vector<uint16_t> name_len;
    std::vector<uint8_t> flags;
    std::vector<uint32_t> size;  // encoded
    std::vector<uint32_t> mtime;
    std::vector<uint32_t> parent;  // parent folder's entry id, then its folder id

    std::string_view name(size_t e) const { return std::string_view(names).substr(name_off[e], name_len[e]); }
    void reserve(size_t n) {
        name_off.reserve(n);
        name_len.reserve(n);
        flags.reserve(n);
        size.reserve(n);
        mtime.reserve(n);
        parent.reserve(n);
    }
    void push(std::string_view nm, uint8_t fl, uint32_t sz, uint32_t mt, uint32_t par) {
        name_off.push_back(names.size());
        names.append(nm);
        name_len.push_back(static_cast<uint16_t>(nm.size()));
        flags.push_back(fl);
        size.push_back(sz);
        mtime.push_back(mt);
        parent.push_back(par);
    }
    size_t count() const { return flags.size(); }
};

struct Folder {
    uint32_t entry, first, count;
};

// Depth-first numbering (steps 1-3): fills `ents` and `folders` (in pop order).
void number(std::vector<walk::Listing>& listings, Entries& ents, std::vector<Folder>& folders) {
    tbb::parallel_for(size_t{0}, listings.size(), [&](size_t i) {
        walk::Listing& l = listings[i];
        std::sort(l.entries.begin(), l.entries.end(),
                  [&](const walk::Ent& x, const walk::Ent& y) { return compare_bytes(l.name(x), l.name(y)) < 0; });
    });
    absl::flat_hash_map<uint32_t, size_t> by_dir;
    size_t records = 1, bytes = 0;
    for (size_t i = 0; i < listings.size(); ++i) {
        by_dir[listings[i].dir] = i;  // the later listing wins
        records += listings[i].entries.size();
        bytes += listings[i].names.size();
    }
    if (records >= kNone)
        fail("index build: more entries than 32-bit ids can number");
    ents.reserve(records);
    ents.names.reserve(bytes);
    ents.push({}, static_cast<uint8_t>(walk::Kind::Folder), 0, 0, 0);
    std::vector<bool> taken(listings.size(), false);
    auto root = by_dir.find(0);
    if (root == by_dir.end()) {
        folders.push_back({0, 1, 0});
        return;
    }
    std::vector<std::pair<uint32_t, size_t>> stack{{0, root->second}};
    std::vector<std::pair<uint32_t, size_t>> found;
    while (!stack.empty()) {
        auto [folder_entry, li] = stack.back();
        stack.pop_back();
        const uint32_t first = static_cast<uint32_t>(ents.count());
        if (taken[li]) {  // reached before under another entry: a folder without children
            folders.push_back({folder_entry, first, 0});
            continue;
        }
        taken[li] = true;
        walk::Listing l = std::move(listings[li]);
        found.clear();
        for (const walk::Ent& r : l.entries) {
            uint32_t id = static_cast<uint32_t>(ents.count());
            ents.push(l.name(r), r.flags & 0x0F, encode_size(r.size), r.mtime, folder_entry);
            if (r.dir != walk::kNoDir) {
                auto it = by_dir.find(r.dir);
                if (it != by_dir.end())
                    found.emplace_back(id, it->second);
            }
        }
        folders.push_back({folder_entry, first, static_cast<uint32_t>(l.entries.size())});
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            stack.push_back(*it);
    }
}

// The name-offset shift: the largest s in 5..1 whose aligned groups of 2^s offsets
// each span at most 65535 bytes, else 0.
unsigned pick_shift(const std::vector<uint64_t>& offs) {
    for (unsigned s = 5; s >= 1; --s) {
        size_t group = size_t{1} << s;
        bool ok = true;
        for (size_t at = 0; at < offs.size() && ok; at += group) {
            size_t last = std::min(offs.size(), at + group) - 1;
            ok = offs[last] - offs[at] <= 0xFFFF;
        }
        if (ok)
            return s;
    }
    return 0;
}

// Unique-name ids of all entries, numbered in order of first occurrence. Entries
// are sharded by the hash of their name; each shard finds the first entry of
// each of its names in parallel, and a prefix count over those first entries
// gives the ids.
std::vector<uint32_t> dedupe(const Entries& ents) {
    const uint32_t a = static_cast<uint32_t>(ents.count());
    std::vector<uint64_t> hash(a);
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, a, kGrain), [&](const auto& r) {
        for (uint32_t e = r.begin(); e < r.end(); ++e)
            hash[e] = absl::HashOf(ents.name(e));
    });
    std::vector<uint32_t> shard_start(kShards + 1, 0), order(a);
    for (uint32_t e = 0; e < a; ++e)
        ++shard_start[(hash[e] >> 58) + 1];
    for (unsigned s = 0; s < kShards; ++s)
        shard_start[s + 1] += shard_start[s];
    {
        std::vector<uint32_t> next(shard_start.begin(), shard_start.end() - 1);
        for (uint32_t e = 0; e < a; ++e)
            order[next[hash[e] >> 58]++] = e;
    }
    std::vector<uint32_t> first(a);  // first entry carrying the same name
    tbb::parallel_for(0u, kShards, [&](unsigned s) {
        absl::flat_hash_map<std::string_view, uint32_t> seen;
        seen.reserve((shard_start[s + 1] - shard_start[s]) / 2 + 1);
        for (uint32_t i = shard_start[s]; i < shard_start[s + 1]; ++i) {
            uint32_t e = order[i];
            first[e] = seen.try_emplace(ents.name(e), e).first->second;
        }
    });
    std::vector<uint32_t> id(a);
    uint32_t next_id = 0;
    for (uint32_t e = 0; e < a; ++e) {
        if (first[e] == e)
            id[e] = next_id++;
    }
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, a, kGrain), [&](const auto& r) {
        for (uint32_t e = r.begin(); e < r.end(); ++e) {
            if (first[e] != e)
                id[e] = id[first[e]];  // first entries keep the ids read here
        }
    });
    return id;
}

// The 148 feature words of one block of up to 64 names, written column by column.
void write_features(uint8_t* sec, uint64_t blocks, uint64_t blk, std::span<const std::string_view> names) {
    uint64_t words[kFeatureCount] = {};
    for (size_t j = 0; j < names.size(); ++j) {
        std::string_view n = names[j];
        const size_t len = n.size(), half = len / 2;
        uint64_t first = 0, second = 0, seen = 0, twice = 0;
        for (size_t i = 0; i < len; ++i) {
            uint64_t bit = uint64_t{1} << char_class(static_cast<unsigned char>(n[i]));
            (i < half ? first : second) |= bit;
            twice |= seen & bit;
            seen |= bit;
        }
        const uint64_t me = uint64_t{1} << j;
        auto set_all = [&](uint64_t bits, unsigned column) {
            for (; bits; bits &= bits - 1)
                words[column + std::countr_zero(bits)] |= me;
        };
        set_all(first, 0);
        set_all(second, kClassCount);
        set_all(name_mask(n) >> kClassCount, 2 * kClassCount);
        set_all(twice, 107);
        if (len >= 1 && n[0] == '.')
            words[105] |= me;
        if (len >= 4 && n.substr(len - 4) == ".app")
            words[106] |= me;
    }
    for (unsigned y = 0; y < kFeatureCount; ++y)
        store64(sec + 8 * (y * blocks + blk), words[y]);
}

}  // namespace

struct Builder {
    static Index run(std::vector<walk::Listing> listings, uint64_t event_id, uint32_t build_time,
                     std::string_view home);
};

Index Index::build(std::vector<walk::Listing> listings, uint64_t event_id, uint32_t build_time, std::string_view home) {
    return Builder::run(std::move(listings), event_id, build_time, home);
}

Index Builder::run(std::vector<walk::Listing> listings, uint64_t event_id, uint32_t build_time, std::string_view home) {
    Entries ents;
    std::vector<Folder> folders;
    number(listings, ents, folders);
    listings = {};
    const uint32_t a = static_cast<uint32_t>(ents.count());

    // Folder ids in entry order; parents as folder ids.
    std::sort(folders.begin(), folders.end(), [](const Folder& x, const Folder& y) { return x.entry < y.entry; });
    const uint32_t b = static_cast<uint32_t>(folders.size());
    std::vector<uint32_t> folder_of(a, kNone);
    for (uint32_t f = 0; f < b; ++f)
        folder_of[folders[f].entry] = f;
    tbb::parallel_for(uint32_t{0}, a, [&](uint32_t e) { ents.parent[e] = folder_of[ents.parent[e]]; });
    folder_of = {};

    // Unique names in order of first occurrence.
    std::vector<uint32_t> uname = dedupe(ents);
    std::vector<std::string_view> distinct;
    for (uint32_t e = 0; e < a; ++e) {
        if (uname[e] == distinct.size())
            distinct.push_back(ents.name(e));
    }
    const uint32_t c = static_cast<uint32_t>(distinct.size());

    // Name blob, in parallel pieces joined in order.
    std::string blob;
    std::vector<uint64_t> offs(c + 1, 0);
    {
        const size_t pieces = div_up(c, kGrain);
        std::vector<std::string> parts(pieces);
        tbb::parallel_for(size_t{0}, pieces, [&](size_t k) {
            for (size_t u = k * kGrain; u < std::min<size_t>(c, (k + 1) * kGrain); ++u) {
                encode_name(distinct[u], parts[k]);
                offs[u + 1] = parts[k].size();
            }
        });
        uint64_t base = 0;
        for (size_t k = 0; k < pieces; ++k) {
            for (size_t u = k * kGrain; u < std::min<size_t>(c, (k + 1) * kGrain); ++u)
                offs[u + 1] += base;
            base += parts[k].size();
            blob += parts[k];
        }
    }
    // Offsets are stored as u32 anchors; ids as u32.
    if (offs[c] > kNone)
        fail("index build: the name blob exceeds 4 GiB");
    const unsigned shift = pick_shift(offs);

    // Folder arrays and bias.
    std::vector<uint32_t> f_entry(b), f_first(b), f_count(b), f_end(b), f_parent(b);
    for (uint32_t f = 0; f < b; ++f) {
        f_entry[f] = folders[f].entry;
        f_first[f] = folders[f].first;
        f_count[f] = folders[f].count;
        f_end[f] = folders[f].first + folders[f].count;
        f_parent[f] = ents.parent[folders[f].entry];
    }
    for (uint32_t f = b; f-- > 1;)
        f_end[f_parent[f]] = std::max(f_end[f_parent[f]], f_end[f]);
    std::vector<int8_t> bias(b, 0);
    {
        BiasWalker walker(home);
        std::vector<BiasWalker::State> state(b);
        for (uint32_t f = 1; f < b; ++f) {
            state[f] = walker.child(state[f_parent[f]], ents.name(f_entry[f]));
            bias[f] = state[f].bias;
        }
    }

    // Runs: folders with children, by first child.
    std::vector<uint32_t> run_owner;
    for (uint32_t f = 0; f < b; ++f) {
        if (f_count[f] > 0)
            run_owner.push_back(f);
    }
    std::sort(run_owner.begin(), run_owner.end(), [&](uint32_t x, uint32_t y) { return f_first[x] < f_first[y]; });
    const uint64_t e = run_owner.size() + 1;

    // Block plans.
    const std::span<const uint32_t> block_values[7] = {ents.size, ents.mtime, f_entry, f_first,
                                                       f_count,   f_end,      f_parent};
    std::vector<BlockPlan> plans[7];
    Counts counts;
    counts.entries = a;
    counts.folders = b;
    counts.names = c;
    counts.blob_bytes = blob.size();
    counts.runs = e;
    counts.shift = shift;
    for (int i = 0; i < 7; ++i)
        counts.block_words[i] = plan_blocks(block_values[i], plans[i]);

    // Lay out and allocate.
    SectionLens lens = section_lens(counts);
    std::array<uint64_t, kSectionCount> off{};
    const uint64_t total = layout(lens, off);
    auto storage = Index::Storage::anonymous(total);
    if (!storage)
        fail(storage.error().text);
    uint8_t* img = (*storage)->writable();
    auto sec = [&](size_t i) { return img + off[i]; };

    // 0: name features.
    const uint64_t name_blocks = div_up(c, 64);
    // Groups of eight blocks per task, so that threads don't share cache lines of a column.
    tbb::parallel_for(uint64_t{0}, div_up(name_blocks, kFeatureGroup), [&](uint64_t g) {
        for (uint64_t blk = g * kFeatureGroup; blk < std::min(name_blocks, (g + 1) * kFeatureGroup); ++blk) {
            size_t from = blk * 64, to = std::min<size_t>(c, from + 64);
            write_features(sec(0), name_blocks, blk, std::span(distinct).subspan(from, to - from));
        }
    });
    // 1-3: name offsets and blob.
    for (uint64_t j = 0; j * (uint64_t{1} << shift) <= c; ++j)
        store32(sec(1) + 4 * j, static_cast<uint32_t>(offs[j << shift]));
    for (uint64_t i = 0; i <= c; ++i) {
        uint16_t delta = static_cast<uint16_t>(offs[i] - offs[(i >> shift) << shift]);
        std::memcpy(sec(2) + 2 * i, &delta, 2);
    }
    if (!blob.empty())
        std::memcpy(sec(3), blob.data(), blob.size());
    blob = {};
    // 4-5: name ids and flags.
    const unsigned name_width = ceil_log2(c);
    for (uint32_t i = 0; i < a; ++i) {
        put_bits(sec(4), uint64_t{i} * name_width, name_width, uname[i]);
        sec(5)[i / 2] |= static_cast<uint8_t>(ents.flags[i] << ((i & 1) * 4));
    }
    // 6-8: runs.
    {
        auto set_bit = [&](uint32_t k) { sec(6)[k / 8] |= static_cast<uint8_t>(1u << (k % 8)); };
        set_bit(0);
        const unsigned width = ceil_log2(b);
        for (size_t r = 0; r < run_owner.size(); ++r) {
            set_bit(f_first[run_owner[r]]);
            put_bits(sec(8), (r + 1) * width, width, run_owner[r]);
        }
        uint32_t rank = 0;
        for (uint64_t w = 0; w < div_up(a, 64); ++w) {
            store32(sec(7) + 4 * w, rank);
            rank += std::popcount(load64(sec(6) + 8 * w));
        }
    }
    // 9-14, 16: block-packed arrays; 15: bias.
    for (int i = 0; i < 7; ++i)
        put_runs(sec(kBlockSections[i]), block_values[i], plans[i]);
    std::memcpy(sec(15), bias.data(), b);
    // 17-18: postings by name, then parent bias (highest first), then entry id.
    {
        std::vector<uint32_t> starts(c + 1, 0), list(a);
        for (uint32_t i = 0; i < a; ++i)
            ++starts[uname[i] + 1];
        for (uint32_t u = 0; u < c; ++u)
            starts[u + 1] += starts[u];
        std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
        for (uint32_t i = 0; i < a; ++i)
            list[next[uname[i]]++] = i;
        tbb::parallel_for(uint32_t{0}, c, [&](uint32_t u) {
            if (starts[u + 1] - starts[u] < 2)
                return;
            std::stable_sort(list.begin() + starts[u], list.begin() + starts[u + 1],
                             [&](uint32_t x, uint32_t y) { return bias[ents.parent[x]] > bias[ents.parent[y]]; });
        });
        const unsigned sw = bits_for(a), lw = ceil_log2(a);
        for (uint32_t u = 0; u <= c; ++u)
            put_bits(sec(17), uint64_t{u} * sw, sw, starts[u]);
        for (uint32_t i = 0; i < a; ++i)
            put_bits(sec(18), uint64_t{i} * lw, lw, list[i]);
    }
    // 19-20: best bias and name keys.
    {
        std::vector<int8_t> best(c, -128);
        for (uint32_t i = 1; i < a; ++i)
            best[uname[i]] = std::max(best[uname[i]], bias[ents.parent[i]]);
        std::memcpy(sec(19), best.data(), c);
        tbb::parallel_for(uint32_t{0}, c,
                          [&](uint32_t u) { store32(sec(20) + 4 * u, name_key(distinct[u], best[u])); });
    }
    // 21-22: extensions.
    std::vector<ExtKey> ext = ext_slots(distinct);
    {
        absl::flat_hash_map<ExtKey, uint8_t> slot_of;
        for (size_t k = 0; k < ext.size(); ++k) {
            slot_of[ext[k]] = static_cast<uint8_t>(k + 1);
            std::memcpy(sec(22) + 16 * (k + 1), ext[k].data(), 16);
        }
        tbb::parallel_for(uint32_t{0}, c, [&](uint32_t u) {
            std::string_view n = distinct[u];
            uint8_t slot = kExtNone;
            if (n.find('.') != std::string_view::npos) {
                auto key = ext_key_of_name(n);
                auto it = key ? slot_of.find(*key) : slot_of.end();
                slot = it == slot_of.end() ? kExtOther : it->second;
            }
            sec(21)[u] = slot;
        });
    }
    // 23: summaries.
    tbb::parallel_for(uint64_t{0}, div_up(a, kSummaryEntries), [&](uint64_t j) {
        uint32_t max_size = 0, min_mtime = 0xFFFFFFFF, max_mtime = 0, kinds = 0;
        for (uint64_t i = j * kSummaryEntries; i < std::min<uint64_t>(a, (j + 1) * kSummaryEntries); ++i) {
            max_size = std::max(max_size, ents.size[i]);
            min_mtime = std::min(min_mtime, ents.mtime[i]);
            max_mtime = std::max(max_mtime, ents.mtime[i]);
            kinds |= 1u << (ents.flags[i] & 3);
        }
        uint8_t* p = sec(23) + 16 * j;
        store32(p, max_size);
        store32(p + 4, min_mtime);
        store32(p + 8, max_mtime);
        store32(p + 12, kinds);
    });

    // Header.
    std::memcpy(img, kMagic, sizeof kMagic);
    const uint64_t words[] = {a, b, c, counts.blob_bytes, event_id, build_time, e, shift};
    for (unsigned i = 0; i < 8; ++i)
        store64(img + 8 * (kWordA + i), words[i]);
    for (unsigned i = 0; i < 7; ++i)
        store64(img + 8 * (kWordT0 + i), counts.block_words[i]);
    store64(img + kExtCountOffset, ext.size());
    seal(img, total);
    if (!(*storage)->seal_read_only())
        fail("couldn't make the index image read-only");
    auto idx = Index::adopt(std::move(*storage), total);
    if (!idx)
        fail("built index image " + idx.error().text);
    return std::move(*idx);
}

}  // namespace kestrin::index
