// Listings from a list of absolute paths, for building an index without a disk.

#include <absl/container/flat_hash_map.h>

#include "kestrin/index.h"

namespace kestrin::index {

namespace {

class Tree {
public:
    Tree() { listings_.emplace_back(); }  // "/" is listing 0

    // The listing of the folder at `path` ("" for "/"), made with its missing
    // parents; none when the path passes through a non-folder or a mount point.
    std::optional<uint32_t> folder(std::string_view path) {
        if (path.empty())
            return 0;
        if (auto it = dirs_.find(std::string(path)); it != dirs_.end())
            return it->second;
        size_t slash = path.rfind('/');
        auto parent = folder(path.substr(0, slash));
        if (!parent)
            return std::nullopt;
        auto [li, ei] = entry(*parent, path, path.substr(slash + 1));
        walk::Ent& ent = listings_[li].entries[ei];
        if (ent.kind() != walk::Kind::Folder || (ent.flags & walk::kMountPoint))
            return std::nullopt;
        uint32_t id = static_cast<uint32_t>(listings_.size());
        ent.dir = id;
        listings_.emplace_back();
        listings_.back().dir = id;
        dirs_.emplace(std::string(path), id);
        return id;
    }

    void add(const Item& item) {
        std::string_view path = item.path;
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        if (path.empty() || path[0] != '/' || path == "/")
            return;
        size_t slash = path.rfind('/');
        auto parent = folder(path.substr(0, slash));
        if (!parent)
            return;
        auto [li, ei] = entry(*parent, path, path.substr(slash + 1));
        walk::Ent& ent = listings_[li].entries[ei];
        ent.flags = item.flags & 0x0F;
        ent.size = item.size;
        ent.mtime = item.mtime;
        bool listed = ent.kind() == walk::Kind::Folder && !(ent.flags & walk::kMountPoint);
        if (!listed) {
            ent.dir = walk::kNoDir;  // what was listed below it is left out
            return;
        }
        if (auto id = folder(path))
            listings_[li].entries[ei].dir = *id;
    }

    std::vector<walk::Listing> take() { return std::move(listings_); }

private:
    // The record of `name` in listing `li`, made as a folder when missing.
    std::pair<uint32_t, size_t> entry(uint32_t li, std::string_view path, std::string_view name) {
        auto it = ents_.find(std::string(path));
        if (it != ents_.end())
            return it->second;
        walk::Listing& l = listings_[li];
        walk::Ent ent;
        ent.name_off = static_cast<uint32_t>(l.names.size());
        ent.name_len = static_cast<uint16_t>(name.size());
        ent.flags = static_cast<uint8_t>(walk::Kind::Folder);
        l.names.append(name);
        l.entries.push_back(ent);
        std::pair<uint32_t, size_t> at{li, l.entries.size() - 1};
        ents_.emplace(std::string(path), at);
        return at;
    }

    std::vector<walk::Listing> listings_;
    absl::flat_hash_map<std::string, uint32_t> dirs_;
    absl::flat_hash_map<std::string, std::pair<uint32_t, size_t>> ents_;
};

}  // namespace

std::vector<walk::Listing> listings_of(std::span<const Item> items) {
    Tree tree;
    for (const Item& item : items)
        tree.add(item);
    return tree.take();
}

}  // namespace kestrin::index
