#include "quick_panel/emoji_rows.h"

#include <algorithm>

#include "apps/names.h"
#include "dev/text.h"
#include "emoji/table.h"

namespace quick_panel {

Output emoji_results(std::string_view query, const std::vector<std::string>& lately,
                     const std::function<bool(std::string_view glyph)>& shown) {
    Output out;
    const auto drawn = [&](const emoji::Emoji& e) { return !shown || shown(e.text); };
    const auto& table = emoji::table();
    const std::string_view q = dev::trim(query);
    if (!q.empty()) {
        thread_local std::vector<emoji::Match> found;
        emoji::index().search(apps::fold(q), found);
        std::stable_sort(found.begin(), found.end(),
                         [](const emoji::Match& a, const emoji::Match& b) { return a.score > b.score; });
        if (found.empty())
            return out;
        out.sections.push_back({0, listing::SharedText("Emoji and Symbols")});
        for (const auto& m : found)
            if (drawn(*m.entry))
                out.items.push_back(Item::Emoji{m.entry});
        if (out.items.empty())
            out.sections.clear();
        return out;
    }
    for (const auto& text : lately) {
        auto it = std::find_if(table.begin(), table.end(), [&](const emoji::Emoji& e) { return e.text == text; });
        if (it == table.end() || !drawn(*it))
            continue;  // an emoji this table no longer has, or one not drawn here
        if (out.items.empty())
            out.sections.push_back({0, listing::SharedText("Used Lately")});
        out.items.push_back(Item::Emoji{&*it});
    }
    std::string_view group;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!drawn(table[i]))
            continue;
        if (out.sections.empty() || table[i].group != group) {
            group = table[i].group;
            out.sections.push_back({out.items.size(), listing::SharedText(group)});
        }
        out.items.push_back(Item::Emoji{&table[i]});
    }
    return out;
}

}  // namespace quick_panel
