#include "quick_panel/layout.h"

namespace quick_panel {

Lines lay_out(const Items& items, const Sections& given) {
    Lines lines;
    Sections sections = given;
    if (!items.empty() && (sections.empty() || sections.front().start != 0))
        sections.insert(sections.begin(), Section{0, listing::SharedText()});
    for (size_t i = 0; i < sections.size(); ++i) {
        const size_t start = sections[i].start;
        const size_t end = std::min(i + 1 < sections.size() ? sections[i + 1].start : items.size(), items.size());
        if (!sections[i].title.empty())
            lines.emplace_back(Line::Header{sections[i].title});
        if (start < items.size() && items[start].is<Item::Emoji>()) {
            for (size_t k = start; k < end; k += kGridColumns)
                lines.emplace_back(Line::Grid{k, std::min(k + kGridColumns, end)});
            continue;
        }
        for (size_t r = start; r < end; ++r) {
            if (const auto* card = items[r].as<Item::Card>())
                lines.emplace_back(Line::Sized{r, Card::height(card->card)});
            else
                lines.emplace_back(Line::Row{r});
        }
    }
    return lines;
}

float lines_height(const Lines& lines) {
    float total = 0;
    for (const Line& line : lines)
        total += line.height();
    return total;
}

}  // namespace quick_panel
