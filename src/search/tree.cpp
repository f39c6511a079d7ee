#include "search/tree.h"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>

#include "kestrin/live.h"
#include "kestrin/utf8.h"
#include "search/search.h"

namespace search {

namespace {

std::string joined(const std::string& parent, std::string_view name) {
    std::string out = parent;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

}  // namespace

std::uint64_t checked_size(const std::string& path, std::uint64_t listed) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : listed;  // gone since listed: takes nothing
    auto size = static_cast<std::uint64_t>(st.st_size);
    auto allocated = static_cast<std::uint64_t>(st.st_blocks) * 512u;
    if (size > kRecheck && allocated < size)
        return allocated;
    return size;
}

std::optional<std::size_t> Tree::slot(std::uint32_t folder) const {
    if (folder == root)
        return 0;
    if (folder < first)
        return std::nullopt;
    std::size_t i = 1 + static_cast<std::size_t>(folder - first);
    if (i >= bytes.size() || i >= items.size())
        return std::nullopt;
    return i;
}

void Tree::fill(TreeNode& node, std::uint32_t folder, std::uint32_t depth) const {
    const auto& index = live->index;
    std::vector<TreeNode> kids;
    std::vector<bool> from_index;
    absl::flat_hash_map<std::string, std::size_t> by_name;

    auto [first_child, end] = index.children(folder);
    for (std::uint32_t e = first_child; e < end; ++e) {
        if (live->is_hidden(e))
            continue;
        TreeNode child;
        child.name = kestrin::utf8::lossy(index.entry_name(e).view());
        child.path = joined(node.path, child.name);
        if (auto f = index.folder_of(e)) {
            child.is_dir = true;
            child.folder = *f;
            if (auto s = slot(*f)) {
                child.bytes = bytes[*s];
                child.items = items[*s];
            }
        } else if (index.kind(e) == kestrin::walk::Kind::Folder) {
            child.is_dir = true;
        } else {
            auto it = adjusted.find(e);
            child.bytes = it != adjusted.end() ? it->second : index.size(e);
        }
        by_name.emplace(child.name, kids.size());
        kids.push_back(std::move(child));
        from_index.push_back(true);
    }

    // Changes since the index: each overlay record counts towards the child
    // named by its first component below this folder.
    std::string real = index.path(index.folder_entry(folder));
    auto [lo, hi] = inside(real);
    for (auto it = live->overlay.lower_bound(lo); it != live->overlay.end() && it->first < hi; ++it) {
        std::string_view rest = std::string_view(it->first).substr(lo.size());
        auto slash = rest.find('/');
        const bool deeper = slash != std::string_view::npos;
        std::string name = kestrin::utf8::lossy(rest.substr(0, slash));
        auto [pos, made] = by_name.emplace(name, kids.size());
        if (made) {
            TreeNode child;
            child.name = name;
            child.path = joined(node.path, name);
            kids.push_back(std::move(child));
            from_index.push_back(false);
        }
        TreeNode& child = kids[pos->second];
        const bool is_folder = (it->second.kind & 3) == 1;
        if (deeper || is_folder)
            child.is_dir = true;
        if (deeper)
            ++child.items;
        if (!is_folder) {
            std::uint64_t size = it->second.size;
            if (size > kRecheck)
                size = checked_size(it->first, size);
            child.bytes += size;
        }
    }

    std::vector<std::size_t> order(kids.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return kids[a].bytes > kids[b].bytes; });

    const std::uint64_t threshold = depth <= 1 ? 1 : std::max<std::uint64_t>(total / 1000, 1);
    std::size_t kept = 0;
    for (std::size_t i : order) {
        TreeNode& child = kids[i];
        if (kept >= kTreeChildren || child.bytes < threshold) {
            node.folded_bytes += child.bytes;
            node.folded_items += child.items + 1;
            continue;
        }
        ++kept;
        if (from_index[i] && child.folder && depth <= kTreeDepth)
            fill(child, *child.folder, depth + 1);
        if (on_node)
            on_node(child);
        node.children.push_back(std::move(child));
    }
}

}  // namespace search
