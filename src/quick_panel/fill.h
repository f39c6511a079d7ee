#pragma once
// Folding fetched rows into a result, and the selection rules that go with a
// new or changed row list.

#include <cstddef>
#include <utility>
#include <vector>

#include "quick_panel/item.h"

namespace quick_panel {

// Rows fetched for waiting rows: (index of the waiting row, the rows that
// replace it), in increasing index order.
using Fetched = std::vector<std::pair<std::size_t, Items>>;

// Replaces each waiting row by its fetched rows, from the last pair to the
// first, and moves the headers that start after it down. An empty fetched
// list, or an index outside the rows, leaves the row in place.
void fill(Items& items, Sections& sections, Fetched fetched);

// (index, fetch request) of every waiting row, in row order.
std::vector<std::pair<std::size_t, Fetch>> pending_rows(const Items& items);

// The row selected when a new list is shown: 1 when the first row is a
// half-typed hint and there are more rows, else 0.
std::size_t first_selection(const Items& items);

// The selection after `fetched` was filled in: the same row as `selected`
// (moved down by the rows inserted above it), at most the last row.
std::size_t selection_after_fill(std::size_t selected, const Fetched& fetched, std::size_t row_count);

}  // namespace quick_panel
