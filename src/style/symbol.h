#pragma once
// Drawing symbols by name: the icon the symbol table names, rendered from the
// bundled SVG at point size x scale pixels and filled with one colour, with a
// per-thread cache so each distinct (name, size, weight, scale, colour) is
// rendered once per thread. A name the table doesn't know gives no image and
// an empty box of point size x point size.
//
// Any thread (QImage and QSvgRenderer only); each thread has its own cache,
// which lives as long as the thread and only grows.

#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <string_view>

#include "style/color.h"

namespace style {

struct Symbol {
    QImage image;  // null for an unknown name; device pixel ratio = scale
    QSizeF size;   // logical size: image pixels / scale, or point x point without an image
};

// Renders a symbol once: null for an unknown name. `weight` is a font weight
// from -1 (thinnest) through 0 (regular) to 1 (heaviest); it sets the stroke.
QImage render_symbol(std::string_view name, const Rgba& color, float point_size, float weight, float scale);

// The cached symbol of the calling thread (renders on a miss).
Symbol symbol(std::string_view name, const Hsla& color, float point_size, float weight = 0, float scale = 1);

// The number of entries in the calling thread's cache.
size_t symbol_cache_size();

// An icon for actions and buttons: the symbol at 1x and 2x in one colour;
// an empty icon for an unknown name.
QIcon symbol_icon(std::string_view name, const QColor& color, float point_size = 16);

QColor to_qcolor(const Hsla& c);

}  // namespace style
