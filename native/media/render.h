#pragma once
// Screenshot rendering: pixelation and the drawing of a render spec.

#include <QImage>
#include <functional>
#include <nlohmann/json_fwd.hpp>

class QPainter;

namespace media {

// A mosaic of the image: blocks of max(2, block) pixels from the top-left
// corner, each filled with the average colour of the pixels it covers (edge
// blocks cover only what lies inside the image). Premultiplied ARGB out.
QImage pixelate(const QImage& image, double block);

// Draws one primitive object of a render spec ("stroke", "fill", "disc",
// "text", "pixelate"; anything else draws nothing) in image pixels through
// the painter's transform, in its own saved state. `pixelated` gives the
// pixelated picture a "pixelate" object shows inside its rectangle; a null
// answer draws nothing there. The renderer and the editor's picture area
// both draw with this.
void draw_mark(QPainter& painter, const nlohmann::json& mark, const std::function<const QImage*()>& pixelated);

}  // namespace media
