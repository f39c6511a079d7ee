#pragma once
// Dirty files: per changed folder, the files that are new or differ from what
// the content segments hold, so a grep reads them directly until the folder has
// been indexed again.
//
// One Dirty lives in the engine's shared state. Every operation takes its
// mutex for its whole run; `mark` reads the store's segments meanwhile, so its
// caller holds the store's read lock. A folder keeps at most kDirtyCap files
// (the first in path order) so a grep's extra reads stay bounded.
//
//     dirty.mark(store, wanted_now(live, home, folders));   // store read-locked
//     auto paths = dirty.files(query);                      // owned copies
//     dirty.clear(indexed_folders);

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrin::query {
struct Query;
}

namespace kestrin::content {

class Content;
struct Wanted;

// Files kept per folder key.
inline constexpr size_t kDirtyCap = 4096;

// One dirty file as the wanted list gave it.
struct DirtyFile {
    std::string path;
    uint64_t size = 0;
    uint32_t mtime = 0;  // Unix seconds
};

// A folder as it was walked: its path and whether its whole subtree was.
using DirtyKey = std::pair<std::string, bool>;

class Dirty {
public:
    // Replaces the dirty lists of the given folders with their documents that
    // no segment holds with the same size and time (at most kDirtyCap each, in
    // path order); a folder with none loses its key. Each entry's docs must be
    // sorted. The caller holds the store's read lock.
    void mark(const Content& content, std::vector<Wanted> folders);
    // Forgets the given folder keys (absent ones are ignored).
    void clear(const std::vector<DirtyKey>& keys);
    // The dirty paths the query accepts (Query::match_path), newest first, equal
    // times by path descending, each path once.
    std::vector<std::string> files(const query::Query& query) const;
    // Number of folder keys held.
    size_t size() const;

private:
    mutable std::mutex mu_;
    absl::flat_hash_map<DirtyKey, std::vector<DirtyFile>> map_;  // a key is present only with files
};

}  // namespace kestrin::content
