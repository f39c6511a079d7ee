// The answer card's measures, shared by the row layout and the drawing.

#include "quick_panel/card.h"

#include <QString>
#include <algorithm>

namespace quick_panel {

namespace {

// The lines of a text: cut at each line feed (a carriage return before it
// belongs to the break), no empty last line after a final line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return out;
}

size_t characters(std::string_view text) {
    return static_cast<size_t>(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU32String().size());
}

bool blank(std::string_view line) {
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed().isEmpty();
}

}  // namespace

std::size_t Card::lines(std::string_view text, std::size_t width) {
    size_t total = 0;
    for (std::string_view line : split_lines(text)) {
        if (width == 0) {
            total += 1;
            continue;
        }
        const size_t c = characters(line);
        total += std::max<size_t>(1, (c + width - 1) / width);
    }
    return total;
}

std::vector<std::pair<std::string, std::size_t>> Card::under_lines(std::string_view under) {
    std::vector<std::pair<std::string, std::size_t>> out;
    size_t budget = 6;
    for (std::string_view line : split_lines(under)) {
        if (blank(line))
            continue;
        if (budget == 0)
            break;
        const size_t shown = std::min({lines(line, 84), budget, size_t{2}});
        out.emplace_back(std::string(line), shown);
        budget -= shown;
    }
    return out;
}

float Card::height(const Card& card) {
    const float base = card.heading.empty() ? 24 : 42;
    const size_t t = lines(card.title, 58);
    const float title = t == 0 ? 22 : static_cast<float>(std::min<size_t>(t, 3)) * 22;
    size_t u = 0;
    for (const auto& [line, shown] : under_lines(card.under))
        u += shown;
    const float under = u == 0 ? 0 : static_cast<float>(u) * 18 + 6;
    const float h = base + title + under;
    return card.image ? std::max(h, 156.0f) : h;
}

}  // namespace quick_panel
