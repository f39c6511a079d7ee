// Content segment files: a file that passes the load checks is read through
// every accessor the searches use (key walk, lists, paths, columns, Bloom
// filters), which must all stay inside the mapping; the store's manifest
// parser gets the same bytes.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/check.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"

namespace {

// A private folder for the segment file, removed at exit (the path is never
// destroyed, so the exit handler can still read it).
const std::string& folder() {
    static const std::string& made = *new std::string([] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fuzz-segment-XXXXXX";
        fuzz::check(::mkdtemp(templ.data()) != nullptr, "a temporary folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return templ;
    }());
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrin::content;
    const std::string_view bytes = fuzz::text_of(data, size);
    (void)parse_manifest(bytes);

    const std::string file = folder() + "/" + segment_file_name(1);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        fuzz::check(static_cast<bool>(out.flush()), "writing the segment file");
    }
    auto seg = Segment::load(folder(), 1);
    if (!seg)
        return 0;
    EntryWalk walk = seg->entries_from(0);
    for (int i = 0; i < 4096; ++i) {
        auto entry = walk.next();
        if (!entry)
            break;
        if (auto list = seg->list_of(entry->form, entry->bytes))
            (void)list;
        (void)seg->list(entry->key);
        (void)seg->key_group(entry->key);
    }
    const std::uint32_t docs = std::min<std::uint32_t>(seg->docs(), 4096);
    PathCursor cursor;
    for (std::uint32_t d = 0; d < docs; ++d) {
        (void)seg->path(d);
        (void)cursor.path(*seg, d);
        (void)seg->size(d);
        (void)seg->mtime(d);
        (void)seg->rank(d);
        (void)seg->gid(d);
        (void)seg->path_order(d);
        (void)seg->search_order(d);
        (void)seg->search_gid(d);
        (void)seg->sorted_gid(d);
        (void)seg->gid_order(d);
    }
    const std::uint32_t contents = std::min<std::uint32_t>(seg->contents(), 4096);
    for (std::uint32_t c = 0; c < contents; ++c) {
        (void)seg->content_gid(c);
        (void)seg->first_doc(c);
        (void)seg->find_hash(seg->content_hash(c));
        (void)seg->hash_order(c);
        (void)seg->bloom(c);
    }
    (void)seg->prefix_run(seg->first_path());
    (void)seg->direct_children("/");
    return 0;
}
