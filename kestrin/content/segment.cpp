#include "kestrin/content/segment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "kestrin/fs.h"

namespace kestrin::content {

namespace {

constexpr char kMagic[8] = {'K', 'S', 'C', 'S', 'E', 'G', '1', '6'};
constexpr uint64_t kU32Limit = uint64_t{1} << 32;

inline uint64_t round64(uint64_t v) { return (v + kSectionAlign - 1) / kSectionAlign * kSectionAlign; }

inline uint32_t read_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t read_u64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Decodes one varint (at most 5 bytes, a u32) from bytes[at..); false when it runs
// past the end or does not fit 32 bits.
bool varint(Bytes bytes, uint64_t& at, uint32_t& out) {
    uint64_t v = 0;
    for (unsigned shift = 0; shift < 35; shift += 7) {
        if (at >= bytes.size()) return false;
        const uint8_t b = bytes[static_cast<size_t>(at++)];
        v |= uint64_t{b & 0x7Fu} << shift;
        if (b < 0x80) {
            if (v >= kU32Limit) return false;
            out = static_cast<uint32_t>(v);
            return true;
        }
    }
    return false;
}

void put_varint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

template <typename T>
void put_le(std::vector<uint8_t>& out, T v) {
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &v, sizeof(T));
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Section lengths in bytes from the header counts.
std::array<uint64_t, kSectionCount> section_lengths(uint64_t d, uint64_t k, uint64_t p, uint64_t f, uint64_t g,
                                                    uint64_t h, uint64_t o) {
    std::array<uint64_t, kSectionCount> len{};
    len[kKeyGroups] = 12 * ((k + kGroupKeys - 1) / kGroupKeys);
    len[kKeyStream] = o;
    len[kPostingData] = p;
    len[kPathStarts] = 4 * ((d + kPathBlock - 1) / kPathBlock);
    len[kPathStream] = f;
    for (Section s : {kSizes, kTimes, kPathOrder, kSearchOrder, kDocGids, kSearchGids, kSortedGids, kGidOrder}) {
        len[s] = 4 * d;
    }
    len[kRanks] = d;
    len[kContentGids] = 4 * h;
    len[kFirstDocs] = 4 * h;
    len[kContentHashes] = 8 * h;
    len[kHashOrder] = 4 * h;
    len[kBloomStarts] = 4 * (h + 1);
    len[kBloomWords] = 8 * g;
    return len;
}

// Opens a regular file for reading without following a final symbolic link and
// without blocking on a FIFO.
fs::Fd open_regular(const std::string& path) {
    fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return fd;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fs::Fd();
    return fd;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string segment_stem(uint64_t id) {
    std::string digits = std::to_string(id);
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return "seg-" + digits;
}

std::string segment_file_name(uint64_t id) { return segment_stem(id) + ".ksc"; }

std::string dead_file_name(uint64_t id) { return segment_stem(id) + ".dead"; }

// ---- Counts -----------------------------------------------------------------

uint64_t Counts::value(uint32_t r) const {
    uint64_t v = 0;
    for (size_t k = 0; k < planes.size() && k < 64; ++k) {
        const auto& p = planes[k];
        if ((r >> 6) < p.size() && ((p[r >> 6] >> (r & 63)) & 1)) v |= uint64_t{1} << k;
    }
    return v;
}

bool Counts::used(uint32_t r) const {
    for (const auto& p : planes) {
        if ((r >> 6) < p.size() && ((p[r >> 6] >> (r & 63)) & 1)) return true;
    }
    return false;
}

void Counts::add(uint32_t r) {
    if (r >= records) return;
    const size_t words = (size_t{records} + 63) / 64;
    const uint64_t bit = uint64_t{1} << (r & 63);
    for (auto& p : planes) {
        p.resize(words, 0);
        p[r >> 6] ^= bit;
        if (p[r >> 6] & bit) return;  // no carry
    }
    planes.emplace_back(words, 0);
    planes.back()[r >> 6] |= bit;
}

void Counts::sub(uint32_t r) {
    if (r >= records || !used(r)) return;
    const uint64_t bit = uint64_t{1} << (r & 63);
    const size_t words = (size_t{records} + 63) / 64;
    for (auto& p : planes) {
        p.resize(words, 0);
        p[r >> 6] ^= bit;
        if (!(p[r >> 6] & bit)) return;  // the bit was 1: no borrow
    }
}

// ---- Paths ------------------------------------------------------------------

std::optional<Bytes> PathReader::read() {
    uint64_t at = 0;
    uint32_t prefix, length;
    if (!varint(rest, at, prefix) || !varint(rest, at, length)) return std::nullopt;
    if (length > rest.size() - at) return std::nullopt;
    const Bytes suffix = rest.subspan(static_cast<size_t>(at), length);
    rest = rest.subspan(static_cast<size_t>(at) + length);
    if (prefix == 0) {
        count = 0;
    } else if (count == kPathBlock && !build()) {
        return std::nullopt;
    }
    history[count++] = Piece{prefix, suffix};
    return suffix;
}

bool PathReader::build() {
    if (count == 0) return true;
    const size_t old_size = path.size();
    const Piece& last = history[count - 1];
    uint64_t cut = uint64_t{last.prefix} + last.suffix.size();
    path.resize(static_cast<size_t>(cut));
    for (uint32_t k = count; k-- > 0 && cut > 0;) {
        const Piece& e = history[k];
        if (e.prefix >= cut) continue;
        const uint64_t need = cut - e.prefix;
        if (e.suffix.size() < need) {
            count = 0;
            return false;
        }
        std::memcpy(path.data() + e.prefix, e.suffix.data(), static_cast<size_t>(need));
        cut = e.prefix;
    }
    count = 0;
    // The first `cut` bytes come from the path built before; it must have had them.
    return cut <= old_size;
}

std::optional<Bytes> PathCursor::read_to(const Segment& seg, uint32_t i) {
    if (i >= seg.docs_) return std::nullopt;
    if (segment != &seg || uint64_t{i} + 1 < next || uint64_t{i} >= uint64_t{next} + kPathBlock) {
        const uint32_t first = i / kPathBlock * kPathBlock;
        const uint32_t offset = seg.u32(kPathStarts, i / kPathBlock);
        const Bytes stream = seg.section(kPathStream);
        segment = &seg;
        reader.count = 0;
        reader.rest = offset <= stream.size() ? stream.subspan(offset) : Bytes{};
        next = first;
    }
    if (uint64_t{i} + 1 == next) return Bytes{};
    std::optional<Bytes> suffix;
    while (next <= i) {
        suffix = reader.read();
        if (!suffix) {
            segment = nullptr;
            return std::nullopt;
        }
        ++next;
    }
    return suffix;
}

std::optional<std::string_view> PathCursor::path(const Segment& seg, uint32_t i) {
    if (!read_to(seg, i)) return std::nullopt;
    if (!reader.build()) {
        segment = nullptr;
        return std::nullopt;
    }
    return std::string_view(reader.path);
}

// ---- Key table --------------------------------------------------------------

EntryWalk::EntryWalk(const Segment* seg, uint32_t first) : seg_(seg), q_(first / kGroupKeys * kGroupKeys) {
    while (q_ < first && next()) {
    }
}

std::optional<Entry> EntryWalk::next() {
    if (!seg_ || q_ >= seg_->keys_) return std::nullopt;
    auto stop = [this]() -> std::optional<Entry> {
        q_ = seg_->keys_;  // a bad entry ends the walk
        return std::nullopt;
    };
    const Bytes groups = seg_->section(kKeyGroups);
    const Bytes stream = seg_->section(kKeyStream);
    const Bytes postings = seg_->section(kPostingData);
    if (q_ % kGroupKeys == 0) {
        const uint64_t at = uint64_t{q_ / kGroupKeys} * 12;
        if (at + 12 > groups.size()) return stop();
        key_ = read_u32(groups.data() + at);
        stream_ = read_u32(groups.data() + at + 4);
        posting_ = read_u32(groups.data() + at + 8);
    }
    uint32_t delta, v;
    if (!varint(stream, stream_, delta) || !varint(stream, stream_, v)) return stop();
    const uint64_t len = v >> 2;
    if (uint64_t{key_} + delta >= kU32Limit || posting_ > postings.size() || len > postings.size() - posting_) {
        return stop();
    }
    key_ += delta;
    Entry e{key_, static_cast<uint8_t>(v & 3), postings.subspan(static_cast<size_t>(posting_), len)};
    posting_ += len;
    ++q_;
    return e;
}

// ---- Segment ----------------------------------------------------------------

Bytes Segment::section(Section s) const {
    if (!base_) return {};
    return {base_ + start_[s], static_cast<size_t>(length_[s])};
}

uint32_t Segment::u32(Section s, uint32_t i) const {
    if (uint64_t{i} * 4 + 4 > length_[s]) return kNone;
    return read_u32(base_ + start_[s] + uint64_t{i} * 4);
}

std::span<const uint32_t> Segment::column(Section s) const {
    if (s == kKeyGroups || s == kKeyStream || s == kPostingData || s == kPathStream || s == kRanks ||
        s == kContentHashes || s == kBloomWords || !base_) {
        return {};
    }
    // Sections start on 64-byte boundaries of a page-aligned mapping.
    return {reinterpret_cast<const uint32_t*>(base_ + start_[s]), static_cast<size_t>(length_[s] / 4)};
}

int8_t Segment::rank(uint32_t d) const {
    if (d >= docs_) return -128;
    return static_cast<int8_t>(base_[start_[kRanks] + d]);
}

uint64_t Segment::content_hash(uint32_t c) const {
    if (c >= contents_) return 0;
    return read_u64(base_ + start_[kContentHashes] + uint64_t{c} * 8);
}

std::span<const uint64_t> Segment::bloom(uint32_t c) const {
    if (c >= contents_) return {};
    const uint32_t a = u32(kBloomStarts, c);
    const uint32_t b = u32(kBloomStarts, c + 1);
    if (a > b || b > bloom_words_) return {};
    return {reinterpret_cast<const uint64_t*>(base_ + start_[kBloomWords]) + a, static_cast<size_t>(b - a)};
}

std::optional<uint32_t> Segment::find_hash(uint64_t hash) const {
    uint32_t lo = 0, hi = contents_;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (content_hash(hash_order(mid)) < hash) lo = mid + 1;
        else hi = mid;
    }
    if (lo < contents_ && content_hash(hash_order(lo)) == hash) return hash_order(lo);
    return std::nullopt;
}

std::string Segment::path(uint32_t d) const {
    PathCursor c;
    const std::optional<std::string_view> p = c.path(*this, d);
    return p ? std::string(*p) : std::string();
}

std::pair<uint32_t, uint32_t> Segment::prefix_run(std::string_view prefix) const {
    if (docs_ == 0) return {0, 0};
    if (std::string_view(last_path_) < prefix) return {0, 0};
    const bool first_in = starts_with(first_path_, prefix);
    if (std::string_view(first_path_) > prefix && !first_in) return {0, 0};
    if (first_in && starts_with(last_path_, prefix)) return {0, docs_};
    PathCursor c;
    auto at = [&](uint32_t pos) { return c.path(*this, path_order(pos)).value_or(std::string_view()); };
    uint32_t lo = 0, hi = docs_;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (at(mid) < prefix) lo = mid + 1;
        else hi = mid;
    }
    const uint32_t start = lo;
    hi = docs_;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (starts_with(at(mid), prefix)) lo = mid + 1;
        else hi = mid;
    }
    return start == lo ? std::pair<uint32_t, uint32_t>{0, 0} : std::pair<uint32_t, uint32_t>{start, lo};
}

std::vector<uint32_t> Segment::direct_children(std::string_view prefix) const {
    std::vector<uint32_t> out;
    PathCursor c;
    auto at = [&](uint32_t pos) { return c.path(*this, path_order(pos)).value_or(std::string_view()); };
    auto lower_bound = [&](uint32_t lo, std::string_view key) {
        uint32_t hi = docs_;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (at(mid) < key) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    uint32_t pos = lower_bound(0, prefix);
    std::string sub;
    while (pos < docs_) {
        const std::string_view x = at(pos);
        if (!starts_with(x, prefix)) break;
        const size_t slash = x.find('/', prefix.size());
        if (slash == std::string_view::npos) {
            const uint32_t d = path_order(pos);
            if (!is_dead(d)) out.push_back(d);
            ++pos;
            continue;
        }
        // Skip the whole subfolder: "0" is the byte after "/".
        sub.assign(x.substr(0, slash));
        sub.push_back('0');
        pos = lower_bound(pos + 1, sub);
    }
    return out;
}

std::optional<List> Segment::list_of(uint8_t form, Bytes bytes) const { return open_list(form, bytes, contents_); }

uint32_t Segment::key_group(uint32_t key) const {
    const Bytes groups = section(kKeyGroups);
    uint32_t lo = 0, hi = this->groups();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (read_u32(groups.data() + uint64_t{mid} * 12) <= key) lo = mid + 1;
        else hi = mid;
    }
    return lo == 0 ? 0 : lo - 1;
}

std::optional<List> Segment::list(uint32_t key) const {
    const uint32_t g = groups();
    if (g == 0) return std::nullopt;
    const Bytes table = section(kKeyGroups);
    if (read_u32(table.data()) > key) return std::nullopt;
    const uint32_t group = key_group(key);
    EntryWalk walk(this, group * kGroupKeys);
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(keys_, uint64_t{group + 1} * kGroupKeys));
    while (walk.index() < end) {
        const std::optional<Entry> e = walk.next();
        if (!e || e->key > key) return std::nullopt;
        if (e->key == key) return list_of(e->form, e->bytes);
    }
    return std::nullopt;
}

bool Segment::mark_dead(uint32_t d) {
    if (d >= docs_ || is_dead(d)) return false;
    dead_[d >> 6] |= uint64_t{1} << (d & 63);
    --live_;
    return true;
}

uint64_t Segment::dead_bytes() const {
    uint64_t bytes = uint64_t{docs_ - live_} * (path_bytes_ / std::max<uint64_t>(docs_, 1) + 41);
    for (uint32_t c = 0; c < contents_; ++c) {
        if (counts_.planes.empty() || !counts_.used(c)) bytes += 16 * bloom(c).size() + 36;
    }
    return bytes;
}

void Segment::read_dead(const std::string& folder) {
    const size_t words = (size_t{docs_} + 63) / 64;
    dead_.assign(words, 0);
    fs::Fd fd = open_regular(join(folder, dead_file_name(id_)));
    if (fd.valid() && words > 0) {
        std::vector<char> buf(words * 8);
        if (Result<size_t> got = fs::pread_full(fd.get(), buf, 0); got.ok()) {
            std::memcpy(dead_.data(), buf.data(), *got / 8 * 8);
        }
    }
    if (docs_ % 64 != 0 && words > 0) dead_.back() &= (uint64_t{1} << (docs_ % 64)) - 1;
    uint64_t set = 0;
    for (uint64_t w : dead_) set += static_cast<uint64_t>(std::popcount(w));
    live_ = docs_ - static_cast<uint32_t>(set);
}

void Segment::build_runs() {
    runs_.clear();
    for (uint32_t c = 0; c < contents_; ++c) {
        const uint32_t g = content_gid(c);
        if (!runs_.empty()) {
            GidRun& r = runs_.back();
            if (uint64_t{r.first_gid} + r.length == g) {
                ++r.length;
                continue;
            }
        }
        runs_.push_back(GidRun{c, g, 1});
    }
}

bool Segment::check_keys() const {
    const Bytes groups = section(kKeyGroups);
    const Bytes stream = section(kKeyStream);
    uint64_t at = 0;
    uint64_t posting = 0;
    uint64_t key = 0;
    for (uint32_t q = 0; q < keys_; ++q) {
        uint32_t delta, v;
        const uint64_t entry_at = at;
        if (!varint(stream, at, delta)) return false;
        if (q % kGroupKeys == 0) {
            const uint8_t* g = groups.data() + uint64_t{q / kGroupKeys} * 12;
            const uint32_t first = read_u32(g);
            if (delta != 0 || read_u32(g + 4) != entry_at || read_u32(g + 8) != posting) return false;
            if (q > 0 && first <= key) return false;
            key = first;
        } else {
            if (delta == 0 || key + delta >= kU32Limit) return false;
            key += delta;
        }
        if (!varint(stream, at, v)) return false;
        if ((v & 3) == 3 || (v >> 2) == 0) return false;
        posting += v >> 2;
        if (posting > posting_bytes_) return false;
    }
    return at == key_bytes_ && posting == posting_bytes_;
}

bool Segment::check_paths() {
    const Bytes stream = section(kPathStream);
    PathReader reader;
    reader.rest = stream;
    for (uint32_t d = 0; d < docs_; ++d) {
        const uint64_t offset = stream.size() - reader.rest.size();
        if (d % kPathBlock == 0) {
            if (u32(kPathStarts, d / kPathBlock) != offset) return false;
            uint64_t at = 0;
            uint32_t prefix;
            if (!varint(reader.rest, at, prefix) || prefix != 0) return false;
        }
        if (!reader.read() || !reader.build()) return false;
    }
    return reader.rest.empty();
}

bool Segment::check() {
    auto all_below = [&](Section s, uint32_t n, bool none_ok) {
        for (uint32_t v : column(s)) {
            if (v >= n && !(none_ok && v == kNone)) return false;
        }
        return true;
    };
    if (!all_below(kPathOrder, docs_, false) || !all_below(kSearchOrder, docs_, false) ||
        !all_below(kGidOrder, docs_, false) || !all_below(kFirstDocs, docs_, true) ||
        !all_below(kHashOrder, contents_, false)) {
        return false;
    }
    const std::span<const uint32_t> starts = column(kBloomStarts);
    if (starts.empty() || starts[0] != 0 || starts.back() != bloom_words_) return false;
    for (size_t i = 1; i < starts.size(); ++i) {
        if (starts[i] < starts[i - 1]) return false;
    }
    return check_keys() && check_paths();
}

std::optional<Segment> Segment::load(const std::string& folder, uint64_t id) {
    fs::Fd fd = open_regular(join(folder, segment_file_name(id)));
    if (!fd.valid()) return std::nullopt;
    Result<fs::Mapping> mapped = fs::Mapping::map(fd.get());
    if (!mapped.ok()) return std::nullopt;
    fd.reset();
    Segment s;
    s.map_ = std::make_shared<const fs::Mapping>(std::move(mapped).value());
    const uint64_t size = s.map_->size();
    const uint8_t* base = reinterpret_cast<const uint8_t*>(s.map_->data());
    if (size < 64 || std::memcmp(base, kMagic, 8) != 0) return std::nullopt;
    const uint64_t d = read_u64(base + 8), k = read_u64(base + 16), p = read_u64(base + 24);
    const uint64_t f = read_u64(base + 32), g = read_u64(base + 40), h = read_u64(base + 48);
    const uint64_t o = read_u64(base + 56);
    // Numbers, offsets and word starts are u32 in the file; kNone stays free.
    if (d >= kNone || k >= kNone || h >= kNone || p >= kU32Limit || f >= kU32Limit || g >= kU32Limit ||
        o >= kU32Limit) {
        return std::nullopt;
    }
    s.length_ = section_lengths(d, k, p, f, g, h, o);
    uint64_t at = kHeaderSize;
    for (int i = 0; i < kSectionCount; ++i) {
        s.start_[i] = at;
        at = round64(at + s.length_[i]);
    }
    if (size < at) return std::nullopt;
    s.base_ = base;
    s.id_ = id;
    s.docs_ = static_cast<uint32_t>(d);
    s.keys_ = static_cast<uint32_t>(k);
    s.contents_ = static_cast<uint32_t>(h);
    s.posting_bytes_ = p;
    s.path_bytes_ = f;
    s.bloom_words_ = g;
    s.key_bytes_ = o;
    if (!s.check()) return std::nullopt;
    s.read_dead(folder);
    s.build_runs();
    if (s.docs_ > 0) {
        s.first_path_ = s.path(s.path_order(0));
        s.last_path_ = s.path(s.path_order(s.docs_ - 1));
    }
    s.counts_.records = s.contents_;
    return s;
}

// ---- Writer -----------------------------------------------------------------

namespace {

// Streams the file through one 8192-byte buffer.
class FileWriter {
public:
    explicit FileWriter(int fd) : fd_(fd) {}

    bool put(Bytes bytes) {
        while (!bytes.empty() && ok_) {
            const size_t n = std::min(bytes.size(), sizeof buf_ - used_);
            std::memcpy(buf_ + used_, bytes.data(), n);
            used_ += n;
            written_ += n;
            bytes = bytes.subspan(n);
            if (used_ == sizeof buf_) flush();
        }
        return ok_;
    }

    bool zeros_to(uint64_t offset) {
        static constexpr uint8_t kZero[256] = {};
        while (written_ < offset && ok_) {
            put(Bytes(kZero, static_cast<size_t>(std::min<uint64_t>(sizeof kZero, offset - written_))));
        }
        return ok_;
    }

    bool flush() {
        if (ok_ && used_ > 0) {
            ok_ = fs::write_full(fd_, std::string_view(reinterpret_cast<const char*>(buf_), used_)).ok();
            used_ = 0;
        }
        return ok_;
    }

    uint64_t written() const { return written_; }

private:
    int fd_;
    uint8_t buf_[8192];
    size_t used_ = 0;
    uint64_t written_ = 0;
    bool ok_ = true;
};

template <typename T>
void append_u32s(std::vector<uint8_t>& out, const std::vector<T>& v) {
    out.resize(v.size() * 4);
    for (size_t i = 0; i < v.size(); ++i) {
        const uint32_t x = static_cast<uint32_t>(v[i]);
        std::memcpy(out.data() + 4 * i, &x, 4);
    }
}

}  // namespace

std::optional<Segment> write_segment(const std::string& folder, uint64_t id, std::vector<DocMeta> docs,
                                     std::vector<ContentMeta> contents, std::vector<Postings> postings) {
    if (docs.empty() && contents.empty()) return std::nullopt;
    const uint64_t d = docs.size();
    const uint64_t h = contents.size();
    if (d >= kNone || h >= kNone) return std::nullopt;

    std::array<std::vector<uint8_t>, kSectionCount> own;
    std::array<std::vector<Bytes>, kSectionCount> parts;

    // Key table.
    std::vector<uint8_t>& groups = own[kKeyGroups];
    std::vector<uint8_t>& stream = own[kKeyStream];
    uint64_t q = 0;
    uint64_t base = 0;
    uint64_t prev_key = 0;
    for (const Postings& p : postings) {
        if (p.keys.size() != p.offsets.size()) return std::nullopt;
        for (size_t j = 0; j < p.keys.size(); ++j) {
            const uint32_t key = p.keys[j];
            if (q > 0 && key <= prev_key) return std::nullopt;
            const uint64_t off = p.offsets[j] & kOffsetMask;
            const uint64_t next = j + 1 < p.keys.size() ? (p.offsets[j + 1] & kOffsetMask) : p.data.size();
            if (next <= off || next > p.data.size()) return std::nullopt;
            const uint64_t len = (next - off) & kOffsetMask;
            const uint8_t flags = ((p.offsets[j] & kOffsetBitmap) ? kFormBitmap : 0) |
                                  ((p.offsets[j] & kOffsetBlocked) ? kFormBlocked : 0);
            if (flags == 3) return std::nullopt;
            if (q % kGroupKeys == 0) {
                put_le<uint32_t>(groups, key);
                put_le<uint32_t>(groups, static_cast<uint32_t>(stream.size()));
                put_le<uint32_t>(groups, static_cast<uint32_t>(base + off));
                put_varint(stream, 0);
            } else {
                put_varint(stream, key - prev_key);
            }
            put_varint(stream, len * 4 + flags);
            if (stream.size() >= kU32Limit) return std::nullopt;
            prev_key = key;
            ++q;
        }
        if (!p.data.empty()) parts[kPostingData].push_back(Bytes(p.data));
        base += p.data.size();
        if (base >= kU32Limit) return std::nullopt;
    }
    if (q >= kNone) return std::nullopt;

    // Paths, front-coded with a whole path every 16 documents.
    std::vector<uint32_t> path_starts;
    std::vector<uint8_t>& paths = own[kPathStream];
    for (size_t i = 0; i < docs.size(); ++i) {
        const std::string& path = docs[i].path;
        size_t shared = 0;
        if (i % kPathBlock == 0) {
            path_starts.push_back(static_cast<uint32_t>(paths.size()));
        } else {
            const std::string& before = docs[i - 1].path;
            const size_t most = std::min(path.size(), before.size());
            while (shared < most && path[shared] == before[shared]) ++shared;
        }
        put_varint(paths, shared);
        put_varint(paths, path.size() - shared);
        paths.insert(paths.end(), path.begin() + static_cast<std::ptrdiff_t>(shared), path.end());
        if (paths.size() >= kU32Limit) return std::nullopt;
    }
    append_u32s(own[kPathStarts], path_starts);

    // Document columns.
    std::vector<uint32_t> sizes(d), times(d), gids(d), order(d);
    for (size_t i = 0; i < d; ++i) {
        sizes[i] = static_cast<uint32_t>(docs[i].size);
        times[i] = docs[i].mtime;
        gids[i] = docs[i].gid;
        own[kRanks].push_back(static_cast<uint8_t>(docs[i].rank));
    }
    append_u32s(own[kSizes], sizes);
    append_u32s(own[kTimes], times);
    append_u32s(own[kDocGids], gids);
    auto permutation = [&](Section s, auto less) {
        for (uint32_t i = 0; i < d; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), less);
        append_u32s(own[s], order);
    };
    permutation(kPathOrder, [&](uint32_t a, uint32_t b) { return docs[a].path < docs[b].path; });
    permutation(kSearchOrder, [&](uint32_t a, uint32_t b) {
        if (docs[a].rank != docs[b].rank) return docs[a].rank > docs[b].rank;
        return docs[a].mtime > docs[b].mtime;
    });
    {
        std::vector<uint32_t> by(d);
        for (size_t i = 0; i < d; ++i) by[i] = gids[read_u32(own[kSearchOrder].data() + 4 * i)];
        append_u32s(own[kSearchGids], by);
    }
    permutation(kGidOrder, [&](uint32_t a, uint32_t b) { return gids[a] < gids[b]; });
    {
        std::vector<uint32_t> sorted(d);
        for (size_t i = 0; i < d; ++i) sorted[i] = gids[order[i]];
        append_u32s(own[kSortedGids], sorted);
    }

    // Content columns.
    std::vector<uint32_t> cgids(h), firsts(h), corder(h), bloom_starts(h + 1);
    std::vector<uint64_t> hashes(h);
    uint64_t words = 0;
    for (size_t c = 0; c < h; ++c) {
        cgids[c] = contents[c].gid;
        firsts[c] = contents[c].first_doc;
        if (firsts[c] != kNone && firsts[c] >= d) return std::nullopt;
        hashes[c] = contents[c].hash;
        bloom_starts[c] = static_cast<uint32_t>(words);
        words += contents[c].bloom.size();
        if (words >= kU32Limit) return std::nullopt;
        if (!contents[c].bloom.empty()) {
            parts[kBloomWords].push_back(
                {reinterpret_cast<const uint8_t*>(contents[c].bloom.data()), contents[c].bloom.size() * 8});
        }
        corder[c] = static_cast<uint32_t>(c);
    }
    bloom_starts[h] = static_cast<uint32_t>(words);
    std::stable_sort(corder.begin(), corder.end(), [&](uint32_t a, uint32_t b) { return hashes[a] < hashes[b]; });
    append_u32s(own[kContentGids], cgids);
    append_u32s(own[kFirstDocs], firsts);
    own[kContentHashes].resize(h * 8);
    if (h > 0) std::memcpy(own[kContentHashes].data(), hashes.data(), h * 8);
    append_u32s(own[kHashOrder], corder);
    append_u32s(own[kBloomStarts], bloom_starts);

    for (int s = 0; s < kSectionCount; ++s) {
        if (!own[s].empty()) parts[s].insert(parts[s].begin(), Bytes(own[s]));
    }

    // Header and layout.
    std::vector<uint8_t> header(kHeaderSize, 0);
    std::memcpy(header.data(), kMagic, 8);
    const uint64_t counts[7] = {d, q, base, paths.size(), words, h, stream.size()};
    std::memcpy(header.data() + 8, counts, sizeof counts);
    const auto lengths = section_lengths(d, q, base, paths.size(), words, h, stream.size());

    const std::string final_path = join(folder, segment_file_name(id));
    const std::string tmp_path = join(folder, segment_stem(id) + ".tmp");
    {
        fs::Fd fd(::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid()) return std::nullopt;
        FileWriter out(fd.get());
        bool ok = out.put(header);
        uint64_t at = kHeaderSize;
        for (int s = 0; s < kSectionCount && ok; ++s) {
            ok = out.zeros_to(at);
            uint64_t wrote = 0;
            for (Bytes b : parts[s]) {
                ok = ok && out.put(b);
                wrote += b.size();
            }
            ok = ok && wrote == lengths[s];
            at = round64(at + lengths[s]);
        }
        ok = ok && out.zeros_to(at) && out.flush();
        // Synced before the rename so that a listed segment is never a hole after a power loss.
        ok = ok && ::fdatasync(fd.get()) == 0;
        if (!ok) {
            ::unlink(tmp_path.c_str());
            return std::nullopt;
        }
    }
    if (::rename(tmp_path.c_str(), final_path.c_str()) != 0) {
        ::unlink(tmp_path.c_str());
        return std::nullopt;
    }
    return Segment::load(folder, id);
}

}  // namespace kestrin::content
