#include "kestrin/content/store.h"

#include <absl/container/flat_hash_set.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "kestrin/content/scope.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/upkeep.h"
#include "kestrin/fs.h"
#include "kestrin/live.h"
#include "kestrin/log.h"
#include "kestrin/utf8.h"

namespace kestrin::content {

namespace {

// Length of the Unicode White_Space character at the front of `s` (valid
// UTF-8), 0 when there is none.
size_t space_at(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D))
        return 1;
    if (b0 < 0x80 || s.size() < 2)
        return 0;
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b0 == 0xC2)
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
    if ((b0 & 0xF0) != 0xE0 || s.size() < 3)
        return 0;
    const auto b2 = static_cast<unsigned char>(s[2]);
    const uint32_t cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    const bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
                       cp == 0x205F || cp == 0x3000;
    return space ? 3 : 0;
}

// An unsigned 64-bit decimal number with an optional leading "+".
bool parse_id(std::string_view piece, uint64_t& out) {
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    if (piece.empty())
        return false;
    uint64_t v = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            return false;
        const auto d = static_cast<uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

// The id of a file named "seg-<digits>.<anything>", none for other names.
std::optional<uint64_t> id_of_file(std::string_view name) {
    if (!name.starts_with("seg-"))
        return std::nullopt;
    name.remove_prefix(4);
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    uint64_t id = 0;
    if (name[0] == '+' || !parse_id(name.substr(0, dot), id))
        return std::nullopt;
    return id;
}

// Names of the folder's entries (unreadable entries are skipped).
std::vector<std::string> list_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    ::closedir(d);
    return names;
}

// The store for the segments a manifest names, without tables.
Content load_segments(const std::string& dir, const std::vector<uint64_t>& ids) {
    Content c;
    c.dir = dir;
    uint64_t largest = 0;
    for (uint64_t id : ids) {
        std::optional<Segment> seg = Segment::load(dir, id);
        if (!seg)
            continue;
        largest = std::max(largest, id);
        c.segs.push_back(std::make_shared<Segment>(std::move(*seg)));
    }
    c.next_id = largest == UINT64_MAX ? largest : largest + 1;  // 1 when nothing loaded
    return c;
}

// The ids of a UTF-8 manifest text; `clean` tells whether every piece was an id.
std::vector<uint64_t> parse_pieces(std::string_view text, bool& clean) {
    std::vector<uint64_t> ids;
    clean = true;
    size_t i = 0;
    while (i < text.size()) {
        if (size_t w = space_at(text.substr(i)); w > 0) {
            i += w;
            continue;
        }
        size_t j = i;
        while (j < text.size() && space_at(text.substr(j)) == 0)
            ++j;
        uint64_t id = 0;
        if (parse_id(text.substr(i, j - i), id)) {
            ids.push_back(id);
        } else {
            clean = false;
        }
        i = j;
    }
    return ids;
}

}  // namespace

std::vector<uint64_t> parse_manifest(std::string_view text) {
    bool clean = true;
    return parse_pieces(text, clean);
}

std::string manifest_text(const std::vector<uint64_t>& ids) {
    std::string text;
    for (uint64_t id : ids) {
        text += std::to_string(id);
        text += '\n';
    }
    return text;
}

Manifest read_manifest(const std::string& dir) {
    Manifest m;
    auto text = fs::read_file(dir + "/manifest");
    if (!text) {
        m.state = text.error().sys_errno == ENOENT ? ManifestState::Absent : ManifestState::Unreadable;
        return m;
    }
    const bool utf8_ok = utf8::valid(*text);
    bool clean = true;
    const std::vector<uint64_t> ids = parse_pieces(utf8_ok ? *text : utf8::lossy(*text), clean);
    // The store ends every id with "\n": text without a final one was cut short or written by hand.
    const bool complete = text->empty() || text->back() == '\n';
    m.state = utf8_ok && clean && complete ? ManifestState::Clean : ManifestState::Damaged;
    absl::flat_hash_set<uint64_t> seen;
    for (uint64_t id : ids) {
        // A repeated id would put the same documents and records in twice.
        if (seen.insert(id).second)
            m.ids.push_back(id);
    }
    return m;
}

Content Content::open_shared(const std::string& dir) {
    Content c = load_segments(dir, read_manifest(dir).ids);
    c.link();
    return c;
}

Content Content::open(const std::string& dir) {
    (void)fs::make_dirs(dir, 0700);
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string parent = fs::parent_of(folder);
    set_skip_file(parent.empty() ? std::nullopt : std::optional<std::string>(live::join(parent, "content-skip.txt")));

    const Manifest manifest = read_manifest(dir);
    Content c = load_segments(dir, manifest.ids);

    absl::flat_hash_set<std::string> expected;
    for (const auto& seg : c.segs) {
        expected.insert(segment_file_name(seg->id()));
        expected.insert(dead_file_name(seg->id()));
    }
    // Only a manifest that is absent or was read tells which files are strays;
    // a damaged one must not wipe the index.
    const bool tidy = manifest.state == ManifestState::Absent || manifest.state == ManifestState::Clean;
    for (const std::string& name : list_names(dir)) {
        if (name.size() <= 3 || !name.starts_with("seg-") || expected.contains(name))
            continue;
        if (tidy && ::unlinkat(AT_FDCWD, (dir + "/" + name).c_str(), 0) == 0)
            continue;
        // A file that stays must never meet a new segment of the same id (its
        // deletion bitmap would apply to the new segment).
        if (auto id = id_of_file(name); id && *id >= c.next_id)
            c.next_id = *id == UINT64_MAX ? *id : *id + 1;
    }
    if (!tidy)
        log_line("content: damaged manifest in " + dir + ", keeping the segment files it does not list");
    c.link();
    return c;
}

void Content::save_manifest() const {
    std::vector<uint64_t> ids;
    ids.reserve(segs.size());
    for (const auto& seg : segs)
        ids.push_back(seg->id());
    // Synced before and after the rename: a manifest cut short by a power loss
    // would make the next owner delete every segment.
    fs::AtomicWriteOptions opts;
    opts.mode = 0600;
    auto st = fs::write_file_atomic(dir + "/manifest", manifest_text(ids), opts);
    if (!st)
        log_line("content: couldn't save the manifest: " + st.error().text);
}

std::vector<const Segment*> Content::segments(std::span<const uint64_t> ids) const {
    std::vector<const Segment*> out;
    for (const auto& seg : segs) {
        if (std::find(ids.begin(), ids.end(), seg->id()) != ids.end())
            out.push_back(seg.get());
    }
    return out;
}

std::optional<uint32_t> Content::position_of(uint64_t id) const {
    for (size_t i = 0; i < segs.size(); ++i) {
        if (segs[i]->id() == id)
            return static_cast<uint32_t>(i);
    }
    return std::nullopt;
}

uint32_t Content::segment_of(uint32_t global_doc) const {
    const size_t block = global_doc / kBlockDocs;
    uint32_t t = block < blocks.size() ? blocks[block] : 0;
    while (t + 1 < bases.size() && bases[t + 1] <= global_doc)
        ++t;
    return t;
}

uint64_t Content::total_docs() const {
    if (!segs.empty() && bases.size() == segs.size())
        return uint64_t{bases.back()} + segs.back()->docs();
    uint64_t n = 0;
    for (const auto& seg : segs)
        n += seg->docs();
    return n;
}

uint64_t Content::live_docs() const {
    uint64_t n = 0;
    for (const auto& seg : segs)
        n += seg->live();
    return n;
}

uint64_t Content::mapped_bytes() const {
    uint64_t n = 0;
    for (const auto& seg : segs)
        n += segment_bytes(*seg);
    return n;
}

}  // namespace kestrin::content
