#pragma once
// Small drawing helpers shared by the Disk Usage window's pages.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QString>
#include <string>

#include "style/symbol.h"

namespace disk_usage::look {

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

inline QFont text_font(int pixels, int weight = 400) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

inline QColor color(const style::Hsla& c) {
    return style::to_qcolor(c);
}

}  // namespace disk_usage::look
