#include "quick_panel/text.h"

#include <QString>
#include <string>

namespace quick_panel {

namespace {

std::u32string scalars(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU32String();
}

std::string utf8(const std::u32string& text) {
    return QString::fromStdU32String(text).toStdString();
}

bool trailing(char32_t c) {
    return c == U' ' || c == U',' || c == U':' || c == U';' || c == U'\u2022' || c == U'|';
}

}  // namespace

std::string cut(std::string_view text, int lines, int width) {
    const std::u32string all = scalars(text);
    const long long budget = static_cast<long long>(std::max(lines, 0)) * std::max(width, 0);
    if (static_cast<long long>(all.size()) <= budget)
        return std::string(text);
    std::u32string kept = all.substr(0, budget > 0 ? static_cast<size_t>(budget - 1) : 0);
    if (const auto space = kept.rfind(U' '); space != std::u32string::npos)
        kept.resize(space);
    while (!kept.empty() && trailing(kept.back()))
        kept.pop_back();
    if (budget <= 0)
        return {};
    return utf8(kept) + "…";
}

std::string capitalized(std::string_view text) {
    if (text.empty())
        return {};
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (first >= 'a' && first <= 'z')
        return std::string(1, static_cast<char>(first - 'a' + 'A')) + std::string(text.substr(1));
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const qsizetype head = q.at(0).isHighSurrogate() && q.size() > 1 ? 2 : 1;
    return (q.left(head).toUpper() + q.mid(head)).toStdString();
}

}  // namespace quick_panel
