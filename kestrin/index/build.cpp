// Turns folder listings into an index image in anonymous memory.
//
// Steps: sort each listing by name; number entries depth-first so that every
// folder's children and every subtree are contiguous, giving each new name its
// id as it is met (each distinct name is kept once); give folders ids in entry
// order; encode the name blob; compute folder arrays, bias and runs; plan the
// block-packed arrays; lay out the image at its final size and write the
// sections, freeing each working array after the last section made from it;
// checksum, seal read-only and check its structure like a loaded file's (the
// checksum was just computed from these bytes, so it is not computed twice).
//
// Memory: per entry, 17 bytes of working arrays plus its name when the name is
// new. Arrays of 1 MiB and more take huge pages of mappings of their own
// (internal/big.h), given back as soon as they are freed. A large build writes
// its sections to a spill file instead of the image, so that the image (about
// 50 bytes per entry) is only held once the working arrays are gone; the image
// is then that file, mapped, and its first save links the file rather than
// writing a copy of it.

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kestrin/fs.h"
#include "kestrin/index.h"
#include "kestrin/index/internal/big.h"
#include "kestrin/index/internal/format.h"
#include "kestrin/index/internal/storage.h"
#include "kestrin/log.h"

namespace kestrin::index {

using namespace internal;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr size_t kGrain = 4096;         // entries or names per parallel task
constexpr size_t kTrimEvery = 1 << 18;  // numbered entries between handing freed listings back
constexpr uint64_t kFeatureGroup = 8;   // feature blocks per task: one cache line of each column

// Frees a container's memory (assigning `{}` would keep its capacity).
template <class T>
void release(T& v) {
    T().swap(v);
}

[[noreturn]] void fail(std::string_view what) {
    log_line(what);
    std::abort();
}

// Unique names in order of first occurrence, each kept once, and the set that
// finds a name's id while entries are numbered.
class NameTable {
public:
    NameTable() : set_(0, Hash{this}, Eq{this}) {}
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // Room for at most `names` names: growing the set would hash every name
    // again at each doubling (a third of the interning time at 3M entries).
    void reserve(size_t bytes, size_t names) {
        bytes_.reserve(bytes);
        off_.reserve(names + 1);
        set_.reserve(names);
    }
    // The id of `name`, added when new.
    uint32_t intern(std::string_view name) {
        const uint32_t id = size();
        return *set_.lazy_emplace(name, [&](const auto& make) {
            bytes_.append(name);
            off_.push_back(bytes_.size());
            make(id);
        });
    }
    // Starts loading the part of the set where `name` would be.
    void prefetch(std::string_view name) const { set_.prefetch(name); }
    void clear() {
        seal();
        release(bytes_);
        release(off_);
    }
    // Frees the lookup set; names stay readable.
    void seal() { set_ = Set(0, Hash{this}, Eq{this}); }
    uint32_t size() const { return static_cast<uint32_t>(off_.size() - 1); }
    std::string_view operator[](uint32_t u) const {
        return std::string_view(bytes_).substr(off_[u], off_[u + 1] - off_[u]);
    }

private:
    // Names are short: eight bytes at a time, one multiply each, and a final
    // mix that spreads into the low bits the set takes its control bytes from
    // (Debian's Abseil hashes a string_view through std::hash, byte by byte).
    static size_t hash(std::string_view s) {
        const char* p = s.data();
        size_t n = s.size();
        uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        if (n > 0) {
            uint64_t w = 0;
            std::memcpy(&w, p, n);
            h = (h ^ w) * 0x94D049BB133111EBull;
            h ^= h >> 29;
        }
        h *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
    struct Hash {
        using is_transparent = void;
        const NameTable* t;
        size_t operator()(std::string_view s) const { return hash(s); }
        size_t operator()(uint32_t u) const { return hash((*t)[u]); }
    };
    struct Eq {
        using is_transparent = void;
        const NameTable* t;
        bool operator()(uint32_t x, uint32_t y) const { return x == y; }
        bool operator()(uint32_t x, std::string_view y) const { return (*t)[x] == y; }
        bool operator()(std::string_view x, uint32_t y) const { return x == (*t)[y]; }
    };
    using Set = absl::flat_hash_set<uint32_t, Hash, Eq, Grown<uint32_t>>;

    // Sized for every entry's name; repeated names leave the end unwritten.
    std::basic_string<char, std::char_traits<char>, Grown<char>> bytes_;
    std::vector<uint64_t, Grown<uint64_t>> off_{0};
    Set set_;
};

// Per-entry working arrays, one slot per entry id.
struct Entries {
    template <class T>
    using Array = std::vector<T, Grown<T>>;  // reserved for every entry, filled while listings are freed
    Array<uint32_t> uname;                   // unique-name id
    Array<uint8_t> flags;
    Array<uint32_t> size;  // encoded
    Array<uint32_t> mtime;

    void reserve(size_t n) {
        uname.reserve(n);
        flags.reserve(n);
        size.reserve(n);
        mtime.reserve(n);
    }
    void push(uint32_t u, uint8_t fl, uint32_t sz, uint32_t mt) {
        uname.push_back(u);
        flags.push_back(fl);
        size.push_back(sz);
        mtime.push_back(mt);
    }
    size_t count() const { return flags.size(); }
};

struct Folder {
    uint32_t entry, first, count;
};

// Depth-first numbering (steps 1-3) and unique names: fills `ents`, `names` and
// `folders` (in pop order). Each listing is freed once numbered, and the memory
// they held is handed back now and then, so that the walk's listings and the
// arrays made from them are not all held at once.
// Returns false, with the work half done, when `stop` is requested.
bool number(std::vector<walk::Listing>& listings, Entries& ents, NameTable& names, std::vector<Folder>& folders,
            const std::stop_token& stop) {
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
    names.reserve(bytes, records);
    ents.push(names.intern({}), static_cast<uint8_t>(walk::Kind::Folder), 0, 0);
    std::vector<bool> taken(listings.size(), false);
    auto root = by_dir.find(0);
    if (root == by_dir.end()) {
        folders.push_back({0, 1, 0});
        return true;
    }
    std::vector<std::pair<uint32_t, size_t>> stack{{0, root->second}};
    std::vector<std::pair<uint32_t, size_t>> found;
    size_t freed = 0;
    while (!stack.empty()) {
        if (stop.stop_requested())
            return false;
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
        // The set is far larger than the caches: its slots for the names a few
        // entries ahead are fetched while this one is looked up.
        constexpr size_t kAhead = 8;
        for (size_t j = 0; j < std::min(kAhead, l.entries.size()); ++j)
            names.prefetch(l.name(l.entries[j]));
        for (size_t j = 0; j < l.entries.size(); ++j) {
            const walk::Ent& r = l.entries[j];
            if (j + kAhead < l.entries.size())
                names.prefetch(l.name(l.entries[j + kAhead]));
            uint32_t id = static_cast<uint32_t>(ents.count());
            ents.push(names.intern(l.name(r)), r.flags & 0x0F, encode_size(r.size), r.mtime);
            if (r.dir != walk::kNoDir) {
                auto it = by_dir.find(r.dir);
                if (it != by_dir.end())
                    found.emplace_back(id, it->second);
            }
        }
        folders.push_back({folder_entry, first, static_cast<uint32_t>(l.entries.size())});
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            stack.push_back(*it);
        freed += l.entries.size();
        if (freed >= kTrimEvery) {
            l = {};
            ::malloc_trim(0);
            freed = 0;
        }
    }
    names.seal();
    ::malloc_trim(0);
    return true;
}

// The name-offset shift: the largest s in 5..1 whose aligned groups of 2^s offsets
// each span at most 65535 bytes, else 0.
unsigned pick_shift(std::span<const uint64_t> offs) {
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

// The 148 feature words of one block of up to 64 names, written column by column.
void write_features(uint8_t* sec, uint64_t blocks, uint64_t blk, const NameTable& names, uint32_t from, uint32_t to) {
    uint64_t words[kFeatureCount] = {};
    for (uint32_t j = 0; j < to - from; ++j) {
        std::string_view n = names[from + j];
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
    class Sink;
    static Index run(std::vector<walk::Listing> listings, uint64_t event_id, uint32_t build_time, std::string_view home,
                     const BuildOptions& options);
};

// Where the sections go while they are written: straight into the image in
// memory, or, for a large build, one section at a time into an unnamed file that
// is read back into memory once the working arrays are gone. Either way the
// image bytes are the same.
class Builder::Sink {
public:
    Sink(const std::array<uint64_t, kSectionCount>& off, const SectionLens& lens, uint64_t total)
        : off_(off), lens_(lens), total_(total) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink() {
        for (size_t i = 0; i < kSectionCount; ++i) {
            if (bufs_[i])
                big_unmap(bufs_[i], lens_[i] + 8);
        }
    }

    // Writes to an unnamed file in `dir`, with the image's room claimed up front;
    // false (and memory stays the target) when the file or its room can't be had.
    bool spill_to(const std::string& dir) {
        fs::Fd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!fd.valid())
            return false;
        if (int err = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(total_)); err != 0) {
            errno = err;
            return false;
        }
        fd_ = std::move(fd);
        return true;
    }
    // Memory for the image when nothing is spilled; aborts when it can't be had.
    void in_memory() {
        auto storage = Index::Storage::anonymous(total_);
        if (!storage)
            fail(storage.error().text);
        storage_ = std::move(*storage);
    }
    bool spilled() const { return fd_.valid(); }

    // Zeroed bytes for section i, valid until `close`.
    uint8_t* open(size_t i) {
        if (!spilled())
            return storage_->writable() + off_[i];
        // The spare word lets bit writers load and store whole words at the end.
        bufs_[i] = static_cast<uint8_t*>(big_map(lens_[i] + 8, false));
        if (!bufs_[i])
            fail("index build: out of memory for a section");
        return bufs_[i];
    }
    void close(size_t i) {
        if (!spilled())
            return;
        const uint8_t* p = bufs_[i];
        uint64_t at = off_[i], left = lens_[i];
        while (left > 0) {
            ssize_t n = ::pwrite(fd_.get(), p, std::min<uint64_t>(left, 1 << 30), static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail("index build: couldn't write the image's spill file");
            p += n;
            at += static_cast<uint64_t>(n);
            left -= static_cast<uint64_t>(n);
        }
        big_unmap(bufs_[i], lens_[i] + 8);
        bufs_[i] = nullptr;
    }
    // The whole image in memory. A spill file is mapped rather than read back:
    // its pages in the page cache are the image, with no copy of them made.
    std::unique_ptr<Index::Storage> finish() {
        if (spilled()) {
            void* p = ::mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_.get(), 0);
            if (p == MAP_FAILED)
                fail("index build: couldn't map the image's spill file");
            storage_ = std::make_unique<Index::Storage>();
            storage_->anon_ = p;
            storage_->anon_len_ = total_;
            storage_->spill_ = std::move(fd_);  // for a save that links it instead of copying
        }
        return std::move(storage_);
    }

private:
    const std::array<uint64_t, kSectionCount>& off_;
    const SectionLens& lens_;
    const uint64_t total_;
    fs::Fd fd_;
    std::unique_ptr<Index::Storage> storage_;
    std::array<uint8_t*, kSectionCount> bufs_{};  // sections being written to the spill file
};

Index Index::build(std::vector<walk::Listing> listings, uint64_t event_id, uint32_t build_time, std::string_view home,
                   const BuildOptions& options) {
    return Builder::run(std::move(listings), event_id, build_time, home, options);
}

Index Builder::run(std::vector<walk::Listing> listings, uint64_t event_id, uint32_t build_time, std::string_view home,
                   const BuildOptions& options) {
    // A stopped build hands back "/" alone; its caller drops it.
    const auto stopped = [&] { return options.stop.stop_requested(); };
    const auto root_only = [&] { return run({}, event_id, build_time, home, {}); };
    Entries ents;
    NameTable names;
    std::vector<Folder> folders;
    if (!number(listings, ents, names, folders, options.stop))
        return root_only();
    release(listings);
    const uint32_t a = static_cast<uint32_t>(ents.count());
    const uint32_t c = names.size();

    // Folder ids in entry order; every entry's parent as a folder id.
    std::sort(folders.begin(), folders.end(), [](const Folder& x, const Folder& y) { return x.entry < y.entry; });
    const uint32_t b = static_cast<uint32_t>(folders.size());
    std::vector<uint32_t, Filled<uint32_t>> parent(a, 0);
    tbb::parallel_for(uint32_t{0}, b,
                      [&](uint32_t f) { std::fill_n(parent.begin() + folders[f].first, folders[f].count, f); });

    // Name blob, in parallel pieces kept in order.
    std::vector<std::string> blob;
    std::vector<uint64_t, Filled<uint64_t>> offs(c + 1, 0);
    uint64_t blob_bytes = 0;
    {
        const size_t pieces = div_up(c, kGrain);
        blob.resize(pieces);
        tbb::parallel_for(size_t{0}, pieces, [&](size_t k) {
            for (size_t u = k * kGrain; u < std::min<size_t>(c, (k + 1) * kGrain); ++u) {
                encode_name(names[static_cast<uint32_t>(u)], blob[k]);
                offs[u + 1] = blob[k].size();
            }
        });
        for (size_t k = 0; k < pieces; ++k) {
            for (size_t u = k * kGrain; u < std::min<size_t>(c, (k + 1) * kGrain); ++u)
                offs[u + 1] += blob_bytes;
            blob_bytes += blob[k].size();
        }
    }
    // Offsets are stored as u32 anchors; ids as u32.
    if (blob_bytes > kNone)
        fail("index build: the name blob exceeds 4 GiB");
    const unsigned shift = pick_shift(offs);

    // Folder arrays and bias.
    std::vector<uint32_t> f_entry(b), f_first(b), f_count(b), f_end(b), f_parent(b);
    for (uint32_t f = 0; f < b; ++f) {
        f_entry[f] = folders[f].entry;
        f_first[f] = folders[f].first;
        f_count[f] = folders[f].count;
        f_end[f] = folders[f].first + folders[f].count;
        f_parent[f] = parent[folders[f].entry];
    }
    release(folders);
    for (uint32_t f = b; f-- > 1;)
        f_end[f_parent[f]] = std::max(f_end[f_parent[f]], f_end[f]);
    std::vector<int8_t> bias(b, 0);
    {
        BiasWalker walker(home);
        std::vector<BiasWalker::State> state(b);
        for (uint32_t f = 1; f < b; ++f) {
            state[f] = walker.child(state[f_parent[f]], names[ents.uname[f_entry[f]]]);
            bias[f] = state[f].bias;
        }
    }

    if (stopped())
        return root_only();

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
    counts.blob_bytes = blob_bytes;
    counts.runs = e;
    counts.shift = shift;
    for (int i = 0; i < 7; ++i)
        counts.block_words[i] = plan_blocks(block_values[i], plans[i]);

    // Lay out, then write the sections in an order that lets each working array go
    // as soon as the last section made from it is written.
    SectionLens lens = section_lens(counts);
    std::array<uint64_t, kSectionCount> off{};
    const uint64_t total = layout(lens, off);
    Sink sink(off, lens, total);
    const bool spill = !options.spill_dir.empty() && a >= options.spill_from;
    if (spill && !sink.spill_to(options.spill_dir))
        log_line("index build: no spill file in " + options.spill_dir + " (" + std::strerror(errno) +
                 "); the image is written in memory");
    if (!sink.spilled())
        sink.in_memory();
    uint8_t* sec = nullptr;

    // 1-3: name offsets and blob.
    sec = sink.open(1);
    for (uint64_t j = 0; j * (uint64_t{1} << shift) <= c; ++j)
        store32(sec + 4 * j, static_cast<uint32_t>(offs[j << shift]));
    sink.close(1);
    sec = sink.open(2);
    for (uint64_t i = 0; i <= c; ++i) {
        uint16_t delta = static_cast<uint16_t>(offs[i] - offs[(i >> shift) << shift]);
        std::memcpy(sec + 2 * i, &delta, 2);
    }
    sink.close(2);
    release(offs);
    sec = sink.open(3);
    for (size_t k = 0, at = 0; k < blob.size(); ++k) {
        std::memcpy(sec + at, blob[k].data(), blob[k].size());
        at += blob[k].size();
        release(blob[k]);
    }
    sink.close(3);
    release(blob);
    ::malloc_trim(0);  // the pieces were freed on the pool's threads, in their arenas
    // 0: name features.
    const uint64_t name_blocks = div_up(c, 64);
    sec = sink.open(0);
    // Groups of eight blocks per task, so that threads don't share cache lines of a column.
    tbb::parallel_for(uint64_t{0}, div_up(name_blocks, kFeatureGroup), [&](uint64_t g) {
        for (uint64_t blk = g * kFeatureGroup; blk < std::min(name_blocks, (g + 1) * kFeatureGroup); ++blk) {
            uint32_t from = static_cast<uint32_t>(blk * 64),
                     to = static_cast<uint32_t>(std::min<uint64_t>(c, from + 64));
            write_features(sec, name_blocks, blk, names, from, to);
        }
    });
    sink.close(0);
    if (stopped())
        return root_only();

    // 19-20: best bias and name keys.
    std::vector<int8_t, Filled<int8_t>> best(c, -128);
    for (uint32_t i = 1; i < a; ++i)
        best[ents.uname[i]] = std::max(best[ents.uname[i]], bias[parent[i]]);
    sec = sink.open(19);
    std::memcpy(sec, best.data(), c);
    sink.close(19);
    sec = sink.open(20);
    tbb::parallel_for(uint32_t{0}, c, [&](uint32_t u) { store32(sec + 4 * u, name_key(names[u], best[u])); });
    sink.close(20);
    release(best);
    // 21-22: extensions.
    std::vector<ExtKey> ext = ext_slots(c, [&](size_t u) { return names[static_cast<uint32_t>(u)]; });
    {
        absl::flat_hash_map<ExtKey, uint8_t> slot_of;
        sec = sink.open(22);
        for (size_t k = 0; k < ext.size(); ++k) {
            slot_of[ext[k]] = static_cast<uint8_t>(k + 1);
            std::memcpy(sec + 16 * (k + 1), ext[k].data(), 16);
        }
        sink.close(22);
        sec = sink.open(21);
        tbb::parallel_for(uint32_t{0}, c, [&](uint32_t u) {
            std::string_view n = names[u];
            uint8_t slot = kExtNone;
            if (n.find('.') != std::string_view::npos) {
                auto key = ext_key_of_name(n);
                auto it = key ? slot_of.find(*key) : slot_of.end();
                slot = it == slot_of.end() ? kExtOther : it->second;
            }
            sec[u] = slot;
        });
        sink.close(21);
    }
    names.clear();
    // 4-5: name ids and flags.
    const unsigned name_width = ceil_log2(c);
    sec = sink.open(4);
    for (uint32_t i = 0; i < a; ++i)
        put_bits(sec, uint64_t{i} * name_width, name_width, ents.uname[i]);
    sink.close(4);
    sec = sink.open(5);
    for (uint32_t i = 0; i < a; ++i)
        sec[i / 2] |= static_cast<uint8_t>(ents.flags[i] << ((i & 1) * 4));
    sink.close(5);
    // 23: summaries.
    sec = sink.open(23);
    tbb::parallel_for(uint64_t{0}, div_up(a, kSummaryEntries), [&](uint64_t j) {
        uint32_t max_size = 0, min_mtime = 0xFFFFFFFF, max_mtime = 0, kinds = 0;
        for (uint64_t i = j * kSummaryEntries; i < std::min<uint64_t>(a, (j + 1) * kSummaryEntries); ++i) {
            max_size = std::max(max_size, ents.size[i]);
            min_mtime = std::min(min_mtime, ents.mtime[i]);
            max_mtime = std::max(max_mtime, ents.mtime[i]);
            kinds |= 1u << (ents.flags[i] & 3);
        }
        uint8_t* p = sec + 16 * j;
        store32(p, max_size);
        store32(p + 4, min_mtime);
        store32(p + 8, max_mtime);
        store32(p + 12, kinds);
    });
    sink.close(23);
    release(ents.flags);
    if (stopped())
        return root_only();

    // 9-14, 16: block-packed arrays; 15: bias.
    for (int i = 0; i < 7; ++i) {
        sec = sink.open(kBlockSections[i]);
        put_runs(sec, block_values[i], plans[i]);
        sink.close(kBlockSections[i]);
    }
    release(ents.size);
    release(ents.mtime);
    sec = sink.open(15);
    std::memcpy(sec, bias.data(), b);
    sink.close(15);
    // 6-8: runs.
    {
        uint8_t* starts = sink.open(6);
        auto set_bit = [&](uint32_t k) { starts[k / 8] |= static_cast<uint8_t>(1u << (k % 8)); };
        set_bit(0);
        for (size_t r = 0; r < run_owner.size(); ++r)
            set_bit(f_first[run_owner[r]]);
        sec = sink.open(7);
        uint32_t rank = 0;
        for (uint64_t w = 0; w < div_up(a, 64); ++w) {
            store32(sec + 4 * w, rank);
            rank += std::popcount(load64(starts + 8 * w));
        }
        sink.close(7);
        sink.close(6);
        sec = sink.open(8);
        const unsigned width = ceil_log2(b);
        for (size_t r = 0; r < run_owner.size(); ++r)
            put_bits(sec, (r + 1) * width, width, run_owner[r]);
        sink.close(8);
    }
    if (stopped())
        return root_only();

    // 17-18: postings by name, then parent bias (highest first), then entry id.
    {
        std::vector<uint32_t, Filled<uint32_t>> starts(c + 1, 0);
        for (uint32_t i = 0; i < a; ++i)
            ++starts[ents.uname[i] + 1];
        for (uint32_t u = 0; u < c; ++u)
            starts[u + 1] += starts[u];
        const unsigned sw = bits_for(a), lw = ceil_log2(a);
        sec = sink.open(17);
        for (uint32_t u = 0; u <= c; ++u)
            put_bits(sec, uint64_t{u} * sw, sw, starts[u]);
        sink.close(17);
        std::vector<uint32_t, Filled<uint32_t>> list(a);
        {
            std::vector<uint32_t, Filled<uint32_t>> next(starts.begin(), starts.end() - 1);
            for (uint32_t i = 0; i < a; ++i)
                list[next[ents.uname[i]]++] = i;
        }
        release(ents.uname);
        tbb::parallel_for(uint32_t{0}, c, [&](uint32_t u) {
            if (starts[u + 1] - starts[u] < 2)
                return;
            std::stable_sort(list.begin() + starts[u], list.begin() + starts[u + 1],
                             [&](uint32_t x, uint32_t y) { return bias[parent[x]] > bias[parent[y]]; });
        });
        release(starts);
        release(parent);
        sec = sink.open(18);
        for (uint32_t i = 0; i < a; ++i)
            put_bits(sec, uint64_t{i} * lw, lw, list[i]);
        sink.close(18);
    }

    // Header.
    release(run_owner);
    release(bias);
    for (auto* v : {&f_entry, &f_first, &f_count, &f_end, &f_parent})
        release(*v);
    ::malloc_trim(0);
    std::unique_ptr<Index::Storage> storage = sink.finish();
    uint8_t* img = storage->writable();
    std::memcpy(img, kMagic, sizeof kMagic);
    const uint64_t words[] = {a, b, c, counts.blob_bytes, event_id, build_time, e, shift};
    for (unsigned i = 0; i < 8; ++i)
        store64(img + 8 * (kWordA + i), words[i]);
    for (unsigned i = 0; i < 7; ++i)
        store64(img + 8 * (kWordT0 + i), counts.block_words[i]);
    store64(img + kExtCountOffset, ext.size());
    seal(img, total);
    if (!storage->seal_read_only())
        fail("couldn't make the index image read-only");
    auto idx = Index::adopt(std::move(storage), total, /*sealed=*/true);
    if (!idx)
        fail("built index image " + idx.error().text);
    return std::move(*idx);
}

}  // namespace kestrin::index
