#pragma once
// The pieces every sheet card is made of (sheet_layer.h): the card itself (a
// rounded panel in the card colour with a thin border and a soft shadow in
// its margin), its title, a detail line, a small heading and the button row
// at its foot. The builders of the sheets' bodies use them.
//
// Main thread only.

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>

#include "style/palette.h"

namespace finder {
class Finder;
}

namespace tab_view {

// The room the shadow takes around a card, in px.
inline constexpr int kCardShadow = 12;

QString text_of(const std::string& bytes);

// Gives `w` its text in the palette colour `color`, now and again after every
// change of appearance while `w` lives.
void text_colour(QWidget* w, style::Hsla style::Palette::*color);

// Paints a card's face into `rect` (its shadow margin included): the soft
// shadow, then the rounded panel in the card colour with a thin border.
void paint_card(QPainter& p, const QRect& rect, qreal radius);

// The 14-px check box of the sheets' rows: an outlined rounded square, filled
// with the accent and a check mark while `on`.
class CheckBox : public QWidget {
public:
    explicit CheckBox(QWidget* parent);
    bool on = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A card with a vertical stack of `gap` px between its children and 20 px
// padding (inside the shadow margin). The caller adds the children.
QWidget* new_card(QWidget* parent, int gap);
QVBoxLayout* stack_of(QWidget* card);
// The semibold title, 13 px.
QLabel* card_title(const QString& text, QWidget* card);
// Secondary 12-px text.
QLabel* card_detail(const QString& text, QWidget* card, const char* id = "sheet-detail");
// An 11-px heading in the secondary colour.
QLabel* card_heading(const QString& text, QWidget* card);

// Runs `go` when Return (or Enter) is pressed in `field`, and keeps the key
// there: a line edit passes Return on to its parents, and the file list
// under the sheet takes it as Rename.
void on_return(QWidget* field, std::function<void()> go);

// The button row: packed to the right, 8 px apart, 8 px above it. A button
// added with `left` stands at the far left, apart from the others.
class ButtonRow {
public:
    explicit ButtonRow(QWidget* card);
    QPushButton* add(const char* id, const QString& label, bool primary, std::function<void()> clicked,
                     bool left = false);

private:
    QWidget* card_;
    QHBoxLayout* row_;
    int lefts_ = 0;
};

}  // namespace tab_view
