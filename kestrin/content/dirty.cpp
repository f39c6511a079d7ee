#include "kestrin/content/dirty.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>

#include "kestrin/content/docs.h"
#include "kestrin/content/scope.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"
#include "kestrin/content/upkeep.h"
#include "kestrin/query/query.h"

namespace kestrin::content {

void Dirty::mark(const Content& content, std::vector<Wanted> folders) {
    std::lock_guard lock(mu_);
    for (Wanted& w : folders) {
        const Docs& docs = w.docs;
        const std::string prefix = folder_prefix(w.folder);
        std::vector<char> seen(docs.size(), 0);
        for (const auto& seg : content.segs) {
            PathCursor cursor;
            for (uint32_t d : folder_docs(*seg, prefix, w.recursive)) {
                const auto path = cursor.path(*seg, d);
                if (!path)
                    continue;
                const auto [hit, i] = docs.find(*path);
                if (hit && docs.recs[i].size == seg->size(d) && docs.recs[i].mtime == seg->mtime(d))
                    seen[i] = 1;
            }
        }
        std::vector<DirtyFile> files;
        for (size_t i = 0; i < docs.size() && files.size() < kDirtyCap; ++i) {
            if (!seen[i])
                files.push_back({std::string(docs.path(i)), docs.recs[i].size, docs.recs[i].mtime});
        }
        DirtyKey key{std::move(w.folder), w.recursive};
        if (files.empty()) {
            map_.erase(key);
        } else {
            map_[std::move(key)] = std::move(files);
        }
    }
}

void Dirty::clear(const std::vector<DirtyKey>& keys) {
    std::lock_guard lock(mu_);
    for (const DirtyKey& key : keys)
        map_.erase(key);
}

std::vector<std::string> Dirty::files(const query::Query& query) const {
    std::lock_guard lock(mu_);
    std::vector<const DirtyFile*> kept;
    for (const auto& [key, files] : map_) {
        for (const DirtyFile& f : files) {
            if (query.match_path(f.path, 0, f.size, f.mtime).first)
                kept.push_back(&f);
        }
    }
    std::sort(kept.begin(), kept.end(), [](const DirtyFile* a, const DirtyFile* b) {
        if (a->mtime != b->mtime)
            return a->mtime > b->mtime;
        return a->path > b->path;
    });
    // A file listed under two keys (the folder walked with and without its
    // subtree) is returned once, at its newest place.
    std::vector<std::string> out;
    absl::flat_hash_set<std::string_view> taken;
    for (const DirtyFile* f : kept) {
        if (taken.insert(f->path).second)
            out.push_back(f->path);
    }
    return out;
}

size_t Dirty::size() const {
    std::lock_guard lock(mu_);
    return map_.size();
}

}  // namespace kestrin::content
