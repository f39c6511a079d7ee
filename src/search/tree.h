#pragma once
// The disk-usage tree read from the file-name index: the children of a
// folder with the sizes of their subtrees, the largest first, small ones
// folded into their parent, filled down to depth 6 without touching the
// disk (files of 64 MiB or more met in the overlay are checked with lstat).
//
// The Disk Usage builder prepares a Tree (per-folder totals over the root's
// folder range, corrected sizes of large files) while it holds the engine's
// read lock, and keeps holding it while Tree::fill runs.

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::live {
class Live;
}

namespace search {

struct TreeNode {
    std::string path;  // lossy UTF-8
    std::string name;
    std::vector<TreeNode> children;
    std::uint64_t bytes = 0, items = 0;                // the whole subtree
    std::uint64_t folded_bytes = 0, folded_items = 0;  // children folded into this node
    bool is_dir = false;
    std::optional<std::uint32_t> folder;  // folder number in the index
};

inline constexpr std::size_t kTreeChildren = 200;
inline constexpr std::uint32_t kTreeDepth = 5;         // nodes at this depth or less get their children filled
inline constexpr std::uint64_t kRecheck = 67'108'863;  // overlay files above this size are checked with lstat

struct Tree {
    const kestrin::live::Live* live = nullptr;
    std::uint32_t root = 0;                                      // the root's folder number
    std::uint32_t first = 0;                                     // the first folder number of the root's descendants
    std::vector<std::uint64_t> bytes, items;                     // [0] the root, [1 + folder - first] each descendant
    absl::flat_hash_map<std::uint32_t, std::uint64_t> adjusted;  // entry id -> corrected size
    std::uint64_t total = 0;                                     // bytes of the root
    std::function<void(const TreeNode&)> on_node;                // called for each child added

    // Fills `node` (the folder `folder` of the index, at `depth`) with its children.
    void fill(TreeNode& node, std::uint32_t folder, std::uint32_t depth) const;
    // The totals slot of a folder number; none outside the root's range.
    std::optional<std::size_t> slot(std::uint32_t folder) const;
};

// The size a large overlay file takes: its current size, or its allocated
// blocks when the file is sparse; 0 when it no longer exists; `listed` when
// lstat fails otherwise (e.g. no access).
std::uint64_t checked_size(const std::string& path, std::uint64_t listed);

}  // namespace search
