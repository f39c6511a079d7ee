#pragma once
// The one order of file-manager lists: by a key and a direction, names
// (natural order) breaking ties, folders first only when sorting by name with
// folders_on_top; stable. Runs wherever the caller sorts.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "listing/entry.h"
#include "listing/sort_key.h"

namespace listing {

// Computed folder sizes of a tab, by path (bytes).
using FolderSizes = std::unordered_map<std::string, std::uint64_t>;

void sort_entries(std::vector<Entry>& entries, SortKey key, bool ascending, const FolderSizes& folder_sizes,
                  bool folders_on_top);

// What an order needs of one item, taken from its entry on any thread: its
// name, whether it is a folder, and its value for the key. A folder's size is
// 0 here (computed folder sizes belong to a tab).
struct SortFacts {
    SharedText name;
    SharedText kind;        // SortKey::Kind
    std::int64_t date = 0;  // the date keys
    std::uint64_t size = 0;
    bool is_dir = false;
};
SortFacts sort_facts(const Entry& e, SortKey key);

// The order sort_entries gives entries with these facts (and no folder sizes):
// the index of the item at each place.
std::vector<std::uint32_t> sort_order(const std::vector<SortFacts>& items, SortKey key, bool ascending,
                                      bool folders_on_top);

// Moves the entries in place to the order `source` gives (the index of the
// entry at each place; a permutation of 0..size-1).
void put_in_order(std::vector<Entry>& entries, std::vector<std::uint32_t> source);

// Whether `a` stands before `b` in that order; false for two entries the order
// ties (sort_entries keeps their places).
bool sorts_before(const Entry& a, const Entry& b, SortKey key, bool ascending, const FolderSizes& folder_sizes,
                  bool folders_on_top);

}  // namespace listing
