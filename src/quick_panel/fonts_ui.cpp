#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>
#include <unordered_set>

#include "emoji/table.h"
#include "quick_panel/fonts.h"

namespace quick_panel {

const std::vector<Font>& fonts() {
    static const std::vector<Font> kept = [] {
        std::vector<std::string> installed;
        for (const QString& family : QFontDatabase::families())
            installed.push_back(family.toStdString());
        return offered_fonts(installed);
    }();
    return kept;
}

namespace {

// The table's emoji the colour emoji font has no glyph for, found once.
const std::unordered_set<std::string_view>& undrawable_emoji() {
    static const std::unordered_set<std::string_view> missing = [] {
        std::unordered_set<std::string_view> out;
        const QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("Noto Color Emoji")));
        if (!font.isValid() || font.familyName() != QLatin1String("Noto Color Emoji"))
            return out;
        for (const auto& e : emoji::table()) {
            if (e.group == "Text Symbols")
                continue;
            for (const char32_t c : QString::fromUtf8(e.text.data(), qsizetype(e.text.size())).toUcs4()) {
                const bool joins = c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
                if (!joins && !font.supportsCharacter(c)) {
                    out.insert(e.text);
                    break;
                }
            }
        }
        return out;
    }();
    return missing;
}

}  // namespace

bool emoji_drawable(std::string_view glyph) {
    return !undrawable_emoji().contains(glyph);
}

}  // namespace quick_panel
