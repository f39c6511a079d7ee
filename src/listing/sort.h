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

// Whether `a` stands before `b` in that order; false for two entries the order
// ties (sort_entries keeps their places).
bool sorts_before(const Entry& a, const Entry& b, SortKey key, bool ascending, const FolderSizes& folder_sizes,
                  bool folders_on_top);

}  // namespace listing
