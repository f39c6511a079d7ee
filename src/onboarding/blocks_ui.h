#pragma once
// The pieces the guide's steps are built from: the heading, cards and their
// rows, pills, typed-text chips, key caps, the check mark and the blue
// buttons. Fixed colours that don't follow the system appearance. Sizes are
// logical pixels.
//
// Main thread only; every function returns a new widget without a parent.

#include <QLayout>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace onboarding::blocks {

// The fixed colours of the cards (0xRRGGBB).
inline constexpr uint32_t kInk = 0x0D1726;
inline constexpr uint32_t kMuted = 0x4A5468;
inline constexpr uint32_t kHint = 0x7B8396;
inline constexpr uint32_t kLine = 0xE8E3D7;
inline constexpr uint32_t kAccent = 0x1D4AA8;
inline constexpr uint32_t kAccentPressed = 0x123A8C;
inline constexpr uint32_t kDone = 0x1F9D55;

// The width of a card's rows.
inline constexpr int kCardWidth = 680;
// The room a card's shadow takes at its left and at its right.
inline constexpr int kCardShadowSide = 14;

// A label in the guide's font at `size` pixels, `weight` (400 regular, 600
// semibold) and colour `rgb` at `alpha`; wrapped when `wrap`.
QLabel* text(const QString& s, double size, int weight, uint32_t rgb, double alpha = 1.0, bool wrap = false);

// The step's title (46, white) over its subtitle (16, at most 600 wide),
// both wrapped to at most `width`.
QWidget* headline(const QString& title, const QString& subtitle, int width = 720);

// A paper card with rounded corners; rows go into card_layout(card).
QWidget* card(int width);
QVBoxLayout* card_layout(QWidget* card);

// A row of a card: a tinted icon tile, the title and subtitle with the extra
// widgets under them, and the trailing widget at the end, or under them
// where it would leave the texts less than kNarrowestTexts. Rows after the
// first have a line above them.
inline constexpr int kNarrowestTexts = 240;
QWidget* row(bool first, const char* symbol, uint32_t tint, const QString& title, const QString& subtitle,
             const std::vector<QWidget*>& extra, QWidget* trailing, int width = kCardWidth);

// The style sheet rule that draws a 2-pixel ring in `rgb` around a focused
// button, and the Tab stop (a click leaves the focus where it is) that Space
// and Return press.
QString focus_ring(uint32_t rgb);
void keyboard_reach(QPushButton* b);

// A round choice button with object name `id`: accent when selected.
QPushButton* pill(const QString& id, const QString& label, bool selected);
// A chip showing a text to type.
QWidget* typed(const QString& s);
// One key cap.
QWidget* key_cap(const QString& s);
// The green check mark and its label ("Allowed", "Ready").
QWidget* done_mark(const QString& label);
// The blue round button with object name `id`.
QPushButton* button(const QString& id, const QString& label);
// A wrapping row of typed chips, one per phrase.
QWidget* phrases(const std::vector<QString>& list);

// A widget with an empty ui::FlowLayout `spacing` apart, with `top` above it.
QWidget* flow(int top, int spacing = 6);

QString css(uint32_t rgb, double alpha = 1.0);

// Gives every word-wrapped label and every ui::FlowLayout's widget inside `w`
// (and `w` itself) the width `width` and the height its lines need there, so
// that layouts never squeeze a wrapped text below its lines.
void fit_wrapped(QWidget* w, int width);

}  // namespace onboarding::blocks
