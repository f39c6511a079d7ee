#pragma once
// Unicode case folding of UTF-8 text (what a user typed against names shown),
// through QString's full lower-case mapping, and its words; invalid bytes
// become U+FFFD.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace unicode {

inline std::string lower(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

// The runs of text between Unicode white space (QChar::isSpace), in order.
inline std::vector<std::string> words(std::string_view s) {
    const QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    std::vector<std::string> out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= q.size(); ++i) {
        const bool space = i == q.size() || q.at(i).isSpace();
        if (space && start >= 0) {
            out.push_back(q.mid(start, i - start).toStdString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

}  // namespace unicode
