// Structural checks of an index image: after them every query on ids below the
// counts stays inside the image and terminates, whatever the file held.

#include "kestrin/index/internal/validate.h"

#include <bit>
#include <cstring>
#include <vector>

#include "kestrin/index/internal/format.h"

namespace kestrin::index::internal {

namespace {

constexpr uint64_t kMaxId = 0xFFFFFFFFull;  // ids and offsets are u32

Status corrupt(std::string why) {
    return Error(ErrorCode::Corrupt, "is damaged: " + why);
}

// Header words of a block-packed section over n values with T data words.
bool blocks_ok(const uint8_t* s, uint64_t n, uint64_t t) {
    const uint64_t nb = div_up(n, kBlock);
    uint64_t prev = load64(s) >> 32;
    if (prev != nb + 1)
        return false;
    for (uint64_t i = 1; i <= nb; ++i) {
        uint64_t hi = load64(s + 8 * i) >> 32;
        if (hi < prev || hi - prev > 32)
            return false;
        prev = hi;
    }
    return prev == nb + 1 + t && static_cast<uint32_t>(load64(s + 8 * nb)) == 0;
}

struct View {
    const uint8_t* p;
    const std::array<uint64_t, kSectionCount>& off;
    FixedView fixed(size_t sec, unsigned width) const { return {p + off[sec], width}; }
    BlockView block(size_t sec) const { return {p + off[sec]}; }
};

Status check_names(const View& v, const Counts& k) {
    const uint64_t c = k.names, d = k.blob_bytes, s = k.shift;
    const uint8_t* anchors = v.p + v.off[1];
    const uint8_t* deltas = v.p + v.off[2];
    const char* blob = reinterpret_cast<const char*>(v.p + v.off[3]);
    uint64_t prev = 0;
    for (uint64_t i = 0; i <= c; ++i) {
        uint16_t delta;
        std::memcpy(&delta, deltas + 2 * i, 2);
        uint64_t off = uint64_t{load32(anchors + 4 * (i >> s))} + delta;
        if (i == 0 && off != 0)
            return corrupt("the first name offset is not zero");
        if (off < prev || off > d)
            return corrupt("name offsets out of order");
        if (i > 0 && off > prev && static_cast<unsigned char>(blob[prev]) == 0xFF &&
            decoded_length(std::string_view(blob + prev + 1, off - prev - 1)) < 0) {
            return corrupt("a stored name is malformed");
        }
        prev = off;
    }
    if (prev != d)
        return corrupt("the name offsets don't end at the blob's end");
    FixedView ids = v.fixed(4, ceil_log2(c));
    for (uint64_t e = 0; e < k.entries; ++e) {
        if (ids.get(e) >= c)
            return corrupt("an entry names no name");
    }
    return Ok{};
}

// Run starts, ranks and owners; folder arrays; parents. Runs tile the entries:
// run 0 is entry 0, run r >= 1 is exactly the children of its owner.
Status check_tree(const View& v, const Counts& k) {
    const uint64_t a = k.entries, b = k.folders, e = k.runs;
    for (unsigned i = 0; i < 7; ++i) {
        uint64_t n = (kBlockSections[i] <= 10) ? a : b;
        if (!blocks_ok(v.p + v.off[kBlockSections[i]], n, k.block_words[i]))
            return corrupt("a packed block is malformed");
    }
    BlockView fe = v.block(11), fc = v.block(12), cc = v.block(13), se = v.block(14), fp = v.block(16);
    uint64_t owners_needed = 0;
    for (uint64_t f = 0; f < b; ++f) {
        uint64_t entry = fe.get(f), first = fc.get(f), count = cc.get(f), end = se.get(f), parent = fp.get(f);
        if (f == 0 ? entry != 0 : (entry <= fe.get(f - 1) || entry >= a))
            return corrupt("folder entries out of order");
        if (first <= entry || first + count > a || end < first + count || end > a)
            return corrupt("a folder's ranges are wrong");
        if (f == 0 ? parent != 0 : parent >= f)
            return corrupt("a folder's parent is wrong");
        if (f > 0 && end > se.get(parent))
            return corrupt("a subtree leaves its parent's");
        if (count > 0)
            ++owners_needed;
    }
    if (owners_needed + 1 != e)
        return corrupt("the run count is wrong");

    const uint64_t words = div_up(a, 64);
    const uint8_t* bits = v.p + v.off[6];
    const uint8_t* ranks = v.p + v.off[7];
    FixedView owner = v.fixed(8, ceil_log2(b));
    if (owner.get(0) != 0)
        return corrupt("run 0 has an owner");
    std::vector<bool> owned(b, false);
    uint64_t run = 0;    // runs seen so far
    uint64_t start = 0;  // start of the current run
    for (uint64_t w = 0; w < words; ++w) {
        if (load32(ranks + 4 * w) != run)
            return corrupt("run ranks don't match");
        uint64_t word = load64(bits + 8 * w);
        if (w + 1 == words && a % 64 != 0 && (word >> (a % 64)) != 0)
            return corrupt("run bits past the last entry");
        if (w == 0 && !(word & 1))
            return corrupt("entry 0 doesn't start a run");
        while (word) {
            uint64_t at = w * 64 + std::countr_zero(word);
            word &= word - 1;
            if (run >= e)
                return corrupt("more runs than counted");
            if (run == 1 && at != 1)
                return corrupt("the root's run is not entry 0 alone");
            if (run >= 2) {
                uint64_t f = owner.get(run - 1);
                if (f >= b || owned[f] || fc.get(f) != start || fc.get(f) + cc.get(f) != at) {
                    return corrupt("a run doesn't match its folder's children");
                }
                owned[f] = true;
            }
            start = at;
            ++run;
        }
    }
    if (run != e)
        return corrupt("fewer runs than counted");
    if (e == 1 ? a != 1 : false)
        return corrupt("entries without a folder");
    if (e > 1) {
        uint64_t f = owner.get(e - 1);
        if (f >= b || owned[f] || fc.get(f) != start || fc.get(f) + cc.get(f) != a) {
            return corrupt("the last run doesn't match its folder's children");
        }
    }
    // Every folder lies in its parent's run.
    for (uint64_t f = 1; f < b; ++f) {
        uint64_t entry = fe.get(f), parent = fp.get(f);
        uint64_t pf = fc.get(parent);
        if (entry < pf || entry >= pf + cc.get(parent))
            return corrupt("a folder is not among its parent's children");
    }
    return Ok{};
}

Status check_postings(const View& v, const Counts& k) {
    const uint64_t a = k.entries, c = k.names;
    FixedView starts = v.fixed(17, bits_for(a)), list = v.fixed(18, ceil_log2(a));
    if (starts.get(0) != 0 || starts.get(c) != a)
        return corrupt("posting bounds are wrong");
    for (uint64_t u = 0; u < c; ++u) {
        if (starts.get(u + 1) < starts.get(u))
            return corrupt("postings out of order");
    }
    for (uint64_t i = 0; i < a; ++i) {
        if (list.get(i) >= a)
            return corrupt("a posting names no entry");
    }
    return Ok{};
}

}  // namespace

Status validate(const uint8_t* p, size_t len, Counts& k, std::array<uint64_t, kSectionCount>& offsets,
                SectionLens& lens, size_t& image_len, bool checksum) {
    if (len < kHeaderBytes)
        return corrupt("too short");
    if (std::memcmp(p, kMagic, sizeof kMagic) != 0)
        return Error(ErrorCode::Corrupt, "is not an index of this version");
    auto word = [&](unsigned i) { return load64(p + 8 * i); };
    k.entries = word(kWordA);
    k.folders = word(kWordB);
    k.names = word(kWordC);
    k.blob_bytes = word(kWordD);
    k.runs = word(kWordE);
    k.shift = word(kWordS);
    for (unsigned i = 0; i < 7; ++i)
        k.block_words[i] = word(kWordT0 + i);
    const uint64_t a = k.entries, b = k.folders, c = k.names;
    if (a == 0 || a > kMaxId || b == 0 || b > a || c == 0 || c > a || k.blob_bytes > kMaxId || k.runs == 0 ||
        k.runs > b + 1 || k.runs > a || k.shift > 5) {
        return corrupt("impossible counts");
    }
    for (unsigned i = 0; i < 7; ++i) {
        uint64_t n = kBlockSections[i] <= 10 ? a : b;
        if (k.block_words[i] > 32 * div_up(n, kBlock))
            return corrupt("impossible block sizes");
    }
    uint64_t ext_used = load64(p + kExtCountOffset);
    if (ext_used > kExtSlots - 2)
        return corrupt("impossible extension count");
    for (size_t i = kExtCountOffset + 8; i < kHeaderBytes; ++i) {
        if (p[i] != 0)
            return corrupt("unknown header fields");
    }
    lens = section_lens(k);
    uint64_t end = layout(lens, offsets);
    if (end > len)
        return corrupt("truncated");
    image_len = end;
    if (checksum && load64(p + kChecksumOffset) != image_checksum(p, end))
        return corrupt("checksum mismatch");

    View v{p, offsets};
    if (Status s = check_names(v, k); !s)
        return s;
    if (Status s = check_tree(v, k); !s)
        return s;
    if (Status s = check_postings(v, k); !s)
        return s;
    return Ok{};
}

}  // namespace kestrin::index::internal
