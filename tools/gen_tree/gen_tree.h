#pragma once
// Seeded synthetic folder trees for tests and benchmarks.
//
// generate() makes the same tree for the same options on every host: a
// xorshift64 stream drives the shape (12 subfolders at depths 0-1, 0-5 at
// depths 2-6, none below, plus a few deep chains and wide folders), the names
// (word_NNN.ext, names with spaces, 24-digit hex runs, UUIDs, dot-files,
// word-word-NNNNN.ext, folder names that exercise folder bias) and sizes and
// mtimes. Top-level folders are added until exactly `files` files exist.
//
// The tree can be written to disk (sparse files, fixed mtimes) or turned into
// walker listings in memory. Memory: about 60 bytes per item.

#include <cstdint>
#include <string>
#include <vector>

#include "kestrin/result.h"
#include "kestrin/walk.h"

namespace gen_tree {

struct Options {
    uint64_t files = 1000;
    uint64_t seed = 1;
};

struct Item {
    uint32_t parent = 0;  // index of the folder item holding it; the root (item 0) is its own parent
    bool folder = false;
    uint64_t size = 0;    // 0 for folders
    uint32_t mtime = 0;   // Unix seconds
    std::string name;     // empty for the root
    bool operator==(const Item&) const = default;
};

// Items in depth-first order: a folder comes before everything inside it.
struct Tree {
    std::vector<Item> items;
    uint64_t files = 0;
    uint64_t folders = 0;  // not counting the root
};

Tree generate(const Options& opts);

// The item's path relative to the root ("" for the root).
std::string path_of(const Tree& tree, size_t index);

// Creates the tree inside `dir`, which must not exist yet or be empty. Files
// are sparse (ftruncate); files and folders get the tree's mtimes.
kestrin::Status write_tree(const Tree& tree, const std::string& dir);

// The listings a walk of the written tree gives (folder ids in item order;
// the root listing is dir 0).
std::vector<kestrin::walk::Listing> to_listings(const Tree& tree);

}  // namespace gen_tree
