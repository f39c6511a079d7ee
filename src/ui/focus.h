#pragma once
// Keyboard reach of drawn controls, the way Linux desktops expect it: Tab
// moves through every control of a window, Space and Return press the
// focused one, and the focused control shows a ring while the focus moved by
// keyboard.
//
// Forms that are drawn afresh after each change (the controls are deleted and
// made again) keep the focus on the control of the same object name through
// FocusByName.
//
// Main thread only.

#include <QColor>
#include <QString>
#include <functional>

class QKeyEvent;
class QPainter;
class QRectF;
class QWidget;

namespace ui {

// Makes `control` a stop of the Tab chain (`policy`: Qt::TabFocus when a
// click must leave the focus where it is, Qt::StrongFocus when it takes it)
// that Space, Return and Enter press: `press` runs, or a button clicks. It
// repaints as it gains or loses the focus, for its ring. The key dispatcher
// leaves those keys, and Tab and Shift+Tab, to such a control.
void keyboard_control(QWidget* control, Qt::FocusPolicy policy, std::function<void()> press = {});
// Whether `w` was made a keyboard control.
bool is_keyboard_control(const QWidget* w);

// Whether `w` holds the focus and its window got there by keyboard (Tab,
// Shift+Tab, a shortcut), when a focus ring is drawn.
bool shows_focus_ring(const QWidget* w);
// A 2-pixel ring in `color` just inside `shape`, with corners of `radius`.
void paint_focus_ring(QPainter& painter, const QRectF& shape, qreal radius, const QColor& color);
// Whether the key presses a focused control: Space, Return or Enter without
// modifiers (the keypad's Enter included).
bool is_press_key(const QKeyEvent* event);

// The focused control of `area` by object name, given back to its namesake
// after `area`'s controls were made again.
class FocusByName {
public:
    // Notes the focused widget when it lies inside `area` and has a name.
    explicit FocusByName(const QWidget* area);
    // Focuses the visible, enabled widget of that name inside `area`; nothing
    // when none was noted or none is there. True when it focused one.
    bool restore(QWidget* area) const;
    const QString& name() const { return name_; }

private:
    QString name_;
    bool keyboard_ = false;
};

}  // namespace ui
