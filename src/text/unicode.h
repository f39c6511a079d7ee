#pragma once
// Unicode case folding of UTF-8 text (what a user typed against names shown),
// through QString's full lower-case mapping; invalid bytes become U+FFFD.

#include <QString>
#include <string>
#include <string_view>

namespace unicode {

inline std::string lower(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

}  // namespace unicode
