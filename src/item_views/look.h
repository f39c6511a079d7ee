#pragma once
// What the item views draw with: the window palette they share, and painter
// helpers for the item pieces (the item's image with its outline glyphs while
// the icon loads, tag dots, the git badge, symbols).
//
// Main thread only (QPainter on widgets).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <functional>
#include <optional>
#include <string_view>

#include "listing/entry.h"
#include "style/palette.h"

class QPainter;

namespace item_views {

// The palette the file-manager views draw with: the light or dark window
// palette after the application palette's lightness, taken again when the
// application palette changes, unless set_palette fixed one (tests).
const style::Palette& palette();
void set_palette(const style::Palette& palette);
// Runs `apply` now and again, with the new palette, after every change of
// the application palette while `owner` lives: for colours a widget keeps
// (its own palette, a style sheet). Runs in the order they were added.
void on_palette(QObject* owner, std::function<void()> apply);

QColor qcolor(const style::Hsla& c);

// The application's text font at a pixel size and weight (400 regular).
QFont text_font(float pixel_size, int weight = 400);

// Hidden items and items cut to the clipboard are drawn at half opacity.
bool dimmed(const listing::Entry& entry);

// Draws the item's image into the `size` square at `box`'s centre: the image
// when ready (with its edge, see draw_image_edge), else an outline glyph in `tint` (globe for a server, app window
// for a package, folder for a folder, file otherwise).
void draw_file_image(QPainter& p, const QRectF& box, const std::optional<QImage>& image, const listing::Entry& entry,
                     const QColor& tint, float size, float scale);

// What keeps a white page visible on a white view: a hairline frame and a
// soft shadow for a picture whose edges are opaque (a thumbnail), the
// silhouette's outline and shadow for an icon with a shape of its own. Drawn
// before the image itself, into the image's rect `at`.
inline constexpr int kEdgeAlpha = 56;
inline constexpr int kShadowAlpha = 40;
bool opaque_edges(const QImage& image);
void draw_image_edge(QPainter& p, const QRectF& at, const QImage& image);

// Draws the entry's coloured tags as overlapping 9-pixel dots starting at
// (x, centre y); returns the width used (0 without coloured tags).
float draw_tag_dots(QPainter& p, float x, float cy, const listing::Entry& entry, const QColor& border);

// Draws a symbol centred in `box` (rendered once per name, size, weight,
// colour and scale, then cached); nothing for an unknown name.
void draw_symbol(QPainter& p, const QRectF& box, std::string_view name, const QColor& color, float point_size,
                 float weight, float scale);

}  // namespace item_views
