#include "kestrin/content/build.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <re2/re2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "kestrin/content/docs.h"
#include "kestrin/content/keys.h"
#include "kestrin/content/scope.h"
#include "kestrin/content/search.h"
#include "kestrin/content/segment.h"
#include "kestrin/fs.h"
#include "kestrin/log.h"

namespace kestrin::content {

namespace {

constexpr size_t kChunkDocs = 256;
constexpr uint64_t kChunkBytes = 4u << 20;
constexpr size_t kOpenAhead = 9;
constexpr uint64_t kMaxBody = 10485760;        // larger files are documents without content
constexpr uint64_t kReadLimit = kMaxBody + 1;  // read one byte more to tell them apart
constexpr size_t kSmallBody = 256;             // bodies below this are never looked up in held segments
constexpr size_t kKeepBuffer = 4u << 20;       // read buffers above this are released after a chunk
constexpr size_t kKeepList = 1u << 20;         // key lists above this many entries are released
constexpr uint32_t kPartitions = 257;

enum Outcome : uint32_t { kSkipped = 0, kKnown = 1, kNew = 2 };

// How documents are opened: reading never blocks on a FIFO or device.
constexpr int kFileOpen = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// ---------------------------------------------------------------------------
// Scratch sets

constexpr size_t kSetWords = (size_t{1} << 24) / 64;
constexpr size_t kScratchBytes = 2 * kSetWords * sizeof(uint64_t);  // 4 MiB

// One worker's scratch: two 2^24-bit sets (trigram keys, five-byte hashes) in
// one zeroed anonymous mapping, a read buffer and the key lists of one body.
struct Scratch {
    uint64_t* bits = nullptr;
    bool mapped = false;
    std::unique_ptr<char[]> buf;
    size_t buf_cap = 0;
    std::vector<uint32_t> grams;
    std::vector<uint32_t> fives;

    Scratch() {
        void* p = ::mmap(nullptr, kScratchBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            bits = static_cast<uint64_t*>(p);
            mapped = true;
        } else {
            bits = new uint64_t[2 * kSetWords]();
        }
    }
    ~Scratch() {
        if (mapped) {
            ::munmap(bits, kScratchBytes);
        } else {
            delete[] bits;
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    uint64_t* gram_set() { return bits; }
    uint64_t* five_set() { return bits + kSetWords; }

    // Drops what grew past the sizes kept between chunks.
    void trim() {
        if (buf_cap > kKeepBuffer) {
            buf.reset();
            buf_cap = 0;
        }
        if (grams.capacity() > kKeepList)
            std::vector<uint32_t>().swap(grams);
        if (fives.capacity() > kKeepList)
            std::vector<uint32_t>().swap(fives);
    }
};

class ScratchPool {
public:
    std::unique_ptr<Scratch> take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                auto s = std::move(free_.back());
                free_.pop_back();
                return s;
            }
        }
        return std::make_unique<Scratch>();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        free_.clear();
    }
    void give(std::unique_ptr<Scratch> s) {
        s->trim();
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(s));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Scratch>> free_;
};

// Sets bit k of `set`; true when it was clear.
inline bool first_time(uint64_t* set, uint32_t k) {
    uint64_t mask = uint64_t{1} << (k & 63);
    uint64_t& w = set[k >> 6];
    if (w & mask)
        return false;
    w |= mask;
    return true;
}

// ---------------------------------------------------------------------------
// Reading

// Reads up to kReadLimit bytes of the open file into the scratch buffer,
// `size_hint` its size at open. Returns the byte count, or -1 on a read error.
int64_t read_body(int fd, uint64_t size_hint, Scratch& s) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(size_hint + 1, kReadLimit));
    if (want < 4096)
        want = 4096;
    if (s.buf_cap < want) {
        s.buf.reset(new char[want]);
        s.buf_cap = want;
    }
    size_t n = 0;
    for (;;) {
        if (n == s.buf_cap) {
            if (s.buf_cap >= kReadLimit)
                break;
            size_t cap = static_cast<size_t>(std::min<uint64_t>(uint64_t{s.buf_cap} * 2, kReadLimit));
            std::unique_ptr<char[]> bigger(new char[cap]);
            std::memcpy(bigger.get(), s.buf.get(), n);
            s.buf = std::move(bigger);
            s.buf_cap = cap;
        }
        size_t room = static_cast<size_t>(std::min<uint64_t>(s.buf_cap - n, kReadLimit - n));
        if (room == 0)
            break;
        ssize_t r = ::read(fd, s.buf.get() + n, room);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        n += static_cast<size_t>(r);
        if (n >= kReadLimit)
            break;
        // A short read that brought the size the file had when opened is its
        // end: no second read to hear 0.
        if (static_cast<size_t>(r) < room && n >= size_hint)
            break;
    }
    return static_cast<int64_t>(n);
}

// One file opened ahead of processing.
struct Opened {
    fs::Fd fd;
    uint64_t size = 0;
};

Opened open_ahead(const std::string& path) {
    Opened o;
    fs::Fd fd = open_no_follow(path);
    if (!fd.valid())
        return o;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return o;  // closed here
    o.size = static_cast<uint64_t>(st.st_size);
    if (o.size > kMaxBody)
        return o;  // would read past the limit: no content, nothing to read ahead
    ::posix_fadvise(fd.get(), 0, static_cast<off_t>(std::min<uint64_t>(o.size, kReadLimit)), POSIX_FADV_WILLNEED);
    o.fd = std::move(fd);
    return o;
}

// ---------------------------------------------------------------------------
// Symbols

// Definitions such as "fn main", "struct *Foo" or "let mut x": a keyword at a
// word start, optional generics, blanks or pointer marks, then the identifier.
// One per thread: a shared RE2 takes a lock on its DFA cache at every match,
// and the workers of a build match millions of times.
const RE2& symbol_re() {
    thread_local const std::unique_ptr<const RE2> re = [] {
        RE2::Options opts;
        opts.set_encoding(RE2::Options::EncodingLatin1);
        opts.set_log_errors(false);
        return std::make_unique<const RE2>(
            "\\b(?:fn|func|function|def|class|struct|enum|trait|interface|type|typealias|impl|let|const|var|val|"
            "static|module|mod|protocol|extension|macro_rules!|define|typedef|union|object|record|namespace|actor)"
            "(?:<[^>\\n]*>)?[ \\t*&]+(?:mut[ \\t]+)?[A-Za-z_][A-Za-z0-9_]*",
            opts);
    }();
    return *re;
}

inline bool is_ident_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// ---------------------------------------------------------------------------
// Chunks

struct OutcomeRec {
    uint64_t index;  // the document's index in Docs
    uint32_t kind;   // Outcome
    uint32_t id;     // gid for kKnown, local body id for kNew
};

// A body whose keys one chunk extracted.
struct BodyRec {
    uint64_t hash = 0;
    uint64_t bloom_begin = 0, bloom_end = 0;  // words in Split::bloom
    uint32_t sym_begin = 0, sym_end = 0;      // keys in Split::symbols
    uint32_t local = 0;
    bool small = false;  // shorter than 256 bytes: never remembered for later builds
};

// What one chunk produced.
struct Split {
    std::vector<OutcomeRec> outcomes;
    std::vector<BodyRec> bodies;
    std::array<std::vector<uint64_t>, 256> buckets;  // trigram key << 32 | local body id, by first byte
    std::vector<uint32_t> symbols;
    std::vector<uint64_t> bloom;
};

// State shared by the workers of one build.
struct Build {
    const Docs& docs;
    Dedup& dedup;
    ScratchPool pool;
    std::mutex bodies_mutex;
    absl::flat_hash_map<uint64_t, uint32_t> bodies;  // content hash -> local body id
};

// Appends the keys, symbol keys and Bloom filter of a new body to `out`.
void extract_keys(const unsigned char* b, size_t n, BodyRec rec, Scratch& s, Split& out) {
    s.grams.clear();
    s.fives.clear();
    uint64_t* gset = s.gram_set();
    uint64_t* fset = s.five_set();
    if (n >= 2) {
        uint32_t tail = tail_key(b[n - 2], b[n - 1]);
        if (first_time(gset, tail))
            s.grams.push_back(tail);
        uint64_t window = 0;
        for (size_t i = 0; i < n; ++i) {
            window = ((window << 8) | fold(b[i])) & 0xFFFFFFFFFFull;
            if (i >= 2) {
                uint32_t key = static_cast<uint32_t>(window & 0xFFFFFF);
                if (first_time(gset, key))
                    s.grams.push_back(key);
            }
            if (i >= 4) {
                uint32_t x = five_hash_of(window);
                if (first_time(fset, x))
                    s.fives.push_back(x);
            }
        }
        for (uint32_t k : s.grams)
            gset[k >> 6] = 0;
        for (uint32_t x : s.fives)
            fset[x >> 6] = 0;
    }
    for (uint32_t k : s.grams)
        out.buckets[k >> 16].push_back(uint64_t{k} << 32 | rec.local);

    rec.sym_begin = static_cast<uint32_t>(out.symbols.size());
    const RE2& re = symbol_re();
    re2::StringPiece text(reinterpret_cast<const char*>(b), n);
    re2::StringPiece m;
    size_t pos = 0;
    while (pos < n && re.Match(text, pos, n, RE2::UNANCHORED, &m, 1)) {
        size_t end = static_cast<size_t>(m.data() - text.data()) + m.size();
        size_t start = end;
        while (start > pos && is_ident_byte(b[start - 1]))
            --start;
        out.symbols.push_back(symbol_key(std::string_view(reinterpret_cast<const char*>(b) + start, end - start)));
        pos = std::max(start, pos + 1);  // the next search starts at the identifier
    }
    auto sym_first = out.symbols.begin() + rec.sym_begin;
    std::sort(sym_first, out.symbols.end());
    out.symbols.erase(std::unique(sym_first, out.symbols.end()), out.symbols.end());
    rec.sym_end = static_cast<uint32_t>(out.symbols.size());

    rec.bloom_begin = out.bloom.size();
    uint32_t words = bloom_words_for(s.fives.size());
    out.bloom.resize(out.bloom.size() + words, 0);
    std::span<uint64_t> filter(out.bloom.data() + rec.bloom_begin, words);
    for (uint32_t x : s.fives)
        bloom_add(filter, x);
    rec.bloom_end = out.bloom.size();
    out.bodies.push_back(rec);
}

// Decides the outcome of one readable text body.
OutcomeRec take_body(Build& build, size_t index, std::string_view body, Scratch& s, Split& out) {
    uint64_t hash = content_hash(body);
    if (body.size() >= kSmallBody) {
        for (const Held& held : build.dedup.held) {
            uint32_t gid = held.find(hash);
            if (gid != kNoGid)
                return {index, kKnown, gid};
        }
        std::lock_guard lock(build.dedup.known_mutex);
        auto it = build.dedup.known.find(hash);
        if (it != build.dedup.known.end() && it->second != kNoGid)
            return {index, kKnown, it->second};
    }
    uint32_t local;
    bool inserted;
    {
        std::lock_guard lock(build.bodies_mutex);
        auto [it, fresh] = build.bodies.try_emplace(hash, static_cast<uint32_t>(build.bodies.size()));
        local = it->second;
        inserted = fresh;
    }
    if (inserted) {
        BodyRec rec;
        rec.hash = hash;
        rec.local = local;
        rec.small = body.size() < kSmallBody;
        extract_keys(reinterpret_cast<const unsigned char*>(body.data()), body.size(), rec, s, out);
    }
    return {index, kNew, local};
}

Split run_chunk(Build& build, size_t first, size_t end) {
    Split out;
    out.outcomes.reserve(end - first);
    std::unique_ptr<Scratch> s = build.pool.take();
    std::vector<Opened> ahead(end - first);
    size_t opened = first;
    for (size_t i = first; i < end; ++i) {
        while (opened < end && opened < i + kOpenAhead) {
            ahead[opened - first] = open_ahead(std::string(build.docs.path(opened)));
            ++opened;
        }
        OutcomeRec rec{i, kSkipped, kNoGid};
        Opened file = std::move(ahead[i - first]);
        if (file.fd.valid()) {
            int64_t n = read_body(file.fd.get(), file.size, *s);
            file.fd.reset();
            if (n >= 0 && static_cast<uint64_t>(n) <= kMaxBody) {
                std::string_view body(s->buf.get(), static_cast<size_t>(n));
                if (is_text(body))
                    rec = take_body(build, i, body, *s, out);
            }
        }
        out.outcomes.push_back(rec);
    }
    build.pool.give(std::move(s));
    return out;
}

// The posting lists of partition j: trigram keys with first byte j, or (j = 256)
// the symbol keys. False when a list could not be encoded. A trigram partition
// is bucketed by the key's low 16 bits in one counting pass; the content
// numbers of a key come mostly ascending already, so a key's list is sorted
// only when it is not.
bool partition_postings(uint32_t j, std::span<const Split> splits, std::span<const uint32_t> number, uint32_t universe,
                        Postings& out) {
    std::vector<uint32_t> values;
    if (j == 256) {
        std::vector<uint64_t> pairs;
        for (const Split& sp : splits) {
            for (const BodyRec& body : sp.bodies) {
                for (uint32_t i = body.sym_begin; i < body.sym_end; ++i) {
                    pairs.push_back(uint64_t{sp.symbols[i]} << 32 | number[body.local]);
                }
            }
        }
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        for (size_t i = 0; i < pairs.size();) {
            uint32_t key = static_cast<uint32_t>(pairs[i] >> 32);
            values.clear();
            for (; i < pairs.size() && static_cast<uint32_t>(pairs[i] >> 32) == key; ++i) {
                values.push_back(static_cast<uint32_t>(pairs[i]));
            }
            if (!out.push(universe, key, values))
                return false;
        }
        return true;
    }

    constexpr size_t kLow = size_t{1} << 16;
    std::vector<uint32_t> start(kLow + 1, 0);
    for (const Split& sp : splits) {
        for (uint64_t v : sp.buckets[j])
            ++start[((v >> 32) & 0xFFFF) + 1];
    }
    for (size_t k = 1; k <= kLow; ++k)
        start[k] += start[k - 1];
    std::vector<uint32_t> numbers(start[kLow]);
    {
        std::vector<uint32_t> at(start.begin(), start.end() - 1);
        for (const Split& sp : splits) {
            for (uint64_t v : sp.buckets[j])
                numbers[at[(v >> 32) & 0xFFFF]++] = number[v & 0xFFFFFFFF];
        }
    }
    for (size_t k = 0; k < kLow; ++k) {
        if (start[k] == start[k + 1])
            continue;
        auto first = numbers.begin() + start[k], last = numbers.begin() + start[k + 1];
        if (!std::is_sorted(first, last))
            std::sort(first, last);
        last = std::unique(first, last);
        if (!out.push(universe, (j << 16) | static_cast<uint32_t>(k),
                      std::span<const uint32_t>(&*first, static_cast<size_t>(last - first))))
            return false;
    }
    return true;
}

}  // namespace

fs::Fd open_no_follow(const std::string& path, bool walk) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return fs::Fd();
    if (!walk) {
        struct open_how how {};
        how.flags = kFileOpen | O_NOFOLLOW;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return fs::Fd(static_cast<int>(fd));
        if (errno != ENOSYS && errno != EPERM)
            return fs::Fd();
    }

    bool absolute = path[0] == '/';
    fs::Fd dir(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    size_t pos = absolute ? 1 : 0;
    while (dir.valid()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (slash == std::string::npos) {
            if (part.empty())
                return fs::Fd();
            return fs::Fd(::openat(dir.get(), part.c_str(), kFileOpen | O_NOFOLLOW));
        }
        pos = slash + 1;
        if (part.empty() || part == ".")
            continue;
        dir.reset(::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return fs::Fd();
}

Held Held::of(std::shared_ptr<const Segment> segment) {
    Held held;
    if (!segment)
        return held;
    Bytes hashes = segment->section(kContentHashes);
    held.hashes = {reinterpret_cast<const uint64_t*>(hashes.data()), hashes.size() / sizeof(uint64_t)};
    held.order = segment->column(kHashOrder);
    held.gids = segment->column(kContentGids);
    held.owner = std::move(segment);
    return held;
}

uint32_t Held::find(uint64_t hash) const {
    size_t lo = 0, hi = order.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        uint32_t c = order[mid];
        if (c >= hashes.size())
            return kNoGid;
        if (hashes[c] < hash) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == order.size())
        return kNoGid;
    uint32_t c = order[lo];
    if (c >= hashes.size() || c >= gids.size() || hashes[c] != hash)
        return kNoGid;
    return gids[c];
}

std::optional<uint32_t> Gids::take() {
    while (!free.empty() && free.front().first >= free.front().second)
        free.erase(free.begin());
    if (!free.empty()) {
        uint32_t gid = free.front().first++;
        if (free.front().first == free.front().second)
            free.erase(free.begin());
        return gid;
    }
    if (next == kNoGid)
        return std::nullopt;
    return next++;
}

std::vector<std::pair<size_t, size_t>> chunk_ranges(std::span<const uint64_t> sizes) {
    std::vector<std::pair<size_t, size_t>> chunks;
    size_t start = 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i - start >= kChunkDocs || sum >= kChunkBytes) {
            chunks.emplace_back(start, i);
            start = i;
            sum = 0;
        }
        sum += sizes[i];
    }
    if (start < sizes.size())
        chunks.emplace_back(start, sizes.size());
    return chunks;
}

std::optional<Segment> build_segment(const std::string& folder, uint64_t id, Docs& docs, size_t first, size_t end,
                                     std::stop_token stop) {
    end = std::min(end, docs.size());
    first = std::min(first, end);
    std::shared_ptr<Dedup> dedup = docs.dedup.value_or_make([] { return std::make_shared<Dedup>(); });

    std::vector<uint64_t> sizes(end - first);
    for (size_t i = first; i < end; ++i)
        sizes[i - first] = docs.recs[i].size;
    std::vector<std::pair<size_t, size_t>> chunks = chunk_ranges(sizes);

    Build build{docs, *dedup, {}, {}, {}};
    std::vector<Split> splits(chunks.size());
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, chunks.size(), 1),
        [&](const tbb::blocked_range<size_t>& r) {
            for (size_t c = r.begin(); c != r.end(); ++c) {
                if (!stop.stop_requested())
                    splits[c] = run_chunk(build, first + chunks[c].first, first + chunks[c].second);
            }
        },
        tbb::simple_partitioner());
    build.pool.clear();
    if (stop.stop_requested())
        return std::nullopt;

    // Content numbers by first use in document order; where each body was extracted.
    const auto h = static_cast<uint32_t>(build.bodies.size());
    std::vector<uint32_t> number(h, kNone);
    std::vector<uint32_t> first_doc;
    first_doc.reserve(h);
    for (const Split& sp : splits) {
        for (const OutcomeRec& o : sp.outcomes) {
            if (o.kind != kNew || number[o.id] != kNone)
                continue;
            number[o.id] = static_cast<uint32_t>(first_doc.size());
            first_doc.push_back(static_cast<uint32_t>(o.index - first));
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> source(h, {kNone, kNone});  // content number -> (split, body)
    for (uint32_t c = 0; c < splits.size(); ++c) {
        for (uint32_t b = 0; b < splits[c].bodies.size(); ++b)
            source[number[splits[c].bodies[b].local]] = {c, b};
    }
    if (first_doc.size() != h ||
        std::any_of(source.begin(), source.end(), [](const auto& s) { return s.first == kNone; })) {
        log_line("content build: a body was numbered or extracted more or less than once; segment not written");
        return std::nullopt;
    }

    std::vector<uint32_t> gids(h);
    {
        std::lock_guard lock(dedup->gids_mutex);
        for (uint32_t c = 0; c < h; ++c) {
            std::optional<uint32_t> gid = dedup->gids.take();
            if (!gid) {
                log_line("content build: no free content ids left; segment not written");
                return std::nullopt;
            }
            gids[c] = *gid;
        }
    }

    std::vector<DocMeta> doc_metas;
    doc_metas.reserve(end - first);
    for (const Split& sp : splits) {
        for (const OutcomeRec& o : sp.outcomes) {
            DocMeta meta;
            meta.path = std::string(docs.path(o.index));
            meta.size = docs.recs[o.index].size;
            meta.mtime = docs.recs[o.index].mtime;
            if (o.kind == kSkipped) {
                meta.gid = kNone;
                meta.rank = -128;
            } else {
                meta.gid = o.kind == kKnown ? o.id : gids[number[o.id]];
                meta.rank = doc_rank(meta.path);
            }
            doc_metas.push_back(std::move(meta));
        }
    }

    std::vector<ContentMeta> contents(h);
    std::vector<std::pair<uint64_t, uint32_t>> remember;
    for (uint32_t c = 0; c < h; ++c) {
        const Split& sp = splits[source[c].first];
        const BodyRec& body = sp.bodies[source[c].second];
        contents[c].bloom = {sp.bloom.data() + body.bloom_begin, body.bloom_end - body.bloom_begin};
        contents[c].hash = body.hash;
        contents[c].gid = gids[c];
        contents[c].first_doc = first_doc[c];
        if (!body.small)
            remember.emplace_back(body.hash, gids[c]);
    }

    std::vector<Postings> postings(kPartitions);
    std::atomic<bool> encoded{true};
    tbb::parallel_for(
        tbb::blocked_range<uint32_t>(0, kPartitions, 1),
        [&](const tbb::blocked_range<uint32_t>& r) {
            for (uint32_t j = r.begin(); j != r.end(); ++j) {
                if (stop.stop_requested())
                    return;  // nothing is written: the lists are not needed
                if (!partition_postings(j, splits, number, h, postings[j]))
                    encoded = false;
            }
        },
        tbb::simple_partitioner());
    if (!encoded) {
        log_line("content build: a posting list could not be encoded; segment not written");
        return std::nullopt;
    }
    if (stop.stop_requested())
        return std::nullopt;

    std::optional<Segment> segment =
        write_segment(folder, id, std::move(doc_metas), std::move(contents), std::move(postings));
    if (!segment)
        return std::nullopt;
    {
        std::lock_guard lock(dedup->known_mutex);
        for (const auto& [hash, gid] : remember)
            dedup->known[hash] = gid;
    }
    return segment;
}

}  // namespace kestrin::content
