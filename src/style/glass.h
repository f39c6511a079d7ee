#pragma once
// The glass container: a pill-shaped row for toolbar buttons, bars and
// controls. Background in the palette's `glass` colour, a 1-pixel border in
// `glass_border`, fully round ends, and one soft drop shadow in `shadow`
// (offset 0,1, blur 3) drawn in a margin around the pill. Children are laid
// out in a horizontal row, centred vertically; callers add width, padding
// (row()->setContentsMargins) and children.
//
// Main thread only (a QWidget).

#include <QtWidgets/QWidget>

#include "style/palette.h"

class QHBoxLayout;

namespace style {

class Glass : public QWidget {
    Q_OBJECT
public:
    // Room around the pill for the shadow, in pixels.
    static constexpr int kShadowBlur = 3;
    static constexpr int kShadowOffsetY = 1;

    Glass(const Palette& palette, qreal height, QWidget* parent = nullptr);

    // Takes the colours of a new palette (after an appearance change).
    void set_palette(const Palette& palette);
    const Palette& palette_colors() const { return palette_; }
    QHBoxLayout* row() const { return row_; }
    // The pill inside the shadow margin.
    QRectF pill_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Palette palette_;
    QHBoxLayout* row_;
};

// A new glass container of the given pill height.
Glass* glass(const Palette& palette, qreal height, QWidget* parent = nullptr);

}  // namespace style
