#include <QFontDatabase>
#include <QStringList>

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

}  // namespace quick_panel
