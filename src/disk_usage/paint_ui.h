#pragma once
// Small drawing helpers shared by the Disk Usage window's pages.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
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

// A path cut to `width` in its middle: its start and its last component stay
// whole, as in "~/Projects/cli…/build". A last component too long for that is
// cut in its middle too.
inline QString elided_path(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        const QString last = path.mid(slash);
        const QString start =
            metrics.elidedText(path.left(slash), Qt::ElideRight, width - metrics.horizontalAdvance(last));
        if (start.size() > 1 && start.endsWith(QChar(0x2026)) && metrics.horizontalAdvance(start + last) <= width)
            return start + last;
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

// A widget of rows that lights the row under the pointer: row_at names the
// row at a point (-1 for none), hot() is the one lit, and a change repaints.
class HotRows : public QWidget {
public:
    explicit HotRows(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

protected:
    virtual int row_at(QPoint pos) const = 0;
    int hot() const { return hot_; }
    // `by_keys`: the keys lit the row. It stays lit when the pointer leaves
    // (a menu shown from the keys takes the pointer), so the keys go on from it.
    void set_hot(int row, bool by_keys = false) {
        keyed_ = by_keys && row >= 0;
        if (row != hot_) {
            hot_ = row;
            update();
        }
    }
    bool keyed() const { return keyed_; }
    // Down and Up without modifiers light the next or the previous of `rows`
    // rows (the first or the last while none is lit) and bring it into view
    // in the scroll area around the widget: the row lit, or -1 for another key.
    int step(const QKeyEvent* e, int rows, const std::function<QRect(int)>& rect) {
        const int key = e->key();
        if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || (key != Qt::Key_Down && key != Qt::Key_Up) ||
            rows <= 0)
            return -1;
        const int at = hot_ < 0 || hot_ >= rows ? (key == Qt::Key_Down ? 0 : rows - 1)
                                                : std::clamp(hot_ + (key == Qt::Key_Down ? 1 : -1), 0, rows - 1);
        set_hot(at, true);
        if (auto* scroll = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
            const QRect r = rect(at);
            scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height());
        }
        return at;
    }
    void mouseMoveEvent(QMouseEvent* e) override { set_hot(row_at(e->position().toPoint())); }
    void leaveEvent(QEvent*) override {
        if (!keyed_)
            set_hot(-1);
    }

private:
    int hot_ = -1;
    bool keyed_ = false;
};

// A scroll area around one tall widget of rows that scrolls to its lit row
// itself: Tab out of it leaves the scroll where it is (QScrollArea would
// bring the middle of the whole widget into view).
class RowsScroll : public QScrollArea {
public:
    explicit RowsScroll(QWidget* parent) : QScrollArea(parent) {}

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace disk_usage::look
