#include "disk_usage/from_index.h"

#include <absl/container/flat_hash_map.h>

#include "kestrin/engine/engine.h"
#include "kestrin/live.h"
#include "search/search.h"
#include "search/tree.h"

namespace disk_usage {

namespace {

usage::Node converted(search::TreeNode&& n) {
    usage::Node out;
    out.name = std::move(n.name);
    out.path = std::move(n.path);
    out.bytes = n.bytes;
    out.items = n.items;
    out.folded_bytes = n.folded_bytes;
    out.folded_items = n.folded_items;
    out.is_folder = n.is_dir;
    out.children.reserve(n.children.size());
    for (auto& c : n.children)
        out.children.push_back(converted(std::move(c)));
    // A folder left unfilled (at the depth limit, or known from the overlay
    // alone) holds everything below it as folded.
    if (out.is_folder && out.children.empty()) {
        out.folded_bytes = out.bytes;
        out.folded_items = out.items;
    }
    return out;
}

}  // namespace

std::optional<usage::Node> from_live(const kestrin::live::Live& live, const std::string& folder) {
    const auto& index = live.index;
    auto entry = index.lookup(folder);
    if (!entry || live.is_hidden(*entry))
        return std::nullopt;
    const std::uint64_t folder_id = index.dirs_before(*entry);
    if (folder_id >= index.folders() || index.folder_entry(static_cast<std::uint32_t>(folder_id)) != *entry)
        return std::nullopt;

    search::Tree tree;
    tree.live = &live;
    tree.root = static_cast<std::uint32_t>(folder_id);
    auto [first, end] = index.descendants(tree.root);
    tree.first = first;
    const std::size_t slots = 1 + (end > first ? end - first : 0);
    tree.bytes.assign(slots, 0);
    tree.items.assign(slots, 0);

    auto sized = [&](std::uint32_t e) {
        std::uint64_t size = index.size(e);
        if (size >= usage::kLargeFile) {
            size = search::checked_size(index.path(e), size);
            tree.adjusted[e] = size;
        }
        return size;
    };
    auto count_children = [&](std::uint32_t f, std::size_t slot) {
        auto [c0, c1] = index.children(f);
        for (std::uint32_t e = c0; e < c1; ++e) {
            if (live.is_hidden(e))
                continue;
            ++tree.items[slot];
            if (index.kind(e) != kestrin::walk::Kind::Folder)
                tree.bytes[slot] += sized(e);
        }
    };
    count_children(tree.root, 0);
    for (std::uint32_t f = first; f < end; ++f)
        count_children(f, 1 + (f - first));

    // Subtree totals, deepest folders first.
    for (std::uint32_t f = end; f-- > first;) {
        auto parent = tree.slot(index.folder_parent(f));
        if (!parent)
            continue;
        const std::size_t s = 1 + (f - first);
        tree.bytes[*parent] += tree.bytes[s];
        tree.items[*parent] += tree.items[s];
    }

    // The folders' totals hold the index alone: Tree::fill adds the overlay's
    // records to the child they lie in, level by level. The root takes them
    // all here.
    std::uint64_t bytes = tree.bytes[0], items = tree.items[0];
    auto [lo, hi] = search::inside(folder);
    for (auto it = live.overlay.lower_bound(lo); it != live.overlay.end() && it->first < hi; ++it) {
        ++items;
        if ((it->second.kind & 3) != 1)
            bytes += it->second.size >= usage::kLargeFile ? search::checked_size(it->first, it->second.size)
                                                          : it->second.size;
    }
    tree.total = bytes;

    search::TreeNode root;
    root.path = folder;
    root.name = usage::display_name(folder);
    root.bytes = bytes;
    root.items = items;
    root.is_dir = true;
    tree.fill(root, tree.root, 1);
    return converted(std::move(root));
}

std::optional<usage::Node> from_index(const search::Search& search, const std::string& folder) {
    if (!search.engine)
        return std::nullopt;
    auto& shared = *search.engine->shared();
    auto lock = shared.read_live();
    if (!shared.live.live)
        return std::nullopt;
    return from_live(*shared.live.live, folder);
}

}  // namespace disk_usage
