// Index files: an image that passes the load checks is walked entry by entry,
// folder by folder and name by name, and every accessor must stay inside it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "kestrin/index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto idx = kestrin::index::Index::from_bytes(fuzz::text_of(data, size));
    if (!idx)
        return 0;
    const auto entries = static_cast<std::uint32_t>(std::min<std::uint64_t>(idx->entries(), 4096));
    std::string path;
    for (std::uint32_t e = 0; e < entries; ++e) {
        idx->path(e, path);
        (void)idx->entry_name(e);
        (void)idx->kind(e);
        (void)idx->size(e);
        (void)idx->mtime(e);
        (void)idx->parent_folder(e);
        (void)idx->folder_of(e);
        (void)idx->lookup(path);
    }
    const auto folders = static_cast<std::uint32_t>(std::min<std::uint64_t>(idx->folders(), 1024));
    for (std::uint32_t f = 0; f < folders; ++f) {
        (void)idx->folder_entry(f);
        (void)idx->children(f);
        (void)idx->descendants(f);
        (void)idx->folder_bias(f);
        (void)idx->folder_parent(f);
    }
    const auto names = static_cast<std::uint32_t>(std::min<std::uint64_t>(idx->names(), 4096));
    for (std::uint32_t n = 0; n < names; ++n) {
        (void)idx->uname(n);
        (void)idx->stored_name(n);
        (void)idx->postings(n);
    }
    return 0;
}
