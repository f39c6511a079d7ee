#pragma once
// Shared helpers of the live-index tests: an index of a temporary tree at its
// real path, and flat views of a Live and of a fresh walk to compare.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "kestrin/index.h"
#include "kestrin/live.h"
#include "kestrin/walk.h"

namespace live_fixture {

// (flags, size, mtime); folders carry no time here: a Live keeps an indexed
// folder's time from the build on purpose.
using Rec = std::tuple<int, uint64_t, uint32_t>;
using View = std::map<std::string, Rec>;

inline Rec rec(uint8_t flags, uint64_t size, uint32_t mtime) {
    return {flags, size, (flags & 3) == 1 ? 0 : mtime};
}

// Listings of "/" down to `dir`, with a fresh scan of `dir` below. Bare
// ancestors hold one entry each (time 0); otherwise they hold what they list
// now, folders other than the way down not descended, so relisting an
// ancestor scans only what is new in it.
inline std::vector<kestrin::walk::Listing> chain_listings(const std::string& dir, bool bare = true) {
    using kestrin::walk::Listing;
    std::vector<std::string> parts;
    for (size_t at = 1; at < dir.size();) {
        size_t slash = dir.find('/', at);
        if (slash == std::string::npos)
            slash = dir.size();
        parts.push_back(dir.substr(at, slash - at));
        at = slash + 1;
    }
    std::vector<Listing> out;
    uint32_t n = static_cast<uint32_t>(parts.size());
    std::string at = "/";
    for (uint32_t i = 0; i < n; ++i) {
        if (!bare) {
            if (auto l = kestrin::walk::list_one(at)) {
                l->dir = i;
                for (auto& e : l->entries)
                    if (l->name(e) == parts[i])
                        e.dir = i + 1;
                out.push_back(std::move(*l));
                at = kestrin::live::join(at, parts[i]);
                continue;
            }
        }
        at = kestrin::live::join(at, parts[i]);
        Listing l;
        l.dir = i;
        kestrin::walk::Ent e;
        e.name_len = static_cast<uint16_t>(parts[i].size());
        e.flags = 1;
        e.dir = i + 1;
        l.names = parts[i];
        l.entries.push_back(e);
        out.push_back(std::move(l));
    }
    for (Listing& l : kestrin::walk::scan_with(dir, 4, false)) {
        l.dir += n;
        for (auto& e : l.entries)
            if (e.dir != kestrin::walk::kNoDir)
                e.dir += n;
        out.push_back(std::move(l));
    }
    return out;
}

inline kestrin::index::Index build(std::vector<kestrin::walk::Listing> listings, uint64_t event_id = 1,
                                   uint32_t time = 1000) {
    return kestrin::index::Index::build(std::move(listings), event_id, time, "");
}

// Everything strictly below `root` in a set of listings.
inline View view_of_listings(const std::vector<kestrin::walk::Listing>& ls, const std::string& root) {
    std::map<uint32_t, const kestrin::walk::Listing*> by_dir;
    for (const auto& l : ls)
        by_dir.emplace(l.dir, &l);
    View out;
    std::vector<std::pair<uint32_t, std::string>> stack{{0, "/"}};
    std::string prefix = root == "/" ? "/" : root + "/";
    while (!stack.empty()) {
        auto [dir, path] = stack.back();
        stack.pop_back();
        auto it = by_dir.find(dir);
        if (it == by_dir.end())
            continue;
        for (const auto& e : it->second->entries) {
            std::string full = kestrin::live::join(path, it->second->name(e));
            if (e.dir != kestrin::walk::kNoDir)
                stack.emplace_back(e.dir, full);
            if (full.compare(0, prefix.size(), prefix) == 0)
                out[full] = rec(e.flags, e.size, e.mtime);
        }
    }
    return out;
}

// What readers of the Live see below `root`: visible index entries plus overlay.
inline View view_of_live(const kestrin::live::Live& live, const std::string& root) {
    View out;
    std::string prefix = root == "/" ? "/" : root + "/";
    std::string p;
    for (uint32_t id = 1; id < live.index.entries(); ++id) {
        if (live.is_hidden(id))
            continue;
        live.index.path(id, p);
        if (p.compare(0, prefix.size(), prefix) == 0)
            out[p] = rec(live.index.flags(id), live.index.size(id), live.index.mtime(id));
    }
    for (const auto& [path, r] : live.overlay) {
        if (path.compare(0, prefix.size(), prefix) == 0)
            out[path] = rec(r.kind, r.size, r.mtime);
    }
    return out;
}

// Folder times set to 0, so two builds of one tree can be compared byte for byte.
inline std::vector<kestrin::walk::Listing> without_folder_times(std::vector<kestrin::walk::Listing> ls) {
    for (auto& l : ls)
        for (auto& e : l.entries)
            if ((e.flags & 3) == 1)
                e.mtime = 0;
    return ls;
}

}  // namespace live_fixture
