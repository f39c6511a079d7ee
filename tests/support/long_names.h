#pragma once
// Names for the tests of the rename fields: one name of 256 bytes in ASCII
// and one in two-byte letters (fewer than 255 letters, still 256 bytes), too
// long for a file system that takes 255 bytes, with the notice such a name
// gets; and typing any text as key presses.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

inline const std::string kTooLongNotice =
    "The name is too long: names here can be at most 255 bytes, and this one is 256. Please choose a shorter name.";

// (what, name) of 256 bytes each, ending in ".txt".
inline std::vector<std::pair<const char*, std::string>> too_long_names() {
    std::string e_acute;
    for (int i = 0; i < 126; ++i)
        e_acute += "\u00e9";
    return {{"too long", std::string(252, 'n') + ".txt"}, {"too long in bytes, not in letters", e_acute + ".txt"}};
}

// Sends `text` to `to` as key presses carrying their text: QTest types only ASCII.
inline void type_text(QWidget* to, const std::string& text) {
    for (const QChar ch : QString::fromStdString(text)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(to, &press);
    }
}

}  // namespace testing_support
