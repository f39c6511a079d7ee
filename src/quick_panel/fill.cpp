#include "quick_panel/fill.h"

#include <algorithm>

namespace quick_panel {

void fill(Items& items, Sections& sections, Fetched fetched) {
    for (auto it = fetched.rbegin(); it != fetched.rend(); ++it) {
        auto& [index, rows] = *it;
        if (index >= items.size() || rows.empty())
            continue;
        std::size_t added = rows.size() - 1;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
        for (auto& section : sections)
            if (section.start > index)
                section.start += added;
    }
}

std::vector<std::pair<std::size_t, Fetch>> pending_rows(const Items& items) {
    std::vector<std::pair<std::size_t, Fetch>> out;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (auto* p = items[i].as<Item::Pending>())
            out.emplace_back(i, p->fetch);
    return out;
}

std::size_t first_selection(const Items& items) {
    return items.size() >= 2 && items.front().is<Item::Unfinished>() ? 1 : 0;
}

std::size_t selection_after_fill(std::size_t selected, const Fetched& fetched, std::size_t row_count) {
    if (row_count == 0)
        return 0;
    std::size_t shift = 0;
    for (const auto& [index, rows] : fetched)
        if (index < selected && !rows.empty())
            shift += rows.size() - 1;
    return std::min(selected + shift, row_count - 1);
}

}  // namespace quick_panel
