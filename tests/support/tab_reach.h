#pragma once
// What the keyboard reaches in a window: the controls a user can click (the
// buttons, text fields and every drawn widget that shows the pointing hand),
// and the widgets that Tab visits from the focused one. Forms that draw
// themselves afresh after a change are let settle between presses.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <set>
#include <string>

namespace testing_support {

inline void settle_events() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The object names of the enabled, shown controls inside `area`.
inline std::set<std::string> clickable_controls(const QWidget* area) {
    std::set<std::string> out;
    for (const QWidget* w : area->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(area) || !w->isEnabled())
            continue;
        const bool drawn_control = w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
        if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || drawn_control)
            out.insert(w->objectName().toStdString());
    }
    return out;
}

// Presses Tab `presses` times on whatever has the focus, letting the window
// settle after each; the names of the widgets that held the focus inside
// `area` on the way ("" for an unnamed one).
inline std::set<std::string> tab_stops(const QWidget* area, int presses) {
    std::set<std::string> out;
    for (int i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
        settle_events();
        if (QWidget* now = QApplication::focusWidget(); now && area->isAncestorOf(now))
            out.insert(now->objectName().toStdString());
    }
    return out;
}

// The controls of `area` that Tab never reached.
inline std::set<std::string> unreached(const QWidget* area, int presses) {
    const std::set<std::string> stops = tab_stops(area, presses);
    std::set<std::string> missing;
    for (const std::string& name : clickable_controls(area))
        if (!stops.count(name))
            missing.insert(name);
    return missing;
}

}  // namespace testing_support
