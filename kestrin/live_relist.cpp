// The read-only side of the live index: relisting folders from disk, finding
// folders changed since a time, and exporting the merged tree.

#include <fcntl.h>
#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>

#include "kestrin/fs.h"
#include "kestrin/live.h"

namespace kestrin::live {
namespace {

constexpr unsigned kScanThreads = 4;   // threads of a scan of a new folder
constexpr unsigned kStatThreads = 12;  // threads of the stat pool
constexpr size_t kStatGrain = 1024;    // folders per piece of stat work

bool skipped(std::string_view path) {
    const std::vector<std::string>* list = walk::SKIP.get();
    return list && walk::skips(*list, path);
}

}  // namespace

std::optional<OEnt> lstat(std::string_view path) {
    if (path.empty())
        return std::nullopt;
    auto at = fs::at_path(path);
    struct stat st {};
    if (!at || ::fstatat(at->dir, at->rest.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    OEnt r;
    switch (st.st_mode & S_IFMT) {
        case S_IFDIR:
            r.kind = 1;
            break;
        case S_IFREG:
            r.kind = 0;
            break;
        case S_IFLNK:
            r.kind = 2;
            break;
        default:
            r.kind = 3;
            break;
    }
    // Folders have no size, as in walker listings.
    r.size = r.kind == 1 ? 0 : static_cast<uint64_t>(st.st_size);
    int64_t secs = st.st_mtim.tv_sec;
    r.mtime = secs < 0 ? 0 : secs > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(secs);
    size_t slash = path.rfind('/');
    r.mask = index::name_mask(slash == std::string_view::npos ? path : path.substr(slash + 1));
    return r;
}

Fetched Live::fetch(std::string_view folder, bool recursive, std::stop_token stop) const {
    Fetched f;
    f.path = std::string(folder);
    while (f.path.size() > 1 && f.path.back() == '/')
        f.path.pop_back();
    f.recursive = recursive;
    if (skipped(f.path)) {
        f.skipped = true;
        return f;
    }
    if (recursive) {
        if (f.path == "/")
            return f;
        f.oent = lstat(f.path);
        if (f.oent && (f.oent->kind & 3) == 1 && !is_root(f.path) && walk::is_mount(f.path))
            f.oent->kind |= walk::kMountPoint;
        if (f.oent && f.oent->plain_folder())
            f.subtrees.emplace(f.path, scan(f.path, stop));
        return f;
    }
    f.listing = walk::list_one(f.path);
    if (!f.listing) {
        f.oent = lstat(f.path);
        return f;
    }
    auto cur = current_children(f.path);
    const walk::Listing& listing = *f.listing;
    for (const walk::Ent& e : listing.entries) {
        if ((e.flags & 3) != 1)
            continue;
        std::string_view name = listing.name(e);
        std::string full = join(f.path, name);
        if ((e.flags & walk::kMountPoint) && !is_root(full))
            continue;
        auto held = cur.find(std::string(name));
        if (held != cur.end()) {
            if (held->second) {
                if ((index.flags(*held->second) & 3) == 1)
                    continue;
            } else if (auto it = overlay.find(full); it != overlay.end() && (it->second.kind & 3) == 1) {
                continue;
            }
        }
        auto listings = scan(full, stop);
        f.subtrees.emplace(std::move(full), std::move(listings));
    }
    return f;
}

std::vector<walk::Listing> Live::scan(const std::string& folder, std::stop_token stop) const {
    // A folder that became a mount point after its parent was listed is not
    // entered: drives come in as roots of their own.
    if (!is_root(folder) && walk::is_mount(folder))
        return {};
    std::vector<std::string> within{folder};
    for (const std::string& r : roots) {
        if (r.size() > folder.size() && r.compare(0, folder.size(), folder) == 0 &&
            (folder == "/" || r[folder.size()] == '/'))
            within.push_back(r);
    }
    if (within.size() == 1)
        return walk::scan_with(folder, kScanThreads, false, stop);
    return walk::scan_roots(within, kScanThreads, false, stop);
}

std::vector<std::string> Live::changed_dirs(uint32_t since) const {
    auto recent = [since](const std::string& path) {
        auto r = lstat(path);
        return r && r->mtime >= since;
    };
    std::vector<std::string> out;
    uint64_t folders = index.folders();
    if (folders > 1) {
        tbb::task_arena pool(static_cast<int>(kStatThreads));
        tbb::enumerable_thread_specific<std::vector<std::pair<uint64_t, std::string>>> kept;
        pool.execute([&] {
            tbb::parallel_for(tbb::blocked_range<uint64_t>(1, folders, kStatGrain),
                              [&](const tbb::blocked_range<uint64_t>& range) {
                                  auto& mine = kept.local();
                                  std::string buf;
                                  for (uint64_t k = range.begin(); k < range.end(); ++k) {
                                      uint32_t e = index.folder_entry(static_cast<uint32_t>(k));
                                      if (is_hidden(e))
                                          continue;
                                      index.path(e, buf);
                                      if (skipped(buf))
                                          continue;
                                      if (recent(buf))
                                          mine.emplace_back(k, buf);
                                  }
                              });
        });
        std::vector<std::pair<uint64_t, std::string>> all;
        for (auto& part : kept)
            for (auto& item : part)
                all.push_back(std::move(item));
        std::sort(all.begin(), all.end());
        for (auto& [k, path] : all)
            out.push_back(std::move(path));
    }
    for (const auto& [path, rec] : overlay) {
        if (!rec.plain_folder() || skipped(path))
            continue;
        if (recent(path))
            out.push_back(path);
    }
    if (recent("/"))
        out.push_back("/");
    std::stable_sort(out.begin(), out.end());
    return out;
}

std::vector<walk::Listing> Live::to_listings(std::stop_token stop) const {
    // Overlay records grouped by parent folder, in key order.
    absl::flat_hash_map<std::string, std::vector<std::pair<std::string_view, const OEnt*>>> groups;
    for (const auto& [path, rec] : overlay) {
        std::string_view key = path;
        size_t slash = key.rfind('/');
        if (slash == std::string_view::npos)
            continue;
        std::string_view parent = slash == 0 ? std::string_view("/") : key.substr(0, slash);
        groups[std::string(parent)].emplace_back(key.substr(slash + 1), &rec);
    }
    struct Folder {
        std::string path;
        bool in_index;
        uint32_t index_folder;
        uint32_t listing;
    };
    std::vector<walk::Listing> out;
    std::vector<Folder> stack{{"/", true, 0, 0}};
    uint32_t next_id = 1;
    auto add_entry = [](walk::Listing& l, std::string_view name, uint64_t size, uint32_t mtime, uint32_t dir,
                        uint8_t flags) {
        walk::Ent e;
        e.size = size;
        e.name_off = static_cast<uint32_t>(l.names.size());
        e.mtime = mtime;
        e.dir = dir;
        e.name_len = static_cast<uint16_t>(name.size());
        e.flags = flags;
        l.entries.push_back(e);
        l.names.append(name);
    };
    while (!stack.empty()) {
        if (stop.stop_requested())
            return {};
        Folder f = std::move(stack.back());
        stack.pop_back();
        walk::Listing l;
        l.dir = f.listing;
        if (f.in_index) {
            auto [first, end] = index.children(f.index_folder);
            for (uint32_t child = first; child < end; ++child) {
                if (is_hidden(child))
                    continue;
                auto name = index.entry_name(child);
                uint32_t dir = walk::kNoDir;
                if (auto k = index.folder_of(child)) {
                    dir = next_id++;
                    stack.push_back({join(f.path, name.view()), true, *k, dir});
                }
                add_entry(l, name.view(), index.size(child), index.mtime(child), dir, index.flags(child));
            }
        }
        if (auto g = groups.find(f.path); g != groups.end()) {
            for (const auto& [name, rec] : g->second) {
                uint32_t dir = walk::kNoDir;
                if (rec->plain_folder()) {
                    dir = next_id++;
                    stack.push_back({join(f.path, name), false, 0, dir});
                }
                add_entry(l, name, rec->size, rec->mtime, dir, rec->kind);
            }
        }
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace kestrin::live
