// Section sizes, the checksum, and moving an image between memory and disk.

#include "kestrin/index/internal/format.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "kestrin/fs.h"
#include "kestrin/index.h"
#include "kestrin/index/internal/storage.h"
#include "kestrin/index/internal/validate.h"

namespace kestrin::index {

using namespace internal;

SectionLens section_lens(const Counts& k) {
    const uint64_t a = k.entries, b = k.folders, c = k.names, e = k.runs;
    const uint64_t ew = div_up(a, 64), bw = div_up(b, 64);
    auto fixed = [](uint64_t width, uint64_t n) { return div_up(width * n, 8) + kSpare; };
    auto block = [](uint64_t t, uint64_t blocks) { return 8 * (t + blocks + 1) + kSpare; };
    const auto& T = k.block_words;
    return SectionLens{
        8 * kFeatureCount * div_up(c, 64),          // 0
        4 * div_up(c + 1, uint64_t{1} << k.shift),  // 1
        2 * (c + 1),                                // 2
        k.blob_bytes,                               // 3
        fixed(ceil_log2(c), a),                     // 4
        div_up(a, 2) + kSpare,                      // 5
        8 * ew,                                     // 6
        4 * ew,                                     // 7
        fixed(ceil_log2(b), e),                     // 8
        block(T[0], ew),                            // 9
        block(T[1], ew),                            // 10
        block(T[2], bw),                            // 11
        block(T[3], bw),                            // 12
        block(T[4], bw),                            // 13
        block(T[5], bw),                            // 14
        b,                                          // 15
        block(T[6], bw),                            // 16
        fixed(bits_for(a), c + 1),                  // 17
        fixed(ceil_log2(a), a),                     // 18
        c,                                          // 19
        4 * c,                                      // 20
        c,                                          // 21
        16 * kExtSlots,                             // 22
        16 * div_up(a, kSummaryEntries),            // 23
    };
}

namespace internal {

uint64_t layout(const SectionLens& lens, std::array<uint64_t, kSectionCount>& offsets) {
    uint64_t at = kHeaderBytes;
    for (size_t i = 0; i < kSectionCount; ++i) {
        offsets[i] = at;
        at = align_up(at + lens[i]);
    }
    return at;
}

// ---- Checksum ------------------------------------------------------------------
// A 4-lane multiply-rotate hash over 8-byte words, its lanes folded with a final
// avalanche. Not cryptographic: it catches torn writes and bit rot, while the
// structural checks keep a forged file from leading readers astray.

namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;

inline uint64_t round(uint64_t acc, uint64_t w) {
    acc += w * kP2;
    acc = std::rotl(acc, 31);
    return acc * kP1;
}

inline uint64_t avalanche(uint64_t h) {
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

uint64_t hash_bytes(const uint8_t* p, size_t n, uint64_t seed) {
    uint64_t v[4] = {seed + kP1, seed + kP2, seed ^ kP3, seed - kP1};
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int l = 0; l < 4; ++l)
            v[l] = round(v[l], load64(p + i + 8 * l));
    }
    uint64_t h = std::rotl(v[0], 1) + std::rotl(v[1], 7) + std::rotl(v[2], 12) + std::rotl(v[3], 18) + n;
    for (; i + 8 <= n; i += 8)
        h = round(h, load64(p + i));
    for (; i < n; ++i)
        h = round(h, p[i]);
    return avalanche(h);
}

}  // namespace

uint64_t image_checksum(const uint8_t* image, size_t image_len) {
    uint8_t head[kChecksumOffset];
    std::memcpy(head, image, kChecksumOffset);
    store64(head + 8 * kWordEvent, 0);
    store64(head + 8 * kWordTime, 0);
    uint64_t h = hash_bytes(head, sizeof head, 0);
    const uint8_t* body = image + kHeaderBytes;
    size_t body_len = image_len - kHeaderBytes;
    size_t chunks = div_up(body_len, kChunk);
    std::vector<uint64_t> parts(chunks);
    tbb::parallel_for(size_t{0}, chunks, [&](size_t k) {
        size_t at = k * kChunk;
        parts[k] = hash_bytes(body + at, std::min(kChunk, body_len - at), k);
    });
    for (uint64_t part : parts)
        h = avalanche(round(h, part));
    return h;
}

void seal(uint8_t* image, size_t image_len) {
    store64(image + kChecksumOffset, image_checksum(image, image_len));
}

// ---- Block-packed writer -------------------------------------------------------------

uint64_t plan_blocks(std::span<const uint32_t> values, std::vector<BlockPlan>& plan) {
    plan.clear();
    uint64_t total = 0;
    for (size_t at = 0; at < values.size(); at += kBlock) {
        size_t end = std::min(values.size(), at + kBlock);
        uint32_t lo = values[at], hi = values[at];
        for (size_t i = at + 1; i < end; ++i) {
            lo = std::min(lo, values[i]);
            hi = std::max(hi, values[i]);
        }
        uint32_t width = hi == lo ? 0 : 32 - std::countl_zero(hi - lo);
        plan.push_back({lo, width});
        total += width;
    }
    return total;
}

}  // namespace internal

void put_runs(uint8_t* section, std::span<const uint32_t> values, std::span<const BlockPlan> plan) {
    const uint64_t nb = plan.size();
    uint64_t word = nb + 1;
    for (uint64_t i = 0; i < nb; ++i) {
        store64(section + 8 * i, (word << 32) | plan[i].base);
        const unsigned width = plan[i].width;
        if (width != 0) {
            size_t end = std::min<size_t>(values.size(), (i + 1) * kBlock);
            for (size_t j = i * kBlock; j < end; ++j) {
                put_bits(section, word * 64 + (j - i * kBlock) * width, width, values[j] - plan[i].base);
            }
        }
        word += width;
    }
    store64(section + 8 * nb, word << 32);
}

// ---- The handle's storage --------------------------------------------------------------

Index::Storage::~Storage() {
    if (anon_)
        ::munmap(anon_, anon_len_);
}

Result<std::unique_ptr<Index::Storage>> Index::Storage::anonymous(size_t len) {
    auto s = std::make_unique<Storage>();
    void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        return errno_error(errno, "anon map");
    s->anon_ = p;
    s->anon_len_ = len;
    return s;
}

std::unique_ptr<Index::Storage> Index::Storage::copy_of(std::string_view bytes) {
    auto s = std::make_unique<Storage>();
    s->heap_.reset(static_cast<uint8_t*>(::operator new[](bytes.size(), std::align_val_t(64))));
    std::memcpy(s->heap_.get(), bytes.data(), bytes.size());
    return s;
}

bool Index::Storage::seal_read_only() {
    return ::mprotect(anon_, anon_len_, PROT_READ) == 0;
}

Index::Index(Index&&) noexcept = default;
Index& Index::operator=(Index&&) noexcept = default;
Index::~Index() = default;

Result<Index> Index::adopt(std::unique_ptr<Storage> storage, size_t len, bool sealed) {
    Index idx;
    idx.data_ = storage->data();
    idx.mapped_len_ = len;
    idx.storage_ = std::move(storage);
    Status checked =
        validate(idx.data_, len, idx.counts_, idx.offsets_, idx.lens_, idx.image_len_, /*checksum=*/!sealed);
    if (!checked)
        return checked.error();
    idx.event_id_ = load64(idx.data_ + 8 * kWordEvent);
    idx.build_time_ = static_cast<uint32_t>(load64(idx.data_ + 8 * kWordTime));
    idx.bind();
    return idx;
}

Result<Index> Index::from_map(fs::Mapping mapping) {
    size_t len = mapping.size();
    auto storage = std::make_unique<Storage>();
    storage->file_ = std::move(mapping);
    return adopt(std::move(storage), len);
}

Result<Index> Index::load(const std::string& path) {
    auto mapping = fs::Mapping::map_file(path);
    if (!mapping)
        return mapping.error();
    auto idx = from_map(std::move(*mapping));
    if (!idx)
        return Error(idx.error().code, "the index file " + path + " " + idx.error().text);
    return idx;
}

Result<Index> Index::from_bytes(std::string_view image) {
    if (image.empty())
        return Error(ErrorCode::Corrupt, "the index image is empty");
    auto idx = adopt(Storage::copy_of(image), image.size());
    if (!idx)
        return Error(idx.error().code, "the index image " + idx.error().text);
    return idx;
}

std::optional<uint64_t> Index::saved_event_id(const std::string& path) {
    fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    char head[8 * (kWordEvent + 2)];
    static_assert(sizeof head == 56, "magic and five counts, then the event id");
    auto got = fs::pread_full(fd.get(), std::span<char>(head, sizeof head), 0);
    if (!got || *got != sizeof head || std::memcmp(head, kMagic, 8) != 0)
        return std::nullopt;
    return load64(reinterpret_cast<const uint8_t*>(head) + 8 * kWordEvent);
}

Status Index::save(const std::string& path, std::stop_token stop) const {
    std::string header(reinterpret_cast<const char*>(data_), kHeaderBytes);
    auto* h = reinterpret_cast<uint8_t*>(header.data());
    store64(h + 8 * kWordEvent, event_id_);
    store64(h + 8 * kWordTime, build_time_);
    std::string_view parts[2] = {header, image().substr(kHeaderBytes)};
    fs::AtomicWriteOptions opts;
    // index.bin is written through index.tmp: the extension replaced, not appended.
    std::string_view base = path;
    size_t slash = base.rfind('/');
    size_t dot = base.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1)) {
        base = base.substr(0, dot);
    }
    opts.tmp_path = std::string(base) + ".tmp";
    opts.data_sync = true;
    opts.stop = std::move(stop);
    if (auto linked = save_spill_file(path, header, opts))
        return *linked;
    return fs::write_file_atomic_parts(path, parts, opts);
}

std::optional<Status> Index::save_spill_file(const std::string& path, std::string_view header,
                                             const fs::AtomicWriteOptions& opts) const {
    Storage& s = *storage_;
    if (!s.spill_.valid() || image_len_ != s.anon_len_ || s.spill_linked_.exchange(true))
        return std::nullopt;
    // The stamped words, written through to the mapped image too (the checksum leaves them out).
    const size_t at = 8 * kWordEvent, len = 8 * (kWordTime + 1) - at;
    static_assert(kWordTime == kWordEvent + 1, "event id and build time side by side");
    std::optional<Status> linked;
    if (::pwrite(s.spill_.get(), header.data() + at, len, static_cast<off_t>(at)) != static_cast<ssize_t>(len))
        linked = errno_error(errno, "couldn't write the index's spill file");
    else
        linked = fs::link_file_atomic(s.spill_.get(), path, opts);
    if (!linked || !*linked)
        s.spill_linked_ = false;  // still unnamed
    return linked;
}

}  // namespace kestrin::index
